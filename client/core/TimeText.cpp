/*
 * Turns Unix seconds into dates and dates into screen text. The formatter walks the pattern once,
 * replaces each token it knows and copies other characters; the short functions after it apply
 * fixed patterns through it.
 */
#include "core/TimeText.h"

#include <QLocale>
#include <QTimeZone>

namespace TimeText {

QDateTime UnixTimeStampToDateTime(qint64 unixTimeStamp)
{
    return QDateTime::fromSecsSinceEpoch(unixTimeStamp, QTimeZone::utc());
}

QDateTime localFromUnix(qint64 unixTimeStamp)
{
    return UnixTimeStampToDateTime(unixTimeStamp).toLocalTime();
}

QString format(const QDateTime &t, const QString &pattern)
{
    const QDate d = t.date();
    const QTime tm = t.time();
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Hours 0 and 12 both leave 0 here and must show as 12; 13 leaves 1, shown as 01.
    int h12 = tm.hour() % 12;
    if (h12 == 0)
        h12 = 12;
    QString out;
    for (int i = 0; i < pattern.size();) {
        const QStringView rest = QStringView(pattern).mid(i);
        // The four-letter year must be tried before the two-letter one, or 2024 would come out as
        // 2424.
        if (rest.startsWith(u"yyyy")) { out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')); i += 4; }
        else if (rest.startsWith(u"yy")) { out += two(d.year() % 100); i += 2; }
        else if (rest.startsWith(u"dd")) { out += two(d.day()); i += 2; }
        else if (rest.startsWith(u"MM")) { out += two(d.month()); i += 2; }
        else if (rest.startsWith(u"hh")) { out += two(h12); i += 2; }
        else if (rest.startsWith(u"HH")) { out += two(tm.hour()); i += 2; }
        else if (rest.startsWith(u"mm")) { out += two(tm.minute()); i += 2; }
        else if (rest.startsWith(u"ss")) { out += two(tm.second()); i += 2; }
        else if (rest.startsWith(u"tt")) { out += tm.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"); i += 2; }
        else { out += pattern.at(i); ++i; }
    }
    return out;
}

// At 15:04:09 on 5 March 2024 this gives 05/03/24, a line break, then 03:04:09:PM.
QString clockText(const QDateTime &local) { return format(local, QStringLiteral("dd/MM/yy \n hh:mm:ss:tt")); }
QString drawTimeText(const QDateTime &local) { return format(local, QStringLiteral("hh:mm:tt")); }
QString ticketTimeText(const QDateTime &local) { return format(local, QStringLiteral("dd/MM/yy || hh:mm:tt")); }
QString ticketListText(const QDateTime &local) { return format(local, QStringLiteral("dd/MM/yy hh:mm:tt")); }
// Midnight only fills the time the formatter takes; the pattern shows none of it.
QString isoDate(const QDate &d) { return format(QDateTime(d, QTime(0, 0)), QStringLiteral("yyyy-MM-dd")); }
QString shortDate(const QDate &d) { return format(QDateTime(d, QTime(0, 0)), QStringLiteral("dd/MM/yy")); }
} // namespace TimeText
