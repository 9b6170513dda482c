#include "core/HttpTransport.h"
#include "core/HttpResponseReader.h"
#include "core/Log.h"
#include "core/StaticStrings.h"

#include <QCoreApplication>
#include <QHash>
#include <QSslCipher>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

namespace {
HttpTransport *g_override = nullptr;
HttpTransport *g_network = nullptr;

using Delivery = HttpResult::Delivery;

// Cheap key exchange first: X25519, then P-256, the two a server computes fastest; the
// slower NIST curves are not offered, so no server can make every call pay for them.
constexpr char kGroups[] = "X25519:P-256";

bool strongSuite(const QSslCipher &c)
{
    // TLS 1.3 suites are all authenticated encryption with forward secrecy already. On TLS
    // 1.2: ECDHE, signed by an RSA or EC certificate, with AES-GCM or ChaCha20-Poly1305 only
    // (no CBC, no static RSA key exchange, no PSK).
    if (c.protocol() == QSsl::TlsV1_3)
        return true;
    const bool ecdhe = c.keyExchangeMethod() == QLatin1String("ECDH")
        && (c.authenticationMethod() == QLatin1String("RSA") || c.authenticationMethod() == QLatin1String("ECDSA"));
    const bool aead = c.encryptionMethod().startsWith(QLatin1String("AESGCM"))
        || c.encryptionMethod().startsWith(QLatin1String("CHACHA20/POLY1305"));
    return ecdhe && aead;
}

QSslConfiguration tlsConfiguration()
{
    // Built once per CA file setting, not per request.
    static QString builtFor;
    static bool built = false;
    static QSslConfiguration cached;
    if (built && builtFor == StaticStrings::caFile)
        return cached;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    conf.setBackendConfigurationOption(QByteArrayLiteral("Groups"), QByteArray(kGroups));
    QList<QSslCipher> suites;
    for (const QSslCipher &c : conf.ciphers()) {
        if (strongSuite(c))
            suites.append(c);
    }
    conf.setCiphers(suites);
    // The session the server hands out is kept (see SessionCache), so that the next
    // connection to it resumes instead of paying for a full handshake.
    conf.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    if (!StaticStrings::caFile.isEmpty()) {
        // An extra CA replaces the lazily loaded system store, so the system CAs are
        // listed too (parsing them costs about a tenth of a second, once).
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(StaticStrings::caFile, QSsl::Pem);
        if (extra.isEmpty())
            qCWarning(lcNet) << "no certificate could be read from the CA file" << StaticStrings::caFile;
        conf.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    }
    cached = conf;
    builtFor = StaticStrings::caFile;
    built = true;
    return conf;
}

// The last session each server gave, by host and port, and the CA setting it was verified
// under: a session is offered only to the host and port that issued it, so it never stands
// in for checking another server's certificate, and a changed CA file drops them all. A
// server that no longer accepts it (restarted, a rotated key, a new certificate) makes a
// full handshake, with the certificate checked as on the first connection.
class SessionCache
{
public:
    static QByteArray find(const QString &key)
    {
        forgetIfCaChanged();
        return sessions().value(key);
    }
    static void keep(const QString &key, const QByteArray &session)
    {
        forgetIfCaChanged();
        if (session.isEmpty())
            return;
        QHash<QString, QByteArray> &all = sessions();
        // A terminal talks to a server or two; the bound only keeps a misconfigured one
        // from growing without end.
        if (all.size() >= kMaxHosts && !all.contains(key))
            all.clear();
        all.insert(key, session);
    }
    static void forget(const QString &key) { sessions().remove(key); }

private:
    static constexpr int kMaxHosts = 16;
    static QHash<QString, QByteArray> &sessions()
    {
        static QHash<QString, QByteArray> s;
        return s;
    }
    static void forgetIfCaChanged()
    {
        static QString caFile;
        if (caFile != StaticStrings::caFile) {
            sessions().clear();
            caFile = StaticStrings::caFile;
        }
    }
};

// Read in pieces of this size; every piece goes through the size cap at once.
constexpr qint64 kReadPiece = 64 * 1024;

class SocketPending : public PendingRequest
{
public:
    SocketPending(const QUrl &url, QObject *owner)
        : PendingRequest(owner), m_socket(new QSslSocket(this)), m_reader(HttpTransport::kMaxAnswerBytes)
    {
        if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
            // Reported from the event loop, as every other outcome is.
            QTimer::singleShot(0, this, [this] { end(HttpResult::failure(Delivery::NotSent, QStringLiteral("not an HTTPS URL"))); });
            return;
        }
        m_request = requestHead(url);
        connect(m_socket, &QSslSocket::connected, this, [this] {
            // The request follows the handshake's last message at once: without this,
            // Nagle's rule holds it until the server's delayed acknowledgement (40 ms).
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        });
        connect(m_socket, &QSslSocket::encrypted, this, [this] {
            keepSession();
            send();
        });
        // TLS 1.3 hands its tickets over after the handshake, with or before the answer.
        connect(m_socket, &QSslSocket::newSessionTicketReceived, this, &SocketPending::keepSession);
        connect(m_socket, &QSslSocket::readyRead, this, &SocketPending::read);
        connect(m_socket, &QSslSocket::disconnected, this, &SocketPending::closed);
        connect(m_socket, &QSslSocket::errorOccurred, this, &SocketPending::socketError);
        connect(m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
            // Never ignored: the handshake fails after this, and the log says why.
            QStringList texts;
            for (const QSslError &e : errors)
                texts << e.errorString();
            m_tlsErrors = texts.join(QStringLiteral("; "));
        });
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            end(HttpResult::failure(m_sent ? Delivery::Unknown : Delivery::NotSent,
                                    QStringLiteral("time-out: no complete answer within %1 ms").arg(StaticStrings::timeoutMs)));
        });
        if (StaticStrings::timeoutMs > 0)
            m_deadline.start(StaticStrings::timeoutMs);
        QSslConfiguration conf = tlsConfiguration();
        m_sessionKey = url.host(QUrl::FullyEncoded) + QLatin1Char(':') + QString::number(url.port(443));
        const QByteArray session = SessionCache::find(m_sessionKey);
        if (!session.isEmpty())
            conf.setSessionTicket(session);
        m_socket->setSslConfiguration(conf);
        m_socket->setPeerVerifyName(url.host());
        m_socket->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    }

    ~SocketPending() override { drop(); }

private:
    static QByteArray requestHead(const QUrl &url)
    {
        QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (target.isEmpty() || target.at(0) != '/')
            target.prepend('/');
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':'))
            host = '[' + host + ']';
        if (url.port() != -1 && url.port() != 443)
            host += ':' + QByteArray::number(url.port());
        // One request per connection: nothing is left open for a later request to be
        // written into and lost.
        return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    }

    void keepSession()
    {
        if (m_socket->isEncrypted())
            SessionCache::keep(m_sessionKey, m_socket->sslConfiguration().sessionTicket());
    }

    void send()
    {
        if (m_done || m_sent)
            return;
        // From here on the server may have the request: whatever happens next, the outcome
        // is unknown unless a whole answer comes back.
        m_sent = true;
        m_socket->write(m_request);
    }

    void read()
    {
        while (!m_done && m_socket->bytesAvailable() > 0) {
            const QByteArray bytes = m_socket->read(kReadPiece);
            if (bytes.isEmpty())
                break;
            if (m_reader.feed(bytes) != HttpResponseReader::State::Reading) {
                answerRead();
                return;
            }
        }
    }

    void closed()
    {
        if (m_done)
            return;
        read();
        if (m_done)
            return;
        if (!m_sent) {
            end(HttpResult::failure(Delivery::NotSent, QStringLiteral("connection closed before the request was sent")));
            return;
        }
        m_reader.finish();
        answerRead();
    }

    void socketError(QAbstractSocket::SocketError error)
    {
        if (m_done)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError) {
            closed();
            return;
        }
        QString text = m_socket->errorString();
        if (!m_tlsErrors.isEmpty())
            text += QStringLiteral(" (") + m_tlsErrors + QLatin1Char(')');
        if (!m_sent) {
            // A handshake that failed starts the next one afresh.
            SessionCache::forget(m_sessionKey);
            end(HttpResult::failure(Delivery::NotSent, text));
            return;
        }
        read(); // a whole answer may be waiting before the error
        if (!m_done)
            end(HttpResult::failure(Delivery::Unknown, text));
    }

    void answerRead()
    {
        if (m_reader.state() == HttpResponseReader::State::Failed) {
            end(HttpResult::failure(Delivery::Unknown, m_reader.error(), m_reader.status()));
            return;
        }
        HttpResult r;
        r.status = m_reader.status();
        r.body = m_reader.body();
        if (r.status >= 500) {
            // A server error or a gateway's may come after the work was done.
            r = HttpResult::failure(Delivery::Unknown, QStringLiteral("HTTP status %1").arg(r.status), r.status);
        } else if (r.status >= 300) {
            r = HttpResult::failure(Delivery::Declined, QStringLiteral("HTTP status %1").arg(r.status), r.status);
        }
        end(r);
    }

    void drop()
    {
        m_deadline.stop();
        m_socket->disconnect(this);
        m_socket->abort();
    }

    // The one way out: finished() once, as the last thing this object does.
    void end(const HttpResult &r)
    {
        if (m_done)
            return;
        m_done = true;
        drop();
        emit finished(r);
    }

    QSslSocket *m_socket;
    QTimer m_deadline;
    HttpResponseReader m_reader;
    QByteArray m_request;
    QString m_tlsErrors;
    QString m_sessionKey;
    bool m_sent = false;
    bool m_done = false;
};
} // namespace

HttpTransport *HttpTransport::instance()
{
    if (g_override)
        return g_override;
    // Made on first use and gone before the application object, so that no socket
    // outlives the event loop it belongs to.
    if (!g_network) {
        g_network = new NetworkTransport;
        // Post routines run first thing in the application's destructor, while the TLS
        // backend is still loaded for the sockets that close.
        if (QCoreApplication::instance())
            qAddPostRoutine([] { delete g_network; g_network = nullptr; });
    }
    return g_network;
}

void HttpTransport::setInstance(HttpTransport *t) { g_override = t; }

PendingRequest *NetworkTransport::get(const QUrl &url, QObject *owner)
{
    return new SocketPending(url, owner);
}
