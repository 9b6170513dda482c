/*
 * Splits a query at "&" and "=", decodes both halves and keeps them by name. masked() decodes
 * names the same way, so a password name written with escapes is still recognised.
 */
#include "Query.h"

#include <QList>
#include <QUrl>

namespace {
QString decode(const QByteArray &part)
{
    if (!part.contains('%') && !part.contains('+'))
        return QString::fromUtf8(part); // nothing to decode, as in most requests
    QByteArray spaced = part;
    // Before the percent-decoding, so that an escaped plus survives: "a%2Bb+c" gives "a+b c".
    spaced.replace('+', ' ');
    return QUrl::fromPercentEncoding(spaced);
}

bool isSecret(const QString &key)
{
    return key == QLatin1String("pass") || key == QLatin1String("oldpass") || key == QLatin1String("newpass")
        || key == QLatin1String("password");
}
} // namespace

bool Query::parse(const QByteArray &raw, QString *error)
{
    m_values.clear();
    if (raw.isEmpty())
        return true;
    const QList<QByteArray> parts = raw.split('&');
    for (const QByteArray &part : parts) {
        if (part.isEmpty())
            continue;
        // Only the first "=" divides: "a=b=c" gives a the value "b=c". Without one, the name is
        // kept with a null value.
        const qsizetype eq = part.indexOf('=');
        const QString key = decode(eq < 0 ? part : part.left(eq));
        const QString value = eq < 0 ? QString() : decode(part.mid(eq + 1));
        if (key.isEmpty()) {
            *error = QStringLiteral("parameter without a name");
            return false;
        }
        // Names are compared decoded, so "a=1&%61=2" is refused as a repeat.
        if (m_values.contains(key)) {
            *error = QStringLiteral("repeated parameter %1").arg(key);
            return false;
        }
        m_values.insert(key, value);
    }
    return true;
}

QByteArray Query::masked(const QByteArray &raw)
{
    // Without "pass" and without encoding, no parameter can be named after a password.
    if (!raw.contains("pass") && !raw.contains('%') && !raw.contains('+'))
        return raw;
    QList<QByteArray> parts = raw.split('&');
    for (QByteArray &part : parts) {
        const qsizetype eq = part.indexOf('=');
        // Only the test uses the decoded name; the raw one stays: "p%61ss=x" becomes "p%61ss=***".
        if (eq >= 0 && isSecret(decode(part.left(eq))))
            part = part.left(eq) + "=***";
    }
    return parts.join('&');
}
