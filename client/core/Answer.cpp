/*
 * Turns a reply body into an Answer and converts single JSON values to text, integers or doubles;
 * a value that cannot be read as asked gives empty text or 0. The key readers in the header pass
 * the value they look up to the static converters here, which keep no state. The range-checked
 * overloads share finiteOrNaN(), where NaN means no number, and their ok flag tells a real 0 from
 * a refused value.
 */
#include "core/Answer.h"

#include <QJsonDocument>
#include <QLocale>
#include <cmath>
#include <limits>

Answer Answer::parse(const QByteArray &body)
{
    Answer a;
    const QByteArray trimmed = body.trimmed();
    if (trimmed.isEmpty())
        return a; // no message: a refusal
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &err);
    if (err.error == QJsonParseError::NoError) {
        // An array parses too, but keeps the default NoObject and an empty object, so success() is
        // false.
        if (doc.isObject()) {
            a.m_kind = Kind::Object;
            a.m_obj = doc.object();
        }
        return a;
    }
    // Text that starts like JSON but does not parse is rejected outright; anything else
    // (an HTML error page, plain text) is simply not an object and so has no "message".
    const char first = trimmed.at(0);
    if (first == '{' || first == '[' || first == '"')
        a.m_kind = Kind::Rejected;
    return a;
}

Answer Answer::fromObject(const QJsonObject &o)
{
    Answer a;
    a.m_kind = Kind::Object;
    a.m_obj = o;
    return a;
}

static QString numberText(double d)
{
    // Whole values below 2^53 in size go through qint64, so 2500000.0 reads 2500000 and never
    // takes exponent form.
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.007199254740992e15)
        return QString::number(qint64(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

QString Answer::textOf(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: return numberText(v.toDouble());
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default: return QString(); // absent or null: null text
    }
}

static qint64 clampToInt64(double d)
{
    if (!std::isfinite(d))
        return 0;
    const double t = std::trunc(d);
    // These bounds lie just inside the qint64 limits, so the final cast is always defined; 1e19
    // gives the maximum.
    if (t >= 9.2e18) return std::numeric_limits<qint64>::max();
    if (t <= -9.2e18) return std::numeric_limits<qint64>::min();
    return qint64(t);
}

qint64 Answer::integerOf(const QJsonValue &v)
{
    if (v.isDouble())
        return clampToInt64(v.toDouble());
    if (v.isString()) {
        const QString s = v.toString().trimmed();
        bool ok = false;
        // Digits are tried as an integer first, because a double would round 9007199254740993. The
        // fallback accepts "12.9" as 12 and "1e3" as 1000.
        const qint64 i = s.toLongLong(&ok);
        if (ok)
            return i;
        const double d = QLocale::c().toDouble(s, &ok);
        if (ok)
            return clampToInt64(d);
    }
    return 0;
}

double Answer::numberOf(const QJsonValue &v)
{
    if (v.isDouble())
        return std::isfinite(v.toDouble()) ? v.toDouble() : 0.0;
    if (v.isString()) {
        bool ok = false;
        const double d = QLocale::c().toDouble(v.toString().trimmed(), &ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return 0.0;
}

namespace {
// A double already truncated toward zero, as a 64-bit integer when it is one: 2^63 and
// beyond (or NaN) are not, and converting them would be undefined.
bool wholeToInt64(double t, qint64 *out)
{
    // The condition is negated so that NaN, which fails every comparison, is refused.
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
        return false;
    *out = qint64(t);
    return true;
}

double finiteOrNaN(const QJsonValue &v)
{
    double d = std::numeric_limits<double>::quiet_NaN();
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        const double parsed = QLocale::c().toDouble(v.toString().trimmed(), &ok);
        if (ok)
            d = parsed;
    }
    // Infinity becomes NaN as well, so callers need a single test.
    return std::isfinite(d) ? d : std::numeric_limits<double>::quiet_NaN();
}
} // namespace

qint64 Answer::integerOf(const QJsonValue &v, qint64 lo, qint64 hi, bool *ok)
{
    bool found = false;
    qint64 n = 0;
    if (v.isString()) {
        n = v.toString().trimmed().toLongLong(&found);
    }
    // Digits too large for qint64 arrive here and are then refused, not clamped as in the overload
    // without a range.
    if (!found) {
        const double d = finiteOrNaN(v);
        // Truncation precedes the range check: with hi 5, 5.9 is accepted as 5, while numberOf()
        // refuses it.
        found = !std::isnan(d) && wholeToInt64(std::trunc(d), &n);
    }
    const bool inRange = found && n >= lo && n <= hi;
    if (ok)
        *ok = inRange;
    return inRange ? n : 0;
}

double Answer::numberOf(const QJsonValue &v, double lo, double hi, bool *ok)
{
    const double d = finiteOrNaN(v);
    const bool inRange = !std::isnan(d) && d >= lo && d <= hi;
    if (ok)
        *ok = inRange;
    return inRange ? d : 0.0;
}

bool Answer::isNumberOf(const QJsonValue &v, double n)
{
    return v.isDouble() && v.toDouble() == n;
}

QString Answer::jsonTextOf(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String: {
        // A QJsonDocument is built from an array or object, so the string is wrapped in an array
        // to get its quotes and escapes, and the two brackets are cut off.
        QJsonArray wrap{v};
        const QByteArray j = QJsonDocument(wrap).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(j.mid(1, j.size() - 2));
    }
    case QJsonValue::Double: return numberText(v.toDouble());
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    // An absent key arrives as Undefined and gives null text, unlike a JSON null, which gives the
    // word null.
    default: return QString();
    }
}
