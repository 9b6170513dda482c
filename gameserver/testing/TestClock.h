#pragma once
// The clock of a test database. With GAMESERVER_TEST_COMMANDS=1 in their environment,
// serving processes and the admin read "now" from one row of the database instead of the
// system clock, so a test can set it, stop it and move it forward, and every process on
// that database sees the same time. Without that variable none of this is used: a
// production server always runs on the system clock.
//
// Moving the clock forward decides what real time would have decided on the way: every
// draw with tickets is decided at its own moment (its wins credited then), the other
// draws as a server decides them after a stop. For that the serving processes record
// their draw schedule (intervals and payouts) in the database when they start.
#include "api/ServerConfig.h"
#include "store/Store.h"

#include <QString>
#include <functional>

class TestClock
{
public:
    enum class Mode { System, Frozen, Running };
    struct Reading
    {
        Mode mode = Mode::System;
        qint64 nowMs = 0;
    };

    // True when GAMESERVER_TEST_COMMANDS=1: the test clock and the test commands are on.
    static bool enabled();

    explicit TestClock(Store &store) : m_store(store) {}

    // Creates the clock's tables when missing. Call once before anything else.
    bool prepare(QString *error);

    // The clock's time: the system clock while no test time is set. On a database error the
    // last time read is kept (and the error logged), never a jump back to the system clock.
    qint64 nowMs();
    // forUpdate (inside a write): the clock's row stays locked until the write ends.
    bool read(Reading *out, QString *error, bool forUpdate = false);

    // Stops the clock at ms. Going back is refused once the database holds something
    // (a decided draw, a ticket, a ledger entry) after that moment.
    bool set(qint64 ms, QString *error);
    // Moves the clock forward by ms (> 0), frozen or running as it was.
    bool advance(qint64 ms, QString *error);
    // Lets the clock run on from where it stands at the system clock's pace, or stops it there.
    bool run(QString *error);
    bool freeze(QString *error);

    // The schedule a serving process draws by, for the admin's moves of the clock.
    bool recordSchedule(const ServerConfig &config, QString *error);

    static QString modeName(Mode mode);

private:
    bool write(qint64 baseMs, bool running);
    // One write that reads the clock (locked), lets decide say where it goes and stores it
    // there; Refuse leaves it, with m_decideError saying why.
    enum class Move { To, Stay, Refuse };
    bool change(const std::function<Move(const Reading &now, qint64 *toMs, bool *running)> &decide, Reading *before,
                qint64 *after, QString *error);
    // Decides the draws between the clock's old and new time, as real time would have.
    bool decidePassed(qint64 toMs, QString *error);
    bool latestRecordedMs(qint64 *out, QString *error);

    Store &m_store;
    qint64 m_lastMs = 0;
    QString m_decideError;
};
