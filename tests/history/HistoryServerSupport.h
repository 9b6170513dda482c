#pragma once
// What the history tests against a real gameserver share: one server request sent the
// way the terminal sends it, the server's draw clock read from its own answers, and
// purchases with the stakes kept, so that the expected winnings can be worked out from
// the drawn result independently of the server.
#include "RequestProbe.h"
#include "core/Controller.h"
#include "core/Protocol.h"
#include "core/StoredSettings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace HistoryServer {

const int kPayout12 = 11; // the server's default payout per point on the drawn card

class Probe : public RequestProbe
{
    Q_OBJECT
public:
    using RequestProbe::RequestProbe;
    using RequestProbe::ask;

    QString uname() const { return StoredSettings::getString(QStringLiteral("uname")); }

    // The draw open for betting and whole seconds until it (timeleft counts 10 more).
    bool openDraw(QString *gid, int *secondsLeft)
    {
        ServerReply r;
        if (!ask(Protocol::details(Game::Card12, uname()), &r) || !r.success())
            return false;
        *gid = r.answer.text(QStringLiteral("gameid"));
        *secondsLeft = int(r.answer.integer(QStringLiteral("timeleft"))) - 10;
        return true;
    }

    // Waits until the open draw has more than minLeft seconds to go; returns its id.
    QString waitForBetting(int minLeft, int timeoutMs = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            QString gid;
            int left = 0;
            if (!openDraw(&gid, &left))
                return QString();
            if (left > minLeft)
                return gid;
            QTest::qWait(qMax(1, left) * 1000 + 300);
        }
        return QString();
    }

    // Waits until the open draw is gid with at most maxLeft (and more than minLeft) seconds to go.
    bool waitUntilLeft(const QString &gid, int maxLeft, int minLeft)
    {
        for (int i = 0; i < 120; ++i) {
            QString open;
            int left = 0;
            if (!openDraw(&open, &left) || open != gid || left <= minLeft)
                return false;
            if (left <= maxLeft)
                return true;
            QTest::qWait(500);
        }
        return false;
    }

    qint64 balance()
    {
        ServerReply r;
        if (!ask(Protocol::balance(Game::Card12, uname()), &r) || !r.success())
            return -1;
        return r.answer.integer(QStringLiteral("balance"));
    }

    // The decided draw gid from getallresult: its card code and multiplier.
    bool drawResult(const QString &gid, int *code, int *ratio)
    {
        return drawResultIn(ask(Protocol::allResults(Game::Card12)), gid, code, ratio);
    }

    bool waitForResult(const QString &gid, int *code, int *ratio, int timeoutMs = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            if (drawResult(gid, code, ratio))
                return true;
            QTest::qWait(500);
        }
        return false;
    }

    // Buys a 12-card ticket; stakes[i] is the stake on card code i + 1. Returns the ticket id.
    QString buy(const QString &gid, const QVector<int> &stakes, qint64 *balanceAfter = nullptr)
    {
        qint64 total = 0;
        for (int s : stakes)
            total += s;
        ServerReply r;
        if (!ask(Protocol::buyTicket(Game::Card12, uname(), gid, stakes, total), &r) || !r.success()) {
            qWarning() << "purchase refused:" << r.body;
            return QString();
        }
        if (balanceAfter)
            *balanceAfter = r.answer.integer(QStringLiteral("balance"));
        return r.answer.text(QStringLiteral("ticketid"));
    }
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
