/*
 * Serves "now" for a test database out of a single stored row, and moves that row on command. The
 * setters all go through change, which reads the row under a lock, asks a small callback where the
 * clock should go and stores the answer in the same write. Moving forward with set or advance has
 * a second stage once that write is kept: decidePassed rebuilds a draw configuration from the
 * schedule left by recordSchedule and decides the draws that were skipped over. The tables come
 * from prepare, so it has to succeed before the other database calls. Each successful read or
 * write also refreshes m_lastMs, the fallback of nowMs.
 */
#include "TestClock.h"

#include "api/Accounts.h"
#include "api/DrawBook.h"
#include "games/GameRules.h"
#include "TestResults.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <limits>

Q_LOGGING_CATEGORY(lcClock, "gameserver.clock")

namespace {
qint64 systemMs() { return QDateTime::currentMSecsSinceEpoch(); }
} // namespace

// Only the exact value "1" turns the commands on; an unset variable, "0" or "true" leaves them
// off. The environment is looked up again at each call.
bool TestClock::enabled() { return qEnvironmentVariable("GAMESERVER_TEST_COMMANDS") == QLatin1String("1"); }

QString TestClock::modeName(Mode mode)
{
    switch (mode) {
    case Mode::Frozen: return QStringLiteral("frozen");
    case Mode::Running: return QStringLiteral("running");
    default: return QStringLiteral("system");
    }
}

bool TestClock::prepare(QString *error)
{
    // Only test databases get these tables; a production schema never holds them.
    const Store::Written w = m_store.write([&] {
        // The schema lock heads the && chain, so no table is created without it, and the first
        // step that fails skips the rest and makes the write return false.
        return m_store.holdSchemaLock()
            && m_store.run(QStringLiteral("CREATE TABLE IF NOT EXISTS test_clock ("
                                          " id INTEGER PRIMARY KEY CHECK (id = 1),"
                                          " base_ms BIGINT NOT NULL,"   // the clock's time at anchor_ms
                                          " anchor_ms BIGINT NOT NULL," // the system clock when it was set
                                          " running INTEGER NOT NULL)"))
            && m_store.run(QStringLiteral("CREATE TABLE IF NOT EXISTS test_schedule ("
                                          " game TEXT PRIMARY KEY,"
                                          " interval_s INTEGER NOT NULL,"
                                          " payout INTEGER NOT NULL)"))
            && TestResults::prepare(m_store);
    });
    if (w == Store::Written::Kept)
        return true;
    *error = m_store.lastError();
    return false;
}

// No row means no test time was ever set, which reads as the system clock. A frozen clock returns
// base_ms unchanged; a running one adds the system time elapsed since anchor_ms. With base 1000000
// and anchor 5000, a system time of 7500 reads as 1002500.
bool TestClock::read(Reading *out, QString *error, bool forUpdate)
{
    QList<Row> rows;
    if (!m_store.run(QStringLiteral("SELECT base_ms, anchor_ms, running FROM test_clock WHERE id = 1")
                         + (forUpdate ? m_store.forUpdate() : QString()),
                     {}, &rows)) {
        *error = m_store.lastError();
        return false;
    }
    // Sampled after the query, so time spent waiting for a locked row is counted in a running
    // clock's reading.
    const qint64 now = systemMs();
    if (rows.isEmpty()) {
        *out = {Mode::System, now};
    } else {
        const qint64 base = rows.first()[0].toLongLong();
        const bool running = rows.first()[2].toInt() != 0;
        *out = {running ? Mode::Running : Mode::Frozen, running ? base + (now - rows.first()[1].toLongLong()) : base};
    }
    // Remembered for nowMs, which returns this value when a later read fails.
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
    // Zero means that nothing has been read or stored through this object yet; the system clock is
    // the answer just in that case.
    return m_lastMs ? m_lastMs : systemMs();
}

// Storing the current system time as the anchor makes the elapsed part start at zero, so a running
// clock goes on exactly from baseMs. The fixed id 1 turns every later call into an update of the
// same row.
bool TestClock::write(qint64 baseMs, bool running)
{
    if (!m_store.run(QStringLiteral("INSERT INTO test_clock (id, base_ms, anchor_ms, running) VALUES (1, ?, ?, ?)"
                                    " ON CONFLICT (id) DO UPDATE SET base_ms = excluded.base_ms,"
                                    " anchor_ms = excluded.anchor_ms, running = excluded.running"),
                     {baseMs, systemMs(), running ? 1 : 0}))
        return false;
    m_lastMs = baseMs;
    return true;
}

bool TestClock::latestRecordedMs(qint64 *out, QString *error)
{
    bool ok = false;
    // MAX over an empty table gives NULL, and the outer MAX skips NULLs, so it ends up NULL only
    // when all three tables have nothing to report. That case yields the smallest qint64 below,
    // which lets the clock go back to any moment.
    const QVariant latest = m_store.value(QStringLiteral("SELECT MAX(t) FROM ("
                                                         " SELECT MAX(decided_at) AS t FROM draws"
                                                         " UNION ALL SELECT MAX(created_at) FROM tickets"
                                                         " UNION ALL SELECT MAX(created_at) FROM ledger) AS recorded"),
                                          {}, &ok);
    if (!ok) {
        *error = m_store.lastError();
        return false;
    }
    // Recorded in whole seconds: anything in that second may already have happened.
    *out = latest.isNull() ? std::numeric_limits<qint64>::min() : (latest.toLongLong() + 1) * 1000;
    return true;
}

bool TestClock::change(const std::function<Move(const Reading &now, qint64 *toMs, bool *running)> &decide,
                       Reading *before, qint64 *after, QString *error)
{
    // The clock's row is locked while it is read and written: two commands at once each
    // move it from where the other left it.
    Move move = Move::Refuse;
    const Store::Written w = m_store.write([&] {
        // Cleared first, so that the reason of an earlier refusal cannot be reported for this
        // call.
        m_decideError.clear();
        QString ignored;
        if (!read(before, &ignored, true))
            return false;
        *after = before->nowMs;
        // Both outputs are preset to the present time and mode before decide runs, so a callback
        // changes just what it cares about: freeze leaves the time alone and thereby stores the
        // moment the clock showed.
        bool running = before->mode == Mode::Running;
        move = decide(*before, after, &running);
        return move == Move::To && write(*after, running);
    });
    // Stay makes the callback return false and the write is undone, yet nothing was meant to
    // change, so that counts as success. Refuse is undone too but returns false with
    // m_decideError.
    if (w == Store::Written::Kept || (w == Store::Written::Undone && move == Move::Stay))
        return true;
    *error = w == Store::Written::Failed ? m_store.lastError() : m_decideError;
    return false;
}

bool TestClock::set(qint64 ms, QString *error)
{
    Reading now;
    qint64 to = 0;
    const bool changed = change(
        [&](const Reading &r, qint64 *toMs, bool *running) {
            // Moving forward, or setting the time it already shows, needs no look at the records.
            if (ms < r.nowMs) {
                qint64 latest = 0;
                if (!latestRecordedMs(&latest, &m_decideError))
                    return Move::Refuse;
                // A latest record at second 1700000000 gives a limit of 1700000001000, so
                // 1700000000500 is refused while 1700000001000 itself is accepted.
                if (ms < latest) {
                    m_decideError = QStringLiteral("the clock cannot go back to %1: the database holds what happened until %2")
                                        .arg(QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODateWithMs),
                                             QDateTime::fromMSecsSinceEpoch(latest).toString(Qt::ISODate));
                    return Move::Refuse;
                }
            }
            *toMs = ms;
            *running = false;
            return Move::To;
        },
        &now, &to, error);
    // A move back or to the same time passes no draw. The comparison uses the reading taken under
    // the lock, not one from before the write.
    return changed && (ms <= now.nowMs || decidePassed(ms, error));
}

bool TestClock::advance(qint64 ms, QString *error)
{
    if (ms <= 0) {
        *error = QStringLiteral("the clock only moves forward");
        return false;
    }
    Reading now;
    qint64 to = 0;
    // A clock still on system time becomes a running test clock: advancing by 60000 at system time
    // 1000000 stores base 1060000, which then runs on at the system's pace.
    const bool changed = change(
        [&](const Reading &r, qint64 *toMs, bool *running) {
            *toMs = r.nowMs + ms;
            *running = r.mode != Mode::Frozen;
            return Move::To;
        },
        &now, &to, error);
    return changed && decidePassed(to, error);
}

bool TestClock::run(QString *error)
{
    Reading now;
    qint64 to = 0;
    // Running already, or the system clock: it stays as it is.
    return change(
        [&](const Reading &r, qint64 *, bool *running) {
            *running = true;
            // The running flag set above takes effect only with To, which stores the frozen time
            // with a fresh anchor.
            return r.mode == Mode::Frozen ? Move::To : Move::Stay;
        },
        &now, &to, error);
}

// Also works from the system clock: the present system time then becomes the stored, frozen one.
// No time is skipped, so no draws have to be decided here.
bool TestClock::freeze(QString *error)
{
    Reading now;
    qint64 to = 0;
    return change(
        [&](const Reading &, qint64 *, bool *running) {
            *running = false;
            return Move::To;
        },
        &now, &to, error);
}

bool TestClock::recordSchedule(const ServerConfig &config, QString *error)
{
    // Upserts: servers starting together on one database each write the same schedule.
    const Store::Written w = m_store.write([&] {
        // All games are written in one write, so a failure on one leaves no half-updated schedule.
        // A game without a configured payout is recorded with its own default, which spares the
        // reader from knowing about defaults.
        for (const GameRules &g : GameRules::all()) {
            if (!m_store.run(QStringLiteral("INSERT INTO test_schedule (game, interval_s, payout) VALUES (?, ?, ?)"
                                            " ON CONFLICT (game) DO UPDATE SET interval_s = excluded.interval_s,"
                                            " payout = excluded.payout"),
                             {g.code, config.interval(g.code), config.payout.value(g.code, g.defaultPayout)}))
                return false;
        }
        return true;
    });
    if (w == Store::Written::Kept)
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
    // Rebuilt from the table, since the process moving the clock need not be the one that serves
    // the draws.
    ServerConfig config;
    for (const Row &r : schedule) {
        config.intervalSeconds.insert(r[0].toString(), r[1].toInt());
        config.payout.insert(r[0].toString(), r[2].toInt());
    }
    // Lets a result chosen through TestResults::set decide a skipped draw as well.
    config.chosenResult = TestResults::lookup;
    Accounts accounts(m_store);
    DrawBook draws(m_store, accounts, config);
    // A draw with tickets is decided at its own moment, with every scheduled draw before it,
    // as the server's timer would have; then every game up to the new time.
    QList<Row> withTickets;
    // A gid is compared as a time in whole seconds, hence the division. Ordering by gid first
    // walks through the undecided draws in time order across all games.
    if (!m_store.run(QStringLiteral("SELECT game, gid FROM draws WHERE result IS NULL AND gid <= ? ORDER BY gid, game"),
                     {toMs / 1000}, &withTickets)) {
        *error = m_store.lastError();
        return false;
    }
    // Each pass goes up to that draw's own moment, gid times 1000 in milliseconds. A row whose
    // game code is unknown is skipped.
    for (const Row &r : withTickets) {
        const GameRules *game = GameRules::byCode(r[0].toString());
        if (game && !draws.decideDue(*game, r[1].toLongLong() * 1000, error))
            return false;
    }
    for (const GameRules &g : GameRules::all())
        if (!draws.decideDue(g, toMs, error))
            return false;
    return true;
}
