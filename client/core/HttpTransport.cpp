#include "core/HttpTransport.h"
#include "core/HttpResponseReader.h"
#include "core/Log.h"
#include "core/StaticStrings.h"

#include <QCoreApplication>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

namespace {
HttpTransport *g_override = nullptr;
HttpTransport *g_network = nullptr;

using Delivery = HttpResult::Delivery;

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
        connect(m_socket, &QSslSocket::encrypted, this, &SocketPending::send);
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
            m_timedOut = true;
            end(HttpResult::failure(m_sent ? Delivery::Unknown : Delivery::NotSent,
                                    QStringLiteral("time-out: no complete answer within %1 ms").arg(StaticStrings::timeoutMs)));
        });
        if (StaticStrings::timeoutMs > 0)
            m_deadline.start(StaticStrings::timeoutMs);
        QSslConfiguration conf = tlsConfiguration();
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
        m_socketError = error;
        if (error == QAbstractSocket::RemoteHostClosedError) {
            closed();
            return;
        }
        QString text = m_socket->errorString();
        if (!m_tlsErrors.isEmpty())
            text += QStringLiteral(" (") + m_tlsErrors + QLatin1Char(')');
        if (!m_sent) {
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

    QSslSocket *m_socket;
    QTimer m_deadline;
    HttpResponseReader m_reader;
    QByteArray m_request;
    QString m_tlsErrors;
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

PendingRequest *NetworkTransport::get(const QUrl &url, QObject *owner)
{
    return new SocketPending(url, owner);
}
