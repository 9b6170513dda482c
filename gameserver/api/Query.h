#pragma once
// A request's query text read strictly: every parameter at most once, names and values
// percent-decoded ("+" is a space, as HTML forms send it).
#include <QByteArray>
#include <QHash>
#include <QString>

class Query
{
public:
    static constexpr int kMaxBytes = 8 * 1024;
    // False with a refusal text for a repeated or nameless parameter.
    bool parse(const QByteArray &raw, QString *error);
    bool has(const QString &key) const { return m_values.contains(key); }
    QString value(const QString &key) const { return m_values.value(key); }
    // The raw text with the values of password parameters replaced by "***", for logs.
    static QByteArray masked(const QByteArray &raw);

private:
    QHash<QString, QString> m_values;
};
