#include "core/HttpTransport.h"
#include "core/HttpResponseReader.h"
#include "core/Log.h"
#include "core/StaticStrings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QPointer>
#include <QUrlQuery>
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

// The calls that change nothing on the server: the only ones that may go over a kept-alive
// connection, and be sent once more on a fresh one when that connection closed before any
// byte of the answer. Purchases, cancellations, logins and password changes are not here.
bool changesNothing(const QUrl &url)
{
    static const QStringList reads = {QStringLiteral("gameid"),         QStringLiteral("getresult"),
                                      QStringLiteral("getallresult"),   QStringLiteral("getbalance"),
                                      QStringLiteral("lastwon"),        QStringLiteral("getusertickets"),
                                      QStringLiteral("getreport"),      QStringLiteral("version")};
    const QUrlQuery query(url);
    const QString method = query.queryItemValue(QStringLiteral("method"));
    // A repeated method would leave the server to pick one.
    return query.allQueryItemValues(QStringLiteral("method")).size() == 1 && reads.contains(method);
}

QString hostKey(const QUrl &url) { return url.host(QUrl::FullyEncoded) + QLatin1Char(':') + QString::number(url.port(443)); }
} // namespace

// Connections that answered a read and were left open, by host and port, for the next read.
// One that the server closes, that sends anything unasked, or that has idled for
// kIdleMs (the server closes idle ones itself, 30 s by default) is dropped.
class ReadPool : public QObject
{
public:
    static constexpr int kIdleMs = 20000;
    static constexpr int kPerHost = 4;

    QSslSocket *take(const QString &key)
    {
        forgetIfCaChanged();
        QList<Idle> &list = m_idle[key];
        while (!list.isEmpty()) {
            Idle i = list.takeLast();
            QSslSocket *s = i.socket;
            s->disconnect(this);
            if (s->state() == QAbstractSocket::ConnectedState && s->isEncrypted() && s->bytesAvailable() == 0
                && !i.since.hasExpired())
                return s;
            s->abort();
            s->deleteLater();
        }
        return nullptr;
    }

    void give(const QString &key, QSslSocket *s)
    {
        forgetIfCaChanged();
        QList<Idle> &list = m_idle[key];
        if (list.size() >= kPerHost) {
            s->abort();
            s->deleteLater();
            return;
        }
        s->setParent(this);
        list.append({s, QDeadlineTimer(kIdleMs)});
        auto gone = [this, key, s] { forget(key, s); };
        connect(s, &QSslSocket::disconnected, this, gone);
        connect(s, &QSslSocket::errorOccurred, this, gone);
        connect(s, &QSslSocket::readyRead, this, gone);
        QTimer::singleShot(kIdleMs, s, [this, key, s] { forget(key, s); });
    }

private:
    struct Idle
    {
        QSslSocket *socket;
        QDeadlineTimer since;
    };
    void forget(const QString &key, QSslSocket *s)
    {
        QList<Idle> &list = m_idle[key];
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i].socket == s) {
                list.removeAt(i);
                s->disconnect(this);
                s->abort();
                s->deleteLater();
                return;
            }
        }
    }
    // A connection was verified under the CA setting of its day: with another one, none of
    // them is taken again.
    void forgetIfCaChanged()
    {
        if (m_caFile == StaticStrings::caFile)
            return;
        m_caFile = StaticStrings::caFile;
        for (QList<Idle> &list : m_idle) {
            for (const Idle &i : list) {
                i.socket->disconnect(this);
                i.socket->abort();
                i.socket->deleteLater();
            }
        }
        m_idle.clear();
    }
    QHash<QString, QList<Idle>> m_idle;
    QString m_caFile = StaticStrings::caFile;
};

namespace {
class SocketPending : public PendingRequest
{
public:
    SocketPending(const QUrl &url, QObject *owner, ReadPool *pool)
        : PendingRequest(owner), m_reader(HttpTransport::kMaxAnswerBytes), m_url(url)
    {
        if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
            // Reported from the event loop, as every other outcome is.
            QTimer::singleShot(0, this, [this] { end(HttpResult::failure(Delivery::NotSent, QStringLiteral("not an HTTPS URL"))); });
            return;
        }
        m_key = hostKey(url);
        m_read = changesNothing(url);
        if (m_read)
            m_pool = pool;
        m_request = requestHead(url, m_read);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            end(HttpResult::failure(m_sent ? Delivery::Unknown : Delivery::NotSent,
                                    QStringLiteral("time-out: no complete answer within %1 ms").arg(StaticStrings::timeoutMs)));
        });
        if (StaticStrings::timeoutMs > 0)
            m_deadline.start(StaticStrings::timeoutMs);
        if (QSslSocket *kept = m_pool ? m_pool->take(m_key) : nullptr) {
            adopt(kept);
            m_reused = true;
            // Written from the event loop, so that every outcome comes after get() returns.
            QTimer::singleShot(0, this, [this] { send(); });
            return;
        }
        connectFresh();
    }

    ~SocketPending() override { drop(); }

private:
    static QByteArray requestHead(const QUrl &url, bool keepAlive)
    {
        QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (target.isEmpty() || target.at(0) != '/')
            target.prepend('/');
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':'))
            host = '[' + host + ']';
        if (url.port() != -1 && url.port() != 443)
            host += ':' + QByteArray::number(url.port());
        // A call that changes something has a connection of its own: nothing is left open
        // for a later request to be written into and lost. A read may leave it open.
        return "GET " + target + " HTTP/1.1\r\nHost: " + host + (keepAlive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n");
    }

    void connectFresh()
    {
        auto *socket = new QSslSocket(this);
        adopt(socket);
        connect(socket, &QSslSocket::connected, this, [this] {
            // The request follows the handshake's last message at once: without this,
            // Nagle's rule holds it until the server's delayed acknowledgement (40 ms).
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        });
        connect(socket, &QSslSocket::encrypted, this, [this] {
            keepSession();
            send();
        });
        connect(socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
            // Never ignored: the handshake fails after this, and the log says why.
            QStringList texts;
            for (const QSslError &e : errors)
                texts << e.errorString();
            m_tlsErrors = texts.join(QStringLiteral("; "));
        });
        QSslConfiguration conf = tlsConfiguration();
        const QByteArray session = SessionCache::find(m_key);
        if (!session.isEmpty())
            conf.setSessionTicket(session);
        socket->setSslConfiguration(conf);
        socket->setPeerVerifyName(m_url.host());
        socket->connectToHostEncrypted(m_url.host(), quint16(m_url.port(443)));
    }

    void adopt(QSslSocket *socket)
    {
        socket->setParent(this);
        m_socket = socket;
        // TLS 1.3 hands its tickets over after the handshake, with or before the answer.
        connect(socket, &QSslSocket::newSessionTicketReceived, this, &SocketPending::keepSession);
        connect(socket, &QSslSocket::readyRead, this, &SocketPending::read);
        connect(socket, &QSslSocket::disconnected, this, &SocketPending::closed);
        connect(socket, &QSslSocket::errorOccurred, this, &SocketPending::socketError);
    }

    void keepSession()
    {
        if (m_socket && m_socket->isEncrypted())
            SessionCache::keep(m_key, m_socket->sslConfiguration().sessionTicket());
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

    // A kept-alive connection that the server closed before any byte of the answer (it had
    // closed it, or did so as the request went out): a read goes once more, on a fresh
    // connection. Nothing else is ever sent again.
    bool resendFresh()
    {
        if (!m_reused || m_reader.started() || m_done)
            return false;
        m_reused = false;
        m_sent = false;
        m_socketError = QAbstractSocket::UnknownSocketError; // the fresh one's cause is its own
        QSslSocket *old = m_socket;
        old->disconnect(this);
        old->abort();
        old->deleteLater();
        m_socket = nullptr;
        connectFresh();
        return true;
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
        if (m_done || resendFresh())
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
        m_socketError = error;
        if (error == QAbstractSocket::RemoteHostClosedError) {
            closed();
            return;
        }
        QString text = m_socket->errorString();
        if (!m_tlsErrors.isEmpty())
            text += QStringLiteral(" (") + m_tlsErrors + QLatin1Char(')');
        if (!m_sent) {
            // A handshake that failed starts the next one afresh.
            SessionCache::forget(m_key);
            end(HttpResult::failure(Delivery::NotSent, text));
            return;
        }
        read(); // a whole answer may be waiting before the error
        if (!m_done && !resendFresh())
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
        // A read answered whole leaves its connection for the next read.
        if (m_pool && m_reader.reusable() && m_socket->state() == QAbstractSocket::ConnectedState
            && m_socket->bytesAvailable() == 0) {
            QSslSocket *s = m_socket;
            s->disconnect(this);
            m_socket = nullptr;
            m_pool->give(m_key, s);
        }
        end(r);
    }

    void drop()
    {
        m_deadline.stop();
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
        }
    }

    // What kept a usable answer from coming, from what this request went through.
    HttpResult::Cause causeOf(const HttpResult &r) const
    {
        using Cause = HttpResult::Cause;
        if (m_timedOut)
            return Cause::TimedOut;
        if (m_reader.state() == HttpResponseReader::State::Failed)
            return m_reader.tooLarge() ? Cause::TooLarge : Cause::Dropped;
        if (m_reader.state() == HttpResponseReader::State::Done && r.status >= 300)
            return Cause::HttpStatus;
        if (!m_tlsErrors.isEmpty())
            return Cause::Certificate;
        switch (m_socketError) {
        case QAbstractSocket::ConnectionRefusedError: return Cause::Refused;
        case QAbstractSocket::HostNotFoundError: return Cause::HostNotFound;
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError: return Cause::Tls;
        case QAbstractSocket::RemoteHostClosedError: return Cause::Dropped;
        default: break;
        }
        if (m_sent || m_socketError != QAbstractSocket::UnknownSocketError)
            return Cause::Dropped;
        return Cause::Unspecified;
    }

    // The one way out: finished() once, as the last thing this object does.
    void end(const HttpResult &r)
    {
        if (m_done)
            return;
        m_done = true;
        HttpResult out = r;
        if (out.transferFailed)
            out.cause = causeOf(out);
        drop();
        emit finished(out);
    }

    QSslSocket *m_socket = nullptr;
    QPointer<ReadPool> m_pool; // set for reads only
    QTimer m_deadline;
    HttpResponseReader m_reader;
    QUrl m_url;
    QByteArray m_request;
    QString m_tlsErrors;
    QString m_key;
    bool m_read = false;
    bool m_reused = false; // on a kept-alive connection
    QAbstractSocket::SocketError m_socketError = QAbstractSocket::UnknownSocketError;
    bool m_timedOut = false;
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

NetworkTransport::NetworkTransport() : m_pool(std::make_unique<ReadPool>()) {}

NetworkTransport::~NetworkTransport() = default;

PendingRequest *NetworkTransport::get(const QUrl &url, QObject *owner)
{
    return new SocketPending(url, owner, m_pool.get());
}
