#include "TestResults.h"

#include "TestClock.h"

namespace TestResults {

bool prepare(Store &store, QString *error)
{
    if (store.run(QStringLiteral("CREATE TABLE IF NOT EXISTS test_results ("
                                 " game TEXT NOT NULL,"
                                 " gid INTEGER NOT NULL,"
                                 " result INTEGER NOT NULL,"
                                 " ratio INTEGER NOT NULL,"
                                 " PRIMARY KEY (game, gid))")))
        return true;
    *error = store.lastError();
    return false;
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
    WriteTransaction tx(store);
    bool ok = tx.ok();
    const QVariant decided = ok ? store.value(QStringLiteral("SELECT result FROM draws WHERE game = ? AND gid = ?"),
                                              {game.code, gid}, &ok)
                                : QVariant();
    if (ok && !decided.isNull()) {
        *error = QStringLiteral("the %1 draw %2 is decided already").arg(game.code).arg(gid);
        return false;
    }
    if (!ok
        || !store.run(QStringLiteral("INSERT OR REPLACE INTO test_results (game, gid, result, ratio) VALUES (?, ?, ?, ?)"),
                      {game.code, gid, result, ratio})
        || !tx.commit()) {
        *error = store.lastError();
        return false;
    }
    return true;
}

bool lookup(Store &store, const GameRules &game, qint64 gid, int *result, int *ratio)
{
    if (!TestClock::enabled())
        return false;
    QList<Row> rows;
    // A failed query and a missing row look alike to the caller: false, with result and ratio
    // untouched.
    if (!store.run(QStringLiteral("SELECT result, ratio FROM test_results WHERE game = ? AND gid = ?"), {game.code, gid}, &rows)
        || rows.isEmpty())
        return false;
    *result = rows.first()[0].toInt();
    *ratio = rows.first()[1].toInt();
    return true;
}
} // namespace TestResults
