/*
 * Builds request texts by joining strings; nothing is sent or checked here. The values passed in
 * go through encode(), except the script name, the total and the stakes from the board table. The
 * builders for a game take its script name as a parameter, in the form script() returns, so the
 * same ones serve different games.
 */
#include "core/Protocol.h"
#include "core/tables/BoardTable.h"

#include <QStringList>
#include <QUrl>

namespace Protocol {

QString script(const QString &gameCode) { return gameCode + QStringLiteral("api.php"); }

// Letters, digits and - . _ ~ stay, the rest becomes %XX of its UTF-8 bytes: "a&b c" gives
// "a%26b%20c". SaleCheck::remember() relies on this too, as an encoded id holds no comma.
QString encode(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString version() { return QStringLiteral("login.php?method=version"); }

QString login(const QString &uname, const QString &pass, const QString &deviceId, const QString &deviceType)
{
    // Log::redact() finds the password by the name pass, as it does oldpass and newpass in
    // changePassword(); a name changed only here would put the password into the log.
    return QStringLiteral("login.php?method=login&uname=") + encode(uname) + QStringLiteral("&pass=") + encode(pass)
        + QStringLiteral("&deviceid=") + encode(deviceId) + QStringLiteral("&devicetype=") + encode(deviceType);
}

QString checkGame(const QString &uname)
{
    return QStringLiteral("login.php?method=checkgame&uname=") + encode(uname);
}

QString changePassword(const QString &uname, const QString &oldPass, const QString &newPass)
{
    return QStringLiteral("login.php?method=change&uname=") + encode(uname) + QStringLiteral("&oldpass=")
        + encode(oldPass) + QStringLiteral("&newpass=") + encode(newPass);
}

QString details(const QString &script, const QString &uname)
{
    return script + QStringLiteral("?method=gameid&uname=") + encode(uname);
}

QString results(const QString &script) { return script + QStringLiteral("?method=getresult"); }

QString balance(const QString &script, const QString &uname)
{
    return script + QStringLiteral("?method=getbalance&uname=") + encode(uname);
}

QString lastWon(const QString &script, const QString &uname, const QString &gid)
{
    return script + QStringLiteral("?method=lastwon&uname=") + encode(uname) + QStringLiteral("&gid=") + encode(gid);
}

QString buyTicket(const QString &script, const BoardTable &board, const QString &player, const QString &gameId,
                  const QVector<int> &stakes, qint64 total)
{
    const QString totalParam = QStringLiteral("&total=") + QString::number(total);
    QString q = script + QStringLiteral("?method=buyticket&player=") + encode(player) + QStringLiteral("&gameid=")
        + encode(gameId);
    if (board.purchase.totalFirst)
        q += totalParam;
    // requestStakes() decides how many fields there are, so the loop runs over its result and not
    // over stakes. Its texts are appended without encoding. For "5", "0", "2" and a total of 7
    // with totalFirst, the query ends in &total=7&no1=5&no2=0&no3=2.
    const QStringList sent = board.requestStakes(stakes);
    for (int i = 0; i < sent.size(); ++i)
        q += QStringLiteral("&no%1=").arg(i + 1) + sent.at(i);
    if (!board.purchase.totalFirst)
        q += totalParam;
    return q;
}

QString allResults(const QString &script) { return script + QStringLiteral("?method=getallresult"); }

QString userTickets(const QString &script, const QString &dealer)
{
    return script + QStringLiteral("?method=getusertickets&dealer=") + encode(dealer);
}

QString cancelTicket(const QString &script, const QString &dealer, const QString &ticketId, const QString &price, const QString &gameId)
{
    return script + QStringLiteral("?method=cancleticket&dealer=") + encode(dealer) + QStringLiteral("&ticketid=")
        + encode(ticketId) + QStringLiteral("&price=") + encode(price) + QStringLiteral("&gameid=") + encode(gameId);
}

QString report(const QString &script, const QString &player, const QString &startDate, const QString &endDate)
{
    return script + QStringLiteral("?method=getreport&player=") + encode(player) + QStringLiteral("&startdate=")
        + encode(startDate) + QStringLiteral("&endate=") + encode(endDate);
}
} // namespace Protocol
