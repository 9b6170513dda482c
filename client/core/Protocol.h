#pragma once
// Request builders for every endpoint the terminal speaks. Each returns the text that
// follows baseURL: script + "?" + query, with the parameters in the order the server
// expects. Every value is percent-encoded, so a user name with a space or an ampersand
// keeps the query's parameters intact (digits and ids pass unchanged).
#include <QString>
#include <QVector>

struct BoardTable;

namespace Protocol {
// The API script of a game: its code followed by "api.php" ("12card" gives "12cardapi.php").
QString script(const QString &gameCode);
QString encode(const QString &value);

// login.php
QString version();
QString login(const QString &uname, const QString &pass, const QString &deviceId, const QString &deviceType);
QString checkGame(const QString &uname);
QString changePassword(const QString &uname, const QString &oldPass, const QString &newPass);

// The endpoints of a game's script ("12cardapi.php"): its draw screen's ...
QString details(const QString &script, const QString &uname);                       // method=gameid
QString results(const QString &script);                                             // method=getresult
QString balance(const QString &script, const QString &uname);                       // method=getbalance
QString lastWon(const QString &script, const QString &uname, const QString &gid);   // method=lastwon

// ... the ticket purchase, as the game's board table writes it: the priced positions'
// stakes (canonical order) as "no1".."noN" (BoardTable::requestStakes: by card code, a
// spare as 0), and "total" after them or, where the table says so, before them.
QString buyTicket(const QString &script, const BoardTable &board, const QString &player, const QString &gameId,
                  const QVector<int> &stakes, qint64 total);

// ... and its history and reports.
QString allResults(const QString &script);
QString userTickets(const QString &script, const QString &dealer);
QString cancelTicket(const QString &script, const QString &dealer, const QString &ticketId, const QString &price,
                     const QString &gameId);
QString report(const QString &script, const QString &player, const QString &startDate, const QString &endDate);
}
