#pragma once
// Unix times from the server as dates, and the date and time texts the screens show.
// Patterns are written with the invariant (C) culture: "hh" is the 12-hour clock (01-12),
// "tt" the AM/PM designator.
#include <QDateTime>
#include <QString>

namespace TimeText {
// Seconds since 1970-01-01 00:00:00 UTC as a UTC date and time (64-bit seconds).
QDateTime UnixTimeStampToDateTime(qint64 unixTimeStamp);
// The same instant in the device's local time zone.
QDateTime localFromUnix(qint64 unixTimeStamp);

// Formats with a pattern that may use dd MM yy yyyy hh HH mm ss tt; other text is literal.
QString format(const QDateTime &t, const QString &pattern);

QString clockText(const QDateTime &local);      // "dd/MM/yy \n hh:mm:ss:tt"
QString drawTimeText(const QDateTime &local);   // "hh:mm:tt"
QString ticketTimeText(const QDateTime &local); // "dd/MM/yy || hh:mm:tt" (documents, results list)
QString ticketListText(const QDateTime &local); // "dd/MM/yy hh:mm:tt" (tickets list)
QString isoDate(const QDate &d);                // "yyyy-MM-dd"
QString shortDate(const QDate &d);              // "dd/MM/yy"
}
