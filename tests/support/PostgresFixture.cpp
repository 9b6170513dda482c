/*
 * Drives a throwaway PostgreSQL server through a script, one child process per command. start()
 * makes the temporary folder that the later commands name, then reads the password file and URL
 * prefix from the script's output; a non-empty prefix is what marks the server as running. stop()
 * does nothing without a folder, so start() and the destructor call it unconditionally.
 */
#include "PostgresFixture.h"

#include <QFile>
#include <QProcess>

PostgresFixture::PostgresFixture() = default;

PostgresFixture::~PostgresFixture() { stop(); }

QString PostgresFixture::script()
{
    const QString source = qEnvironmentVariable("TERMINAL_SOURCE_DIR");
    return source.isEmpty() ? QString() : source + QStringLiteral("/scripts/pg-sandbox");
}

bool PostgresFixture::sandbox(const QStringList &args, QString *output, QString *error) const
{
    QProcess p;
    p.start(script(), args);
    if (!p.waitForStarted(10000)) {
        *error = QStringLiteral("cannot run %1: %2").arg(script(), p.errorString());
        return false;
    }
    // Blocks for up to 120 s; a timeout, a crash and a non-zero exit code all count as failure.
    const bool finished = p.waitForFinished(120000);
    *output = QString::fromUtf8(p.readAllStandardOutput());
    if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError()).trimmed();
        if (error->isEmpty())
            *error = QStringLiteral("pg-sandbox %1 failed").arg(args.value(0));
        return false;
    }
    return true;
}

bool PostgresFixture::start(QString *why)
{
    stop();
    if (script().isEmpty()) {
        *why = QStringLiteral("TERMINAL_SOURCE_DIR is not set: scripts/pg-sandbox cannot be found");
        return false;
    }
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        *why = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    QString out;
    if (!sandbox({QStringLiteral("start"), m_dir->path()}, &out, why)) {
        m_dir.reset();
        return false;
    }
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        // The offsets 11 and 14 are the lengths of the two keys with their equals signs.
        if (line.startsWith(QLatin1String("PGPASSFILE=")))
            qputenv("PGPASSFILE", line.mid(11).toLocal8Bit());
        else if (line.startsWith(QLatin1String("PGSANDBOX_URL=")))
            m_urlPrefix = line.mid(14);
    }
    if (m_urlPrefix.isEmpty()) {
        *why = QStringLiteral("pg-sandbox printed no URL: ") + out;
        // The script reported success, so a server may be up and has to be stopped before the
        // folder goes.
        stop();
        return false;
    }
    return true;
}

void PostgresFixture::stop()
{
    if (!m_dir)
        return;
    QString out, error;
    // Runs before the folder is deleted, since the script is given its path; the result is
    // ignored.
    sandbox({QStringLiteral("stop"), m_dir->path()}, &out, &error);
    m_dir.reset();
    m_urlPrefix.clear();
}

QString PostgresFixture::createDatabase(QString *error, const QString &name)
{
    if (!isRunning()) {
        *error = QStringLiteral("the PostgreSQL fixture is not running");
        return QString();
    }
    // stop() does not reset the counter: after db1 and db2, the next unnamed database is db3 even
    // on a new server.
    const QString db = name.isEmpty() ? QStringLiteral("db%1").arg(++m_databases) : name;
    QString out;
    if (!sandbox({QStringLiteral("createdb"), m_dir->path(), db}, &out, error))
        return QString();
    return out.trimmed();
}

QStringList PostgresFixture::restartCommand(bool immediate) const
{
    return {script(), QStringLiteral("restart"), folder(), immediate ? QStringLiteral("immediate") : QStringLiteral("fast")};
}

bool PostgresFixture::restart(bool immediate, QString *error)
{
    QString out;
    // The first element is the script's path, which sandbox() supplies itself.
    return sandbox(restartCommand(immediate).mid(1), &out, error);
}

QString PostgresFixture::logTail() const
{
    QFile f(folder() + QStringLiteral("/postgres.log"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll().right(3000));
}
