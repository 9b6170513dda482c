#pragma once
// A private PostgreSQL server for the tests that need one (scripts/pg-sandbox): its own
// cluster in a temporary folder, on a free loopback port, run as an unprivileged user when
// the tests run as root. Its password file is put in PGPASSFILE for this process and every
// process it starts, so no password is ever on a command line or in a URL.
//
// Where it cannot start here a test skips with the reason; under CI=true it fails instead
// (PG_SKIP_OR_FAIL), so CI never passes without having run them.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class PostgresFixture
{
public:
    PostgresFixture();
    ~PostgresFixture(); // stops the server

    bool start(QString *why);
    void stop();
    bool isRunning() const { return !m_urlPrefix.isEmpty(); }

    // A new empty database (named name, or db1, db2, ... when empty); its URL.
    QString createDatabase(QString *error, const QString &name = QString());
    // The command that restarts the server, to run while a test goes on (immediate: as
    // after a crash); restart() runs it and waits.
    QStringList restartCommand(bool immediate) const;
    bool restart(bool immediate, QString *error);
    QString folder() const { return m_dir ? m_dir->path() : QString(); }
    QString logTail() const;

    static QString script(); // scripts/pg-sandbox in the source tree

private:
    bool sandbox(const QStringList &args, QString *output, QString *error) const;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_urlPrefix;
    int m_databases = 0;
};

#define PG_SKIP_OR_FAIL(why)                                                                       \
    do {                                                                                           \
        if (qEnvironmentVariable("CI") == QLatin1String("true"))                                   \
            QFAIL(qPrintable(QStringLiteral("PostgreSQL is needed under CI: ") + (why)));          \
        QSKIP(qPrintable(QStringLiteral("no PostgreSQL here: ") + (why)));                         \
    } while (false)
