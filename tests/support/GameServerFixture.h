#pragma once
// A real gameserver for integration tests: a temporary folder with its own SQLite
// database (or a PostgreSQL database it is given), a test CA and a server certificate made with openssl, the server process on
// a free loopback port, and the admin commands run against the same database.
// The terminal side is pointed at it (StaticStrings::baseURL and caFile).
#include <QDateTime>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class GameServerFixture
{
public:
    // The server's clock. Frozen (the default) moves only when the test moves it, so no
    // draw comes, closes or settles while the machine is merely slow; Running flows at the
    // system clock's pace from where it was set; System is the plain system clock.
    enum class Clock { Frozen, Running, System };

    struct Options
    {
        int drawIntervalSeconds = 60;   // every game's draw interval
        QStringList extraArgs;          // more server options
        Clock clock = Clock::Frozen;
        qint64 clockStartMs = 0;        // where a Frozen or Running clock starts; 0: now, in whole seconds
        QString database;               // a postgresql:// URL, migrated by start(); empty: an SQLite
                                        // file in the fixture's folder
        bool metrics = false;           // the health and metrics listener on a free loopback port
    };

    GameServerFixture();
    ~GameServerFixture(); // stops the server

    // Makes the CA and certificate, sets the clock, starts the server and waits until it
    // answers. Also sets StaticStrings::baseURL and StaticStrings::caFile for the terminal side.
    bool start(const Options &options, QString *error);
    bool start(QString *error) { return start(Options(), error); }
    void stop();                 // clean shutdown
    void kill();                 // SIGKILL, for crash tests
    bool restart(QString *error);

    QString baseUrl() const;     // https://127.0.0.1:<port>/cp/api/
    QString opsUrl() const;      // http://127.0.0.1:<port>/ of /healthz and /metrics (Options::metrics)
    QString caFile() const;      // the test CA certificate (PEM)
    QString databaseFile() const;
    QString database() const;    // what --db names: the URL, or the SQLite file
    QString folder() const;
    int port() const;
    int drawInterval() const { return m_options.drawIntervalSeconds; }

    // Runs "gameserver admin <args...> --db <database>" with the test commands on (the clock,
    // backdate-ticket); returns the exit status 0 as true.
    bool admin(const QStringList &args, QString *output = nullptr);
    // The same as a production operator runs it: without the test commands.
    bool adminAsOperator(const QStringList &args, QString *output = nullptr);
    // Creates an agent with a password and balance; returns false on failure.
    bool addAgent(const QString &name, const QString &password, qint64 balance);

    // Another "gameserver serve" on the same database, certificate and schedule, and the
    // environment to run it in (the test commands on, so it reads the same clock).
    QStringList serveArguments(int port = 0) const;
    static QProcessEnvironment serverEnvironment();

    // --- The server's clock (every server process on the database reads the same one) ---
    // Its time in ms since the epoch, as the fixture last set or read it, plus the time
    // ticked since (see tickClock).
    qint64 clockMs() const { return m_clockMs + m_unsentMs; }
    QDateTime clockTime() const; // the same, local
    // Reads the clock from the database (it flows in Running mode).
    bool readClock();
    // Stops the clock at a moment: any moment on a fresh database, never back before what
    // the database already holds.
    bool setClock(qint64 ms);
    bool setClock(const QDateTime &at) { return setClock(at.toMSecsSinceEpoch()); }
    // "Set the clock to 23:59:50 local": the first such local time after the clock's now.
    bool setClockToLocal(const QTime &time);
    // Moves the clock forward; every draw it passes is decided and settled at its own moment.
    bool advanceClock(double seconds);
    bool advanceClockMs(qint64 ms);
    bool runClock();     // the clock flows on at the system clock's pace
    bool freezeClock();  // and stops where it stands

    // The draw open for betting at the clock's now (its time is its gameid), for an interval
    // (the fixture's draw interval by default).
    qint64 nextDraw(int intervalSeconds = 0) const;
    // "The next draw is in 45 s": moves the clock forward to the first moment at which the
    // open draw is secondsAhead away (within this draw when it still can be).
    bool placeNextDraw(double secondsAhead, int intervalSeconds = 0);
    // "Advance to 2 s after the draw": moves the clock to secondsAfter past the open draw.
    bool advancePastDraw(double secondsAfter, int intervalSeconds = 0);

    // Time the test's own frames have run, not yet sent to the server: the next request
    // (syncClock) or clock command moves the server's clock by all of it at once. LiveClock
    // ticks it every frame, so the server is at the terminal's time whenever it is asked.
    void tickClock(qint64 ms) { m_unsentMs += ms; }
    bool syncClock();

    // Why the last call failed.
    QString lastError() const { return m_lastError; }

    static QString serverBinary(); // TERMINAL_GAMESERVER, set by the test registration

private:
    bool launch(int port, QString *error);
    bool runAdmin(const QStringList &args, const QByteArray &input, QString *output, bool testCommands = true);
    bool clockCommand(const QStringList &args);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_proc;
    Options m_options;
    int m_port = 0;
    int m_opsPort = 0;
    qint64 m_clockMs = 0;
    qint64 m_unsentMs = 0;
    QString m_lastError;
};
