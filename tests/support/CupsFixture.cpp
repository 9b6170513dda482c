#include "CupsFixture.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

CupsFixture::CupsFixture() = default;

CupsFixture::~CupsFixture()
{
    stop();
}

QString CupsFixture::script()
{
    const QString src = qEnvironmentVariable("TERMINAL_SOURCE_DIR");
    return src.isEmpty() ? QString() : src + QStringLiteral("/scripts/cups-sandbox");
}

CupsFixture::Start CupsFixture::start(QString *message)
{
    auto say = [message](const QString &m) { if (message) *message = m; };
    if (m_running)
        return Start::Started;
    const QString sandbox = script();
    if (sandbox.isEmpty() || !QFileInfo(sandbox).isExecutable()) {
        say(QStringLiteral("scripts/cups-sandbox not found (TERMINAL_SOURCE_DIR unset?)"));
        return Start::Unavailable;
    }
    // Not under /tmp's private per-test folders: filters running as lp must reach it.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/cups-sandbox-XXXXXX"));
    if (!m_dir->isValid()) {
        say(QStringLiteral("no temporary folder"));
        return Start::Failed;
    }
    QProcess p;
    p.start(QStringLiteral("bash"), {sandbox, QStringLiteral("start"), m_dir->path()});
    if (!p.waitForFinished(60000)) {
        p.kill();
        say(QStringLiteral("cups-sandbox did not finish"));
        return Start::Failed;
    }
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    // Exit code 77 is the script's way to say it cannot run here, which lets a test skip; other
    // non-zero codes are real failures.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        say(err);
        return p.exitCode() == 77 ? Start::Unavailable : Start::Failed;
    }
    m_running = true;
    // qgetenv() gives an empty value both for an unset variable and for an empty one, so the flag
    // is what lets stop() choose between restoring and unsetting.
    m_hadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
    m_oldServer = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", server().toLocal8Bit());
    return Start::Started;
}

void CupsFixture::stop()
{
    if (!m_dir)
        return;
    // After a failed start() the folder exists but the variable was never changed, so only the
    // folder is removed.
    if (m_running) {
        QProcess p;
        p.start(QStringLiteral("bash"), {script(), QStringLiteral("stop"), m_dir->path()});
        p.waitForFinished(30000);
        if (m_hadServer)
            qputenv("CUPS_SERVER", m_oldServer);
        else
            qunsetenv("CUPS_SERVER");
        m_running = false;
    }
    m_dir.reset();
}

QString CupsFixture::folder() const { return m_dir ? m_dir->path() : QString(); }
QString CupsFixture::server() const { return folder() + QStringLiteral("/cups.sock"); }
QString CupsFixture::outputDir() const { return folder() + QStringLiteral("/out"); }

QStringList CupsFixture::printedFiles() const
{
    QStringList out;
    if (!m_dir)
        return out;
    // QDir::Time alone sorts newest first; reversed, the last entry is the newest, which
    // waitForPrintedFile() relies on.
    const QFileInfoList files = QDir(outputDir()).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo &f : files)
        out << f.absoluteFilePath();
    return out;
}

int CupsFixture::pendingJobs() const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), server());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("lpstat"), {QStringLiteral("-o")});
    // Unknown is -1 rather than 0, so waitForPrintedFile() keeps waiting instead of taking it for
    // an empty queue.
    if (!p.waitForFinished(10000))
        return -1;
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    // One line per job, with the final newline trimmed: two jobs leave one newline, so 1 + 1 = 2.
    return out.isEmpty() ? 0 : int(out.count(QLatin1Char('\n')) + 1);
}

bool CupsFixture::command(const QString &program, const QStringList &args, QString *output) const
{
    const QString path = QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    if (path.isEmpty()) {
        if (output)
            *output = program + QStringLiteral(" not found");
        return false;
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), server());
    p.setProcessEnvironment(env);
    p.start(path, args);
    const bool finished = p.waitForFinished(30000);
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString CupsFixture::waitForPrintedFile(int timeoutMs, int count) const
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        const QStringList files = printedFiles();
        // A file can appear while its job is still writing it, so the queue must be empty too.
        // lpstat is not run until enough files exist.
        if (files.size() >= count && pendingJobs() == 0)
            return files.last();
        QThread::msleep(50);
    }
    return {};
}
