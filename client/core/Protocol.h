#pragma once
// Request builders for every endpoint the terminal speaks. Each returns the text that
// follows baseURL: script + "?" + query, with the parameters in the order the server
// expects. Every value is percent-encoded, so a user name with a space or an ampersand
// keeps the query's parameters intact (digits and ids pass unchanged).
#include <QString>
#include <QVector>

enum class Game { Card12, Card16, Card52, Number };

namespace Protocol {
QString gameCode(Game g);   // "12card", "16card", "52card", "number"
QString script(Game g);     // gameCode + "api.php"
QString encode(const QString &value);

// login.php
QString version();
QString login(const QString &uname, const QString &pass, const QString &deviceId, const QString &deviceType);
QString checkGame(const QString &uname);
QString changePassword(const QString &uname, const QString &oldPass, const QString &newPass);

// draw-screen endpoints of each game
QString details(Game g, const QString &uname);                       // method=gameid
QString results(Game g);                                             // method=getresult
QString balance(Game g, const QString &uname);                       // method=getbalance
QString lastWon(Game g, const QString &uname, const QString &gid);   // method=lastwon

// ticket purchase: stakes in the board's canonical order ("no1" first). The Number game
// sends its ten stakes and then "no11=0&no12=0". The 52-card request is buyTicket52: "total"
// first, computed from the stakes, then "no1".."no52" by card code.
QString buyTicket(Game g, const QString &player, const QString &gameId, const QVector<int> &stakes, qint64 total);
QString buyTicket52(const QString &player, const QString &gameId, const QStringList &stakeTexts);

// history and reports
QString allResults(Game g);
QString userTickets(Game g, const QString &dealer);
QString cancelTicket(Game g, const QString &dealer, const QString &ticketId, const QString &price, const QString &gameId);
QString report(Game g, const QString &player, const QString &startDate, const QString &endDate);
}
