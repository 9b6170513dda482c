/*
 * Runs the openssl command as a child process and finds out from its output when, and on which
 * port, it listens. start() has the certificates made, launches the server and reads its output
 * line by line until an ACCEPT line gives the port. A port other than 0 is what ends that wait, so
 * stop(), which kills the child and sets the port back to 0, has to come first in each start.
 */
#include "TlsPeer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>

bool TlsPeer::start(QString *error, quint16 port, const QString &certDir, const QStringList &extra)
{
    stop();
    m_certDir = certDir;
    if (m_certDir.isEmpty()) {
        m_dir = std::make_unique<QTemporaryDir>();
        m_certDir = m_dir->path();
    }
    QProcess certs;
    certs.start(qEnvironmentVariable("TERMINAL_SOURCE_DIR") + QStringLiteral("/scripts/make-certs"), {m_certDir});
    // waitForFinished() is also false when the script cannot be started at all or runs longer than
    // 60 seconds.
    if (!certs.waitForFinished(60000) || certs.exitCode() != 0) {
        *error = QStringLiteral("make-certs failed: ") + QString::fromUtf8(certs.readAllStandardError());
        return false;
    }
    const QDir dir(m_certDir);
    m_proc = std::make_unique<QProcess>();
    m_proc->setProcessChannelMode(QProcess::MergedChannels);
    m_proc->start(QStringLiteral("openssl"),
                  QStringList{QStringLiteral("s_server"), QStringLiteral("-www"),
                   QStringLiteral("-accept"), QStringLiteral("127.0.0.1:%1").arg(port),
                   QStringLiteral("-cert"), dir.filePath(QStringLiteral("server.pem")),
                   QStringLiteral("-key"), dir.filePath(QStringLiteral("server.key"))}
                      + extra);
    static const QRegularExpression accept(QStringLiteral("^ACCEPT 127\\.0\\.0\\.1:(\\d+)"));
    QDeadlineTimer deadline(15000);
    QByteArray seen;
    while (m_port == 0) {
        if (m_proc->canReadLine()) {
            const QByteArray line = m_proc->readLine();
            seen += line;
            const QRegularExpressionMatch m = accept.match(QString::fromUtf8(line));
            if (m.hasMatch())
                m_port = quint16(m.captured(1).toUInt());
            else if (port != 0 && line.startsWith("ACCEPT")) // it names the port only when it chose it
                m_port = port;
            continue;
        }
        // This is checked only when no whole line is buffered, so the last lines of a process that
        // has already ended are still read first.
        if (m_proc->state() == QProcess::NotRunning || deadline.hasExpired()) {
            *error = QStringLiteral("openssl s_server did not start: ") + QString::fromUtf8(seen + m_proc->readAll());
            stop();
            return false;
        }
        // Waiting in steps of 100 ms brings the loop back to the deadline even when the server
        // prints nothing.
        m_proc->waitForReadyRead(100);
    }
    return true;
}

void TlsPeer::stop()
{
    if (m_proc && m_proc->state() != QProcess::NotRunning) {
        m_proc->kill();
        m_proc->waitForFinished(5000);
    }
    m_proc.reset();
    m_port = 0;
}

QString TlsPeer::caFile() const { return QDir(m_certDir).filePath(QStringLiteral("ca.pem")); }
