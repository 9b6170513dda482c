#include "DrawBook.h"

#include "metrics/Metrics.h"

#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <limits>

namespace {
constexpr int kBackfill = 100;

qint64 floorDiv(qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
} // namespace

qint64 DrawBook::openDraw(const GameRules &game, qint64 nowMs) const
{
    const qint64 interval = m_config.interval(game.code);
    return (floorDiv(floorDiv(nowMs, 1000), interval) + 1) * interval;
}

qint64 DrawBook::msUntilNextDraw(const GameRules &game, qint64 nowMs) const
{
    return openDraw(game, nowMs) * 1000 - nowMs;
}

int DrawBook::payout(const GameRules &game) const
{
    return m_config.payout.value(game.code, game.defaultPayout);
}

int DrawBook::drawResult(const GameRules &game)
{
    return QRandomGenerator::system()->bounded(1, game.cards + 1);
}

int DrawBook::drawRatio()
{
    // 3x in 5 draws out of 100, 2x in 10, otherwise no multiplier.
    const int roll = QRandomGenerator::system()->bounded(100);
    return roll < 5 ? 3 : roll < 15 ? 2 : 1;
}

qint64 DrawBook::win(const QString &stakes, int result, int payout, int ratio)
{
    const QStringList list = stakes.split(QLatin1Char(','));
    if (result < 1 || result > list.size())
        return 0;
    return list.at(result - 1).toLongLong() * payout * ratio;
}

bool DrawBook::decideDue(const GameRules &game, qint64 nowMs, QString *error)
{
    const qint64 interval = m_config.interval(game.code);
    const qint64 nowSec = floorDiv(nowMs, 1000);
    const qint64 lastDue = floorDiv(nowSec, interval) * interval;
    if (m_ensuredThrough.value(game.code, -1) >= lastDue)
        return true;

    int decidedHere = 0;
    // One write. Locks are taken in one order by every write: draw rows first (here all of
    // them, oldest first), then tickets, then agents by id; so processes deciding, selling
    // and cancelling at once never wait for one another in a circle.
    const Store::Written w = m_store.write([&] {
        QList<Row> rows;
        bool ok = false;
        const QVariant newest = m_store.value(
            QStringLiteral("SELECT MAX(gid) FROM draws WHERE game = ? AND result IS NOT NULL"), {game.code}, &ok);
        if (!ok || !m_store.run(QStringLiteral("SELECT gid FROM draws WHERE game = ? AND result IS NULL AND gid <= ?"),
                                {game.code, nowSec}, &rows))
            return false;
        QSet<qint64> due;
        for (const Row &r : rows)
            due.insert(r[0].toLongLong());
        qint64 from = lastDue - (kBackfill - 1) * interval;
        if (!newest.isNull())
            from = std::max(from, (floorDiv(newest.toLongLong(), interval) + 1) * interval);
        for (qint64 t = from; t <= lastDue; t += interval)
            due.insert(t);
        QList<qint64> ordered(due.cbegin(), due.cend());
        std::sort(ordered.begin(), ordered.end());
        QHash<qint64, DecidedDraw> decided;
        for (qint64 gid : ordered) {
            DecidedDraw d;
            bool mine = false;
            if (!decideOne(game, gid, nowSec, &d, &mine))
                return false;
            if (mine)
                decided.insert(gid, d);
        }
        decidedHere = int(decided.size());
        return decided.isEmpty() || settle(game, decided, nowSec);
    });
    if (w != Store::Written::Kept) {
        *error = m_store.lastError();
        return false;
    }
    Metrics::drawsDecided(game.code, decidedHere);
    m_ensuredThrough.insert(game.code, lastDue);
    if (decidedHere > 0) {
        // Should the commit of these decisions fail, they are gone: the draws are due again,
        // to be decided by whichever process comes next, and nothing read with them is kept.
        m_store.whenDurable([self = std::weak_ptr<DrawBook *>(m_self), code = game.code](bool committed) {
            const std::shared_ptr<DrawBook *> alive = self.lock();
            if (alive && !committed) {
                (*alive)->m_ensuredThrough.remove(code);
                (*alive)->m_recent.remove(code);
            }
        });
        // Every other process on the database is waiting for the draw's row at this moment:
        // the decision is committed now, not at the end of a pass full of the draw moment's
        // requests. If that fails, nothing may be answered as if the draw were decided.
        if (!m_store.commitGroup()) {
            *error = m_store.lastError();
            return false;
        }
    }
    return true;
}

bool DrawBook::decideOne(const GameRules &game, qint64 gid, qint64 nowSec, DecidedDraw *out, bool *mine)
{
    out->gid = gid;
    out->result = drawResult(game);
    out->ratio = drawRatio();
    if (m_config.chosenResult)
        m_config.chosenResult(m_store, game, gid, &out->result, &out->ratio); // a test database's chosen card
    qint64 affected = 0;
    // The conditional UPDATE waits for every purchase and cancellation holding the row, then
    // finds it undecided (and decides it) or decided by another process first.
    if (!m_store.run(QStringLiteral("INSERT INTO draws (game, gid) VALUES (?, ?) ON CONFLICT DO NOTHING"), {game.code, gid})
        || !m_store.run(QStringLiteral("UPDATE draws SET result = ?, ratio = ?, payout = ?, decided_at = ?"
                                       " WHERE game = ? AND gid = ? AND result IS NULL"),
                        {out->result, out->ratio, payout(game), nowSec, game.code, gid}, nullptr, &affected))
        return false;
    *mine = affected == 1;
    return true;
}

bool DrawBook::settle(const GameRules &game, const QHash<qint64, DecidedDraw> &decided, qint64 nowSec)
{
    qint64 first = std::numeric_limits<qint64>::max(), last = std::numeric_limits<qint64>::min();
    for (const DecidedDraw &d : decided) {
        first = std::min(first, d.gid);
        last = std::max(last, d.gid);
    }
    QList<Row> tickets;
    if (!m_store.run(QStringLiteral("SELECT id, agent_id, gid, stakes FROM tickets"
                                    " WHERE game = ? AND gid >= ? AND gid <= ? AND cancelled = 0 ORDER BY agent_id, id"),
                     {game.code, first, last}, &tickets))
        return false;
    const int pay = payout(game);
    for (const Row &t : tickets) {
        const auto d = decided.constFind(t[2].toLongLong());
        if (d == decided.cend())
            continue; // a draw in between that another process decided, and settled
        const qint64 amount = win(t[3].toString(), d->result, pay, d->ratio);
        if (amount <= 0)
            continue;
        if (!m_store.run(QStringLiteral("UPDATE tickets SET win = ? WHERE id = ?"), {amount, t[0]})
            || !m_accounts.post(t[1].toLongLong(), amount, QStringLiteral("win"), t[0], nowSec))
            return false;
    }
    return true;
}

bool DrawBook::recent(const GameRules &game, qint64 nowMs, QList<DecidedDraw> *out, quint64 *stamp, QString *error)
{
    const qint64 interval = m_config.interval(game.code);
    const qint64 lastDue = floorDiv(floorDiv(nowMs, 1000), interval) * interval;
    const bool nearNext = nowMs >= (lastDue + interval) * 1000 - kPeerMarginMs;
    const auto kept = m_recent.constFind(game.code);
    if (!nearNext && kept != m_recent.cend() && kept->lastDue == lastDue) {
        *out = kept->draws;
        *stamp = kept->stamp;
        return true;
    }
    if (!latest(game, kRecent, out, error))
        return false;
    // After decideDue the due draw itself is decided: a newer one was decided by a process
    // whose clock runs ahead, an older one means a decision was lost; neither is kept.
    if (nearNext || out->isEmpty() || out->first().gid != lastDue) {
        m_recent.remove(game.code);
        *stamp = 0;
        return true;
    }
    Recent r;
    r.lastDue = lastDue;
    r.stamp = ++m_stamps;
    r.draws = *out;
    m_recent.insert(game.code, r);
    *stamp = r.stamp;
    return true;
}

bool DrawBook::latest(const GameRules &game, int count, QList<DecidedDraw> *out, QString *error)
{
    QList<Row> rows;
    if (!m_store.run(QStringLiteral("SELECT gid, result, ratio FROM draws WHERE game = ? AND result IS NOT NULL"
                                    " ORDER BY gid DESC LIMIT ?"),
                     {game.code, count}, &rows)) {
        *error = m_store.lastError();
        return false;
    }
    out->clear();
    for (const Row &r : rows)
        out->append({r[0].toLongLong(), r[1].toInt(), r[2].toInt()});
    return true;
}
