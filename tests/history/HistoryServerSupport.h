#pragma once
// What the history tests against a real gameserver share: one server request sent the
// way the terminal sends it, the server's draws placed by moving its (frozen) clock, and
// purchases with the stakes kept, so that the expected winnings can be worked out from
// the drawn result independently of the server.
#include "GameServerFixture.h"
#include "RequestProbe.h"
#include "core/Controller.h"
#include "core/Protocol.h"
#include "core/StoredSettings.h"
#include "games/Card12Game.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace HistoryServer {

const int kPayout12 = 11; // the server's default payout per point on the drawn card

class Probe : public RequestProbe
{
    Q_OBJECT
public:
    Probe(Scene *scene, GameServerFixture &server) : RequestProbe(scene), m_server(server) {}
    using RequestProbe::ask;

    QString uname() const { return StoredSettings::getString(QStringLiteral("uname")); }

    // The draw open for betting and whole seconds until it (timeleft counts 10 more).
    bool openDraw(QString *gid, int *secondsLeft)
    {
        ServerReply r;
        if (!ask(Protocol::details("12cardapi.php", uname()), &r) || !r.success())
            return false;
        *gid = r.answer.text(QStringLiteral("gameid"));
        *secondsLeft = int(r.answer.integer(QStringLiteral("timeleft"))) - 10;
        return true;
    }

    // The open draw, with more than minLeft seconds of betting: when fewer are left the
    // clock moves on to the start of the next draw.
    QString openForBetting(int minLeft)
    {
        QString gid;
        int left = 0;
        if (!openDraw(&gid, &left))
            return QString();
        if (left > minLeft)
            return gid;
        if (!m_server.placeNextDraw(m_server.drawInterval()) || !openDraw(&gid, &left) || left <= minLeft) {
            qWarning() << "no draw with" << minLeft << "s of betting:" << m_server.lastError();
            return QString();
        }
        return gid;
    }

    // Moves the clock to secondsLeft before the draw gid (still ahead).
    bool closeTo(const QString &gid, double secondsLeft)
    {
        const qint64 to = qRound64((gid.toLongLong() - secondsLeft) * 1000);
        return to > m_server.clockMs() && m_server.advanceClockMs(to - m_server.clockMs());
    }

    qint64 balance()
    {
        ServerReply r;
        if (!ask(Protocol::balance("12cardapi.php", uname()), &r) || !r.success())
            return -1;
        return r.answer.integer(QStringLiteral("balance"));
    }

    // The decided draw gid from getallresult: its card code and multiplier.
    bool drawResult(const QString &gid, int *code, int *ratio)
    {
        return drawResultIn(ask(Protocol::allResults("12cardapi.php")), gid, code, ratio);
    }

    // The result of the draw gid, the clock moved a second past it first when it is still ahead.
    bool decided(const QString &gid, int *code, int *ratio)
    {
        const qint64 past = (gid.toLongLong() + 1) * 1000;
        if (past > m_server.clockMs() && !m_server.advanceClockMs(past - m_server.clockMs()))
            return false;
        return drawResult(gid, code, ratio);
    }

    // Buys a 12-card ticket; stakes[i] is the stake on card code i + 1. Returns the ticket id.
    QString buy(const QString &gid, const QVector<int> &stakes, qint64 *balanceAfter = nullptr)
    {
        qint64 total = 0;
        for (int s : stakes)
            total += s;
        ServerReply r;
        if (!ask(Protocol::buyTicket("12cardapi.php", Card12Game::definition().board, uname(), gid, stakes, total), &r) || !r.success()) {
            qWarning() << "purchase refused:" << r.body;
            return QString();
        }
        if (balanceAfter)
            *balanceAfter = r.answer.integer(QStringLiteral("balance"));
        return r.answer.text(QStringLiteral("ticketid"));
    }

private:
    GameServerFixture &m_server;
};

// A bought ticket as the test remembers it.
struct Bought
{
    QString id;
    QString gid;
    QVector<int> stakes;
    bool cancelled = false;
    qint64 total() const
    {
        qint64 t = 0;
        for (int s : stakes)
            t += s;
        return t;
    }
    // Stake on the drawn card x payout x multiplier.
    qint64 win(int code, int ratio) const { return code >= 1 && code <= stakes.size() ? qint64(stakes[code - 1]) * kPayout12 * ratio : 0; }
};

inline QVector<int> stakesOn(std::initializer_list<std::pair<int, int>> codeAndStake)
{
    QVector<int> s(12, 0);
    for (const auto &[code, stake] : codeAndStake)
        s[code - 1] = stake;
    return s;
}

} // namespace HistoryServer
