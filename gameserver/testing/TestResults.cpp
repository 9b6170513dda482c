/*
 * Stores results that a test picks ahead of time, one per game and draw, and hands them out when
 * the draw is decided. set writes them after checking that the draw is still open; lookup reads
 * them back through the ServerConfig::chosenResult hook. The table must have been created by
 * prepare first.
 */
#include "TestResults.h"

#include "TestClock.h"

namespace TestResults {

bool prepare(Store &store)
{
    return store.run(QStringLiteral("CREATE TABLE IF NOT EXISTS test_results ("
                                    " game TEXT NOT NULL,"
                                    " gid BIGINT NOT NULL,"
                                    " result INTEGER NOT NULL,"
                                    " ratio INTEGER NOT NULL,"
                                    " PRIMARY KEY (game, gid))"));
}

bool set(Store &store, const GameRules &game, qint64 gid, int result, int ratio, QString *error)
{
    if (result < 1 || result > game.cards) {
        *error = QStringLiteral("%1 draws cards 1 to %2").arg(game.code).arg(game.cards);
        return false;
    }
    if (ratio < 1) {
        *error = QStringLiteral("a multiplier is 1 or more");
        return false;
    }
    // Both a refusal and a database error return false from the write; this flag tells them apart
    // for the message.
    bool decidedAlready = false;
    const Store::Written w = store.write([&] {
        decidedAlready = false;
        bool ok = true;
        const QVariant decided = store.value(QStringLiteral("SELECT result FROM draws WHERE game = ? AND gid = ?"),
                                             {game.code, gid}, &ok);
        if (!ok)
            return false;
        // Null covers a draw without a row as well as one whose row has no result yet; both may
        // still be given a result.
        if (!decided.isNull()) {
            decidedAlready = true;
            return false;
        }
        return store.run(QStringLiteral("INSERT INTO test_results (game, gid, result, ratio) VALUES (?, ?, ?, ?)"
                                        " ON CONFLICT (game, gid) DO UPDATE SET result = excluded.result, ratio = excluded.ratio"),
                         {game.code, gid, result, ratio});
    });
    if (w != Store::Written::Kept) {
        *error = decidedAlready ? QStringLiteral("the %1 draw %2 is decided already").arg(game.code).arg(gid)
                                : store.lastError();
        return false;
    }
    return true;
}

// A false return leaves result and ratio untouched. A failed query is treated like a draw with no
// chosen result.
bool lookup(Store &store, const GameRules &game, qint64 gid, int *result, int *ratio)
{
    if (!TestClock::enabled())
        return false;
    QList<Row> rows;
    if (!store.run(QStringLiteral("SELECT result, ratio FROM test_results WHERE game = ? AND gid = ?"), {game.code, gid}, &rows)
        || rows.isEmpty())
        return false;
    *result = rows.first()[0].toInt();
    *ratio = rows.first()[1].toInt();
    return true;
}
} // namespace TestResults
