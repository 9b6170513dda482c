#pragma once
// A real gameserver for integration tests: a temporary folder with its own SQLite
// database, a test CA and a server certificate made with openssl, the server process on
// a free loopback port, and the admin commands run against the same database.
// The terminal side is pointed at it (StaticStrings::baseURL and caFile).
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class GameServerFixture
{
public:
    struct Options
    {
        int drawIntervalSeconds = 60;   // every game's draw interval
        QStringList extraArgs;          // more server options
    };

    GameServerFixture();
    ~GameServerFixture(); // stops the server

    // Makes the CA and certificate, starts the server and waits until it answers.
    // Also sets StaticStrings::baseURL and StaticStrings::caFile for the terminal side.
    bool start(const Options &options, QString *error);
    bool start(QString *error) { return start(Options(), error); }
    void stop();                 // clean shutdown
    void kill();                 // SIGKILL, for crash tests
    bool restart(QString *error);

    QString baseUrl() const;     // https://127.0.0.1:<port>/cp/api/
    QString caFile() const;      // the test CA certificate (PEM)
    QString databaseFile() const;
    QString folder() const;
    int port() const;

    // Runs "gameserver admin <args...> --db <database>"; returns the exit status 0 as true.
    bool admin(const QStringList &args, QString *output = nullptr);
    // Creates an agent with a password and balance; returns false on failure.
    bool addAgent(const QString &name, const QString &password, qint64 balance);

    static QString serverBinary(); // TERMINAL_GAMESERVER, set by the test registration

    // A draw interval within [lo, hi] whose next draw (draws fall on multiples of the
    // interval in Unix seconds) is between minAhead and maxAhead seconds from now; lo when
    // none is.
    static int intervalWithDrawAhead(int lo, int hi, int minAhead, int maxAhead);

private:
    bool launch(int port, QString *error);
    bool runAdmin(const QStringList &args, const QByteArray &input, QString *output);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_proc;
    Options m_options;
    int m_port = 0;
};
