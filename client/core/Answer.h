#pragma once
// One server answer read with the value rules every endpoint relies on:
// - an absent key reads as null text, as the number 0, and equals no string;
// - integer(): a JSON number, or a number written in a JSON string, truncated toward 0;
//   anything else 0;
// - text(): the string, or a number written out in decimal;
// - isNumber(key, n): true only when the value is a JSON number equal to n ("0" is not 0);
// - jsonText(): the value as JSON text (a string keeps its quotation marks);
// - integer(key, lo, hi) and number(key, lo, hi): the same reads, range-checked before any
//   conversion: a value outside [lo, hi] reads as one that is not a number (0, *ok false).
//   Use them wherever the value goes on into arithmetic or a narrower type.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class Answer
{
public:
    enum class Kind {
        Object,   // a JSON object
        NoObject, // readable, but not an object (empty body, error page, a bare value): no "message"
        Rejected  // the reader rejects it outright (broken JSON)
    };

    Answer() = default;
    static Answer parse(const QByteArray &body);
    static Answer fromObject(const QJsonObject &o);

    Kind kind() const { return m_kind; }
    bool rejected() const { return m_kind == Kind::Rejected; }
    // "message" compared with "success", exactly.
    bool success() const { return text(QStringLiteral("message")) == QLatin1String("success"); }
    QString message() const { return text(QStringLiteral("message")); }

    bool has(const QString &key) const { return m_obj.contains(key); }
    QJsonValue value(const QString &key) const { return m_obj.value(key); }
    QString text(const QString &key) const { return textOf(m_obj.value(key)); }
    qint64 integer(const QString &key) const { return integerOf(m_obj.value(key)); }
    double number(const QString &key) const { return numberOf(m_obj.value(key)); }
    bool isNumber(const QString &key, double n) const { return isNumberOf(m_obj.value(key), n); }
    qint64 integer(const QString &key, qint64 lo, qint64 hi, bool *ok = nullptr) const
    {
        return integerOf(m_obj.value(key), lo, hi, ok);
    }
    double number(const QString &key, double lo, double hi, bool *ok = nullptr) const
    {
        return numberOf(m_obj.value(key), lo, hi, ok);
    }
    QString jsonText(const QString &key) const { return jsonTextOf(m_obj.value(key)); }
    QJsonArray array(const QString &key) const { return m_obj.value(key).toArray(); }
    const QJsonObject &object() const { return m_obj; }

    // The same rules for values inside arrays and nested objects.
    static QString textOf(const QJsonValue &v);
    static qint64 integerOf(const QJsonValue &v);
    static double numberOf(const QJsonValue &v);
    // *ok is true only for a number (or digits in a string) within [lo, hi].
    static qint64 integerOf(const QJsonValue &v, qint64 lo, qint64 hi, bool *ok = nullptr);
    static double numberOf(const QJsonValue &v, double lo, double hi, bool *ok = nullptr);
    static bool isNumberOf(const QJsonValue &v, double n);
    static QString jsonTextOf(const QJsonValue &v);

private:
    Kind m_kind = Kind::NoObject;
    QJsonObject m_obj;
};
