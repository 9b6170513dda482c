/*
 * Keeps a settable clock in the database, in the single row of test_clock, so that every session
 * reading that row works from the same time. Reading turns the row into a time; each change reads
 * the row and replaces it inside one write transaction, so two processes cannot interleave their
 * changes. Moving the clock forward then decides the draws that were passed, using the intervals
 * and payouts that recordSchedule() stored. prepare() has to succeed first, since everything else
 * uses its two tables.
 */
#include "TestClock.h"

#include "Accounts.h"
#include "DrawBook.h"
#include "GameRules.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <limits>

Q_LOGGING_CATEGORY(lcClock, "gameserver.clock")

namespace {
qint64 systemMs() { return QDateTime::currentMSecsSinceEpoch(); }
} // namespace

// Only the exact value "1" counts; an unset variable or any other text leaves the test commands
// off.
bool TestClock::enabled() { return qEnvironmentVariable("GAMESERVER_TEST_COMMANDS") == QLatin1String("1"); }

QString TestClock::modeName(Mode mode)
{
    switch (mode) {
    case Mode::Frozen: return QStringLiteral("frozen");
    case Mode::Running: return QStringLiteral("running");
    default: return QStringLiteral("system");
    }
}

// Adds no row to test_clock, so a newly prepared database still follows the system clock. The
// CHECK on id keeps the table to one row, which write() replaces.
bool TestClock::prepare(QString *error)
{
    // Only test databases get these tables; a production schema never holds them.
    if (m_store.run(QStringLiteral("CREATE TABLE IF NOT EXISTS test_clock ("
                                   " id INTEGER PRIMARY KEY CHECK (id = 1),"
                                   " base_ms INTEGER NOT NULL,"   // the clock's time at anchor_ms
                                   " anchor_ms INTEGER NOT NULL," // the system clock when it was set
                                   " running INTEGER NOT NULL)"))
        && m_store.run(QStringLiteral("CREATE TABLE IF NOT EXISTS test_schedule ("
                                      " game TEXT PRIMARY KEY,"
                                      " interval_s INTEGER NOT NULL,"
                                      " payout INTEGER NOT NULL)")))
        return true;
    *error = m_store.lastError();
    return false;
}

// Works out the time from the stored row. No row means the system time and a frozen clock gives
// base_ms unchanged. A running one adds the system time elapsed since the anchor: base 10000,
// anchor 50000 and a system time of 53000 give 13000.
bool TestClock::read(Reading *out, QString *error)
{
    QList<Row> rows;
    if (!m_store.run(QStringLiteral("SELECT base_ms, anchor_ms, running FROM test_clock WHERE id = 1"), {}, &rows)) {
        *error = m_store.lastError();
        return false;
    }
    const qint64 now = systemMs();
    if (rows.isEmpty()) {
        *out = {Mode::System, now};
    } else {
        const qint64 base = rows.first()[0].toLongLong();
        const bool running = rows.first()[2].toInt() != 0;
        *out = {running ? Mode::Running : Mode::Frozen, running ? base + (now - rows.first()[1].toLongLong()) : base};
    }
    // Kept for nowMs() to fall back on when a later read fails.
    m_lastMs = out->nowMs;
    return true;
}

qint64 TestClock::nowMs()
{
    Reading r;
    QString error;
    if (read(&r, &error))
        return r.nowMs;
    qCWarning(lcClock) << "cannot read the test clock, keeping its last time:" << error;
    // Zero means no time has been read or written through this object yet, which leaves only the
    // system clock.
    return m_lastMs ? m_lastMs : systemMs();
}

// Anchors the new base to the present system time, so a running clock counts on from baseMs.
// Callers hold the transaction.
bool TestClock::write(qint64 baseMs, bool running, QString *error)
{
    if (m_store.run(QStringLiteral("INSERT OR REPLACE INTO test_clock (id, base_ms, anchor_ms, running) VALUES (1, ?, ?, ?)"),
                    {baseMs, systemMs(), running ? 1 : 0})) {
        m_lastMs = baseMs;
        return true;
    }
    *error = m_store.lastError();
    return false;
}

bool TestClock::latestRecordedMs(qint64 *out, QString *error)
{
    bool ok = false;
    const QVariant latest = m_store.value(QStringLiteral("SELECT MAX(t) FROM ("
                                                         " SELECT MAX(decided_at) AS t FROM draws"
                                                         " UNION ALL SELECT MAX(created_at) FROM tickets"
                                                         " UNION ALL SELECT MAX(created_at) FROM ledger)"),
                                          {}, &ok);
    // value() gives an invalid QVariant both for a failed query and for empty tables. Without this
    // check a failure would pass for an empty history, and the clock could be set back to any
    // time.
    if (!ok) {
        *error = m_store.lastError();
        return false;
    }
    // Recorded in whole seconds: anything in that second may already have happened.
    *out = latest.isNull() ? std::numeric_limits<qint64>::min() : (latest.toLongLong() + 1) * 1000;
    return true;
}

bool TestClock::set(qint64 ms, QString *error)
{
    Reading now;
    {
        WriteTransaction tx(m_store);
        if (!tx.ok() || !read(&now, error)) {
            if (error->isEmpty())
                *error = m_store.lastError();
            return false;
        }
        // Going back is allowed only to a moment after everything recorded. With the latest record
        // at second 1700, 1700999 is refused and 1701000 accepted.
        if (ms < now.nowMs) {
            qint64 latest = 0;
            if (!latestRecordedMs(&latest, error))
                return false;
            if (ms < latest) {
                *error = QStringLiteral("the clock cannot go back to %1: the database holds what happened until %2")
                             .arg(QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODateWithMs),
                                  QDateTime::fromMSecsSinceEpoch(latest).toString(Qt::ISODate));
                return false;
            }
        }
        if (!write(ms, false, error))
            return false;
        if (!tx.commit()) {
            *error = m_store.lastError();
            return false;
        }
    }
    // Reached with the new time committed, so false from here means that deciding draws failed,
    // not that the clock stayed where it was. A move back passes no draws.
    return ms <= now.nowMs || decidePassed(ms, error);
}

bool TestClock::advance(qint64 ms, QString *error)
{
    if (ms <= 0) {
        *error = QStringLiteral("the clock only moves forward");
        return false;
    }
    Reading now;
    qint64 to = 0;
    {
        WriteTransaction tx(m_store);
        if (!tx.ok() || !read(&now, error)) {
            if (error->isEmpty())
                *error = m_store.lastError();
            return false;
        }
        to = now.nowMs + ms;
        // A frozen clock stays frozen at the later time. A clock still on the system time gets its
        // first row here and runs on, ahead by ms.
        if (!write(to, now.mode != Mode::Frozen, error))
            return false;
        if (!tx.commit()) {
            *error = m_store.lastError();
            return false;
        }
    }
    return decidePassed(to, error);
}

bool TestClock::run(QString *error)
{
    WriteTransaction tx(m_store);
    Reading now;
    if (!tx.ok() || !read(&now, error)) {
        if (error->isEmpty())
            *error = m_store.lastError();
        return false;
    }
    // Returning without a commit lets the transaction roll back, and nothing has been written in
    // it.
    if (now.mode != Mode::Frozen)
        return true; // running already, or the system clock
    if (!write(now.nowMs, true, error))
        return false;
    if (!tx.commit()) {
        *error = m_store.lastError();
        return false;
    }
    return true;
}

// Stops the clock at the time just read, whether it was running or still following the system;
// freezing a frozen clock keeps its time.
bool TestClock::freeze(QString *error)
{
    WriteTransaction tx(m_store);
    Reading now;
    if (!tx.ok() || !read(&now, error)) {
        if (error->isEmpty())
            *error = m_store.lastError();
        return false;
    }
    if (!write(now.nowMs, false, error))
        return false;
    if (!tx.commit()) {
        *error = m_store.lastError();
        return false;
    }
    return true;
}

// Replaces the whole schedule in one transaction, so decidePassed() in another process sees either
// the old set or the new one. After a failure the remaining inserts are skipped and the old rows
// stay.
bool TestClock::recordSchedule(const ServerConfig &config, QString *error)
{
    WriteTransaction tx(m_store);
    bool ok = tx.ok() && m_store.run(QStringLiteral("DELETE FROM test_schedule"));
    for (const GameRules &g : GameRules::all()) {
        ok = ok && m_store.run(QStringLiteral("INSERT INTO test_schedule (game, interval_s, payout) VALUES (?, ?, ?)"),
                               {g.code, config.interval(g.code), config.payout.value(g.code, g.defaultPayout)});
    }
    if (ok && tx.commit())
        return true;
    *error = m_store.lastError();
    return false;
}

bool TestClock::decidePassed(qint64 toMs, QString *error)
{
    QList<Row> schedule;
    if (!m_store.run(QStringLiteral("SELECT game, interval_s, payout FROM test_schedule"), {}, &schedule)) {
        *error = m_store.lastError();
        return false;
    }
    if (schedule.isEmpty())
        return true; // no server has run on this database yet: it decides what is due when it starts
    ServerConfig config;
    for (const Row &r : schedule) {
        config.intervalSeconds.insert(r[0].toString(), r[1].toInt());
        config.payout.insert(r[0].toString(), r[2].toInt());
    }
    Accounts accounts(m_store);
    DrawBook draws(m_store, accounts, config);
    // A draw with tickets is decided at its own moment, with every scheduled draw before it,
    // as the server's timer would have; then every game up to the new time.
    QList<Row> withTickets;
    // gid is compared with the new time in whole seconds: it is the draw's own moment, which is
    // why it is multiplied by 1000 below. Ordering by it decides the draws of all games in time
    // order.
    if (!m_store.run(QStringLiteral("SELECT game, gid FROM draws WHERE result IS NULL AND gid <= ? ORDER BY gid, game"),
                     {toMs / 1000}, &withTickets)) {
        *error = m_store.lastError();
        return false;
    }
    for (const Row &r : withTickets) {
        const GameRules *game = GameRules::byCode(r[0].toString());
        // A game code that GameRules does not know is passed over rather than stopping the rest.
        if (game && !draws.decideDue(*game, r[1].toLongLong() * 1000, error))
            return false;
    }
    for (const GameRules &g : GameRules::all())
        if (!draws.decideDue(g, toMs, error))
            return false;
    return true;
}
