#include "HttpFront.h"
#include "Api.h"
#include "metrics/Metrics.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

Q_LOGGING_CATEGORY(lcFront, "gameserver.front")

// Hands each accepted descriptor to the front as it comes; nothing waits in Qt's queue
// of pending connections, so its limit on them never comes into play.
class FrontListener : public QTcpServer
{
public:
    explicit FrontListener(std::function<void(qintptr)> onIncoming) : m_onIncoming(std::move(onIncoming)) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_onIncoming(descriptor); }

private:
    std::function<void(qintptr)> m_onIncoming;
};

namespace {
// Printable ASCII stays, everything else (line breaks above all) becomes \xNN, so no
// value can start a line of its own or hide in the log.
QByteArray escaped(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    static const char hex[] = "0123456789abcdef";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += char(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

QByteArray orDash(const QByteArray &s) { return s.isEmpty() ? QByteArray("-") : s; }
} // namespace

HttpFront::HttpFront(Api &api, Store &store, const QSslConfiguration &tls, const Settings &settings, QObject *parent)
    : QObject(parent), m_api(api), m_store(store), m_tls(tls), m_settings(settings),
      m_listener(std::make_unique<FrontListener>([this](qintptr d) { accept(d); }))
{
    // Out of descriptors or memory, Qt stops taking connections and says so once: take
    // them again shortly, or the server would stay deaf after the moment has passed.
    connect(m_listener.get(), &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError e) {
        qCWarning(lcFront) << "accepting a connection failed:" << e;
        QTimer::singleShot(100, this, [this] {
            if (!m_paused)
                m_listener->resumeAccepting();
        });
    });
}

HttpFront::~HttpFront()
{
    for (HttpConnection *c : std::as_const(m_open))
        c->disconnect(this);
}

quint16 HttpFront::listen(const QHostAddress &address, quint16 port, bool reusePort)
{
    if (!reusePort)
        return m_listener->listen(address, port) ? m_listener->serverPort() : 0;
    // QTcpServer cannot set SO_REUSEPORT before it binds: the socket is made here and
    // handed over listening.
    sockaddr_storage storage = {};
    socklen_t length = 0;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        memcpy(&a->sin6_addr, bytes.c, sizeof(bytes.c));
        length = sizeof(*a);
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(*a);
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return 0;
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0
        || ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on)) != 0
        || ::bind(fd, reinterpret_cast<sockaddr *>(&storage), length) != 0 || ::listen(fd, SOMAXCONN) != 0
        || !m_listener->setSocketDescriptor(fd)) {
        ::close(fd);
        return 0;
    }
    return m_listener->serverPort();
}

bool HttpFront::makeRoom()
{
    HttpConnection *idle = nullptr;
    HttpConnection *halfOpen = nullptr;
    for (HttpConnection *c : std::as_const(m_open)) {
        switch (c->state()) {
        case HttpConnection::State::Idle:
            if (!idle || c->stateSince() < idle->stateSince())
                idle = c;
            break;
        case HttpConnection::State::Handshake:
        case HttpConnection::State::Reading:
            if (!halfOpen || c->stateSince() < halfOpen->stateSince())
                halfOpen = c;
            break;
        default:
            break;
        }
    }
    HttpConnection *victim = idle ? idle : halfOpen;
    if (!victim)
        return false;
    Metrics::connectionDisplaced();
    victim->abort();
    return true;
}

void HttpFront::accept(qintptr descriptor)
{
    if (int(m_open.size()) >= m_settings.maxConnections && !makeRoom()) {
        // Every connection is waiting for its answers: newcomers wait in the listen queue
        // until one closes, and this one is turned away.
        ::close(int(descriptor));
        Metrics::connectionRefused();
        m_listener->pauseAccepting();
        m_paused = true;
        return;
    }
    auto *c = new HttpConnection(descriptor, m_tls, m_settings.limits, this);
    if (!c->isOpen()) {
        ::close(int(descriptor));
        delete c;
        return;
    }
    m_open.insert(c);
    Metrics::connectionOpened();
    m_peak = std::max(m_peak, m_open.size());
    connect(c, &HttpConnection::request, this,
            [this, c](quint64 seq, const HttpRequest &r) { onRequest(c, seq, r); });
    connect(c, &HttpConnection::closed, this, [this, c] { onClosed(c); });
}

void HttpFront::onClosed(HttpConnection *c)
{
    m_open.remove(c);
    Metrics::connectionClosed();
    c->deleteLater();
    // After a crowd of connections has gone, the memory they held goes back to the
    // system; the allocator would otherwise keep it for good.
    if (m_peak >= kTrimPeak && m_open.size() <= m_peak / 4) {
        m_peak = m_open.size();
#ifdef __GLIBC__
        QTimer::singleShot(0, this, [] { malloc_trim(0); });
#endif
    }
    if (m_paused && int(m_open.size()) < m_settings.maxConnections) {
        m_paused = false;
        m_listener->resumeAccepting();
    }
}

void HttpFront::onRequest(HttpConnection *c, quint64 seq, const HttpRequest &request)
{
    QElapsedTimer timer;
    timer.start();
    const QString peer = c->peer();
    // A login's answer may come after the connection has gone: it is logged all the same.
    const QPointer<HttpConnection> connection(c);
    auto send = [this, connection, seq, request, peer, timer](const ApiReply &reply) {
        Metrics::answered(request.path, request.query, reply.status, reply.body, timer.nsecsElapsed());
        if (connection)
            connection->answer(seq, reply.status, QJsonDocument(reply.body).toJson(QJsonDocument::Compact));
        logLine(peer, request, reply, timer.nsecsElapsed());
    };
    // An answer given from writes that are not on disk yet goes out once they are: a
    // purchase is answered only when its ticket is committed, though many share a commit.
    auto deliver = [this, send](const ApiReply &reply) {
        m_store.whenDurable([send, reply](bool committed) {
            if (committed) {
                send(reply);
                return;
            }
            ApiReply busy;
            busy.status = 503;
            busy.body.insert(QStringLiteral("message"), QStringLiteral("server busy, try again"));
            send(busy);
        });
    };
    if (request.refusal) {
        ApiReply reply;
        reply.status = request.refusal;
        reply.body.insert(QStringLiteral("message"), QString::fromLatin1(request.refusalText));
        send(reply);
        return;
    }
    m_api.handle(request.method, QUrl::fromPercentEncoding(request.path), request.query, peer, std::move(deliver));
}

void HttpFront::logLine(const QString &peer, const HttpRequest &request, const ApiReply &reply, qint64 nsecs)
{
    if (!m_settings.log)
        return;
    QByteArray line = escaped(peer.toLatin1());
    line += ' ';
    line += escaped(orDash(request.method));
    line += ' ';
    line += escaped(orDash(request.path));
    if (!request.query.isEmpty()) {
        line += '?';
        line += escaped(Query::masked(request.query.left(512)));
    }
    line += " -> ";
    line += QByteArray::number(reply.status);
    line += ' ';
    line += escaped(reply.body.value(QStringLiteral("message")).toString().toUtf8());
    line += ' ';
    line += QByteArray::number(nsecs / 1000);
    line += " us\n";
    fwrite(line.constData(), 1, size_t(line.size()), stderr);
}
