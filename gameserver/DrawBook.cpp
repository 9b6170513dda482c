/*
 * Turns clock time into draw ids, decides draws that have come due and pays their winning tickets.
 * A draw's id is its due time in seconds, a multiple of the game's interval. decideDue gathers the
 * due ids and has decideOne settle them one by one inside a single write transaction, so results,
 * ticket wins and account postings are committed together. A per-game mark in memory lets later
 * calls skip the database until the next draw falls due.
 */
#include "DrawBook.h"

#include "TestResults.h"

#include <QRandomGenerator>
#include <QSet>
#include <algorithm>

namespace {
// Caps how many interval slots, the latest due one included, one pass creates after a gap.
constexpr int kBackfill = 100;

// Rounds down for negative a too, where plain division rounds toward zero: floorDiv(-1, 60) is -1,
// not 0. b must be positive.
qint64 floorDiv(qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
} // namespace

qint64 DrawBook::openDraw(const GameRules &game, qint64 nowMs) const
{
    const qint64 interval = m_config.interval(game.code);
    // Strictly after now: with a 60 s interval, both 120 s and 179 s give 180, so a draw stops
    // being the open one at its own second.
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

// The result is a 1-based position in the comma-separated stakes: "0,5,0" with result 2, payout 10
// and ratio 3 wins 5 * 10 * 3 = 150.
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

    WriteTransaction tx(m_store);
    QList<Row> rows;
    bool ok = tx.ok();
    const QVariant newest = ok ? m_store.value(QStringLiteral("SELECT MAX(gid) FROM draws WHERE game = ? AND result IS NOT NULL"),
                                               {game.code}, &ok)
                               : QVariant();
    // Rows still without a result are picked up whatever their age, even beyond the backfill or
    // off the current interval's grid.
    ok = ok && m_store.run(QStringLiteral("SELECT gid FROM draws WHERE game = ? AND result IS NULL AND gid <= ?"),
                           {game.code, nowSec}, &rows);
    if (!ok) {
        *error = m_store.lastError();
        return false;
    }
    QSet<qint64> due;
    for (const Row &r : rows)
        due.insert(r[0].toLongLong());
    qint64 from = lastDue - (kBackfill - 1) * interval;
    // Starts at the first slot after the newest decided draw, if that is later than the backfill
    // start.
    if (!newest.isNull())
        from = std::max(from, (floorDiv(newest.toLongLong(), interval) + 1) * interval);
    for (qint64 t = from; t <= lastDue; t += interval)
        due.insert(t);
    // A QSet has no order; sorting settles the oldest draw first.
    QList<qint64> ordered(due.cbegin(), due.cend());
    std::sort(ordered.begin(), ordered.end());
    for (qint64 gid : ordered) {
        if (!decideOne(game, gid, nowSec)) {
            *error = m_store.lastError();
            return false;
        }
    }
    if (!tx.commit()) {
        *error = m_store.lastError();
        return false;
    }
    // Set only after the commit, so a failed pass is tried again on the next call.
    m_ensuredThrough.insert(game.code, lastDue);
    return true;
}

bool DrawBook::decideOne(const GameRules &game, qint64 gid, qint64 nowSec)
{
    int result = drawResult(game);
    int ratio = drawRatio();
    TestResults::lookup(m_store, game, gid, &result, &ratio); // a test database's chosen card
    const int pay = payout(game);
    qint64 affected = 0;
    if (!m_store.run(QStringLiteral("INSERT OR IGNORE INTO draws (game, gid) VALUES (?, ?)"), {game.code, gid})
        || !m_store.run(QStringLiteral("UPDATE draws SET result = ?, ratio = ?, payout = ?, decided_at = ?"
                                       " WHERE game = ? AND gid = ? AND result IS NULL"),
                        {result, ratio, pay, nowSec, game.code, gid}, nullptr, &affected))
        return false;
    // Only the update that filled the empty result goes on to pay, so no ticket is paid twice for
    // a draw.
    if (affected != 1)
        return true; // decided by someone else first
    QList<Row> tickets;
    if (!m_store.run(QStringLiteral("SELECT id, agent_id, stakes FROM tickets WHERE game = ? AND gid = ? AND cancelled = 0"),
                     {game.code, gid}, &tickets))
        return false;
    for (const Row &t : tickets) {
        const qint64 amount = win(t[2].toString(), result, pay, ratio);
        if (amount <= 0)
            continue;
        if (!m_store.run(QStringLiteral("UPDATE tickets SET win = ? WHERE id = ?"), {amount, t[0]})
            || !m_accounts.post(t[1].toLongLong(), amount, QStringLiteral("win"), t[0], nowSec))
            return false;
    }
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
