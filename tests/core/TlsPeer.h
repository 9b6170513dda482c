#pragma once
// A real TLS server from the machine's own openssl command (s_server -www) on a loopback
// port: every connection gets a page that tells, from the server's side, what the client
// offered (its groups and suites) and whether the session was new or resumed. Certificates
// come from scripts/make-certs; each TlsPeer has its own CA unless it is given a folder.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class TlsPeer
{
public:
    ~TlsPeer() { stop(); }
    // Starts on port (0: any free one) with the certificates in certDir, made there when
    // missing (empty: a folder of its own), and more s_server options.
    bool start(QString *error, quint16 port = 0, const QString &certDir = QString(), const QStringList &extra = {});
    void stop();
    quint16 port() const { return m_port; }
    QString caFile() const;
    QString certDir() const { return m_certDir; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_proc;
    QString m_certDir;
    quint16 m_port = 0;
};
