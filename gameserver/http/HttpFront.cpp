#include "HttpFront.h"
#include "api/Api.h"
#include "TlsContext.h"
#include "metrics/Metrics.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

Q_LOGGING_CATEGORY(lcFront, "gameserver.front")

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

constexpr int kAcceptBatch = 64;  // connections taken per wake-up; the rest on the next
constexpr int kMaxLeaving = 256;  // displaced connections whose threads have not closed them yet
constexpr qsizetype kTrimPeak = 256;
constexpr qsizetype kWorkerBatch = 16; // connections a thread takes before the next is woken
} // namespace

// Every open connection, and the order in which they are displaced when the server is full:
// one list per kind, oldest first, so choosing whom to close costs the same however many
// connections are open. Shared by the accepting thread and the connections' threads.
class HttpFront::Table
{
public:
    enum Rank { Idle, Silent, HalfOpen, Unranked }; // the order of displacement
    struct Entry
    {
        quint64 id = 0;
        int worker = 0;
        int rank = Unranked;
        bool leaving = false; // displaced: its thread closes it
        Entry *prev = nullptr;
        Entry *next = nullptr;
    };
    struct Admission
    {
        Entry *entry = nullptr; // null: every connection waits for its answers; no room
        quint64 displaced = 0;  // the connection to close for it, if any
        int displacedWorker = -1;
    };

    Table(int cap, int workers) : m_cap(cap), m_perWorker(size_t(workers), 0) {}
    ~Table()
    {
        for (Entry *e : std::as_const(m_all))
            delete e;
    }

    Admission admit()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Admission a;
        if (m_open - m_leaving >= m_cap) {
            Entry *victim = nullptr;
            for (int rank = Idle; rank < Unranked && !victim; ++rank)
                victim = m_lists[rank].head;
            if (!victim || m_leaving >= kMaxLeaving) {
                m_paused = true;
                return a;
            }
            unlink(victim);
            victim->leaving = true;
            ++m_leaving;
            a.displaced = victim->id;
            a.displacedWorker = victim->worker;
        }
        auto *e = new Entry;
        e->id = ++m_lastId;
        e->worker = pickWorker();
        ++m_perWorker[size_t(e->worker)];
        ++m_open;
        m_peak = std::max(m_peak, m_open);
        m_all.insert(e);
        push(e, Silent);
        a.entry = e;
        return a;
    }

    // A connection of this rank, at the end of its list: it changed state, or made progress.
    void rank(Entry *e, int rank)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (e->leaving)
            return;
        unlink(e);
        if (rank != Unranked)
            push(e, rank);
    }

    // Forgets a closed connection. True when accepting had stopped for want of room and can
    // go on; *trim when a crowd of connections has gone.
    bool remove(Entry *e, bool *trim)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        unlink(e);
        if (e->leaving)
            --m_leaving;
        --m_perWorker[size_t(e->worker)];
        --m_open;
        m_all.remove(e);
        delete e;
        *trim = false;
        if (m_peak >= kTrimPeak && m_open <= m_peak / 4) {
            m_peak = m_open;
            *trim = true;
        }
        if (m_paused && m_open - m_leaving < m_cap) {
            m_paused = false;
            return true;
        }
        return false;
    }

    int open() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_open);
    }

private:
    // The first thread with fewer than kWorkerBatch connections, else the least loaded: a
    // thread that is awake takes the next connection along with its own, at one wake-up,
    // while the rest sleep; spread evenly, every connection would wake a thread of its own.
    int pickWorker() const
    {
        for (size_t i = 0; i < m_perWorker.size(); ++i) {
            if (m_perWorker[i] < kWorkerBatch)
                return int(i);
        }
        return int(std::min_element(m_perWorker.begin(), m_perWorker.end()) - m_perWorker.begin());
    }

    struct List
    {
        Entry *head = nullptr;
        Entry *tail = nullptr;
    };

    void push(Entry *e, int rank)
    {
        List &l = m_lists[rank];
        e->rank = rank;
        e->prev = l.tail;
        e->next = nullptr;
        (l.tail ? l.tail->next : l.head) = e;
        l.tail = e;
    }

    void unlink(Entry *e)
    {
        if (e->rank == Unranked)
            return;
        List &l = m_lists[e->rank];
        (e->prev ? e->prev->next : l.head) = e->next;
        (e->next ? e->next->prev : l.tail) = e->prev;
        e->prev = e->next = nullptr;
        e->rank = Unranked;
    }

    mutable std::mutex m_mutex;
    const qsizetype m_cap;
    List m_lists[Unranked];
    std::vector<qsizetype> m_perWorker;
    QSet<Entry *> m_all;
    qsizetype m_open = 0;
    qsizetype m_leaving = 0;
    qsizetype m_peak = 0; // most connections open since memory was last given back
    quint64 m_lastId = 0;
    bool m_paused = false;
};

// One of the front's threads: the connections it was given, their TLS and their requests.
class HttpFront::Worker : public QObject
{
public:
    Worker(HttpFront &front) : m_front(front) {}
    ~Worker() override
    {
        for (HttpConnection *c : std::as_const(m_connections))
            c->disconnect(this);
        qDeleteAll(m_connections);
    }

    void adopt(int descriptor, Table::Entry *entry);
    void displace(quint64 id)
    {
        if (HttpConnection *c = m_connections.value(id))
            c->abort();
    }
    void answer(quint64 id, quint64 seq, int status, const QByteArray &body)
    {
        if (HttpConnection *c = m_connections.value(id))
            c->answer(seq, status, body);
    }

private:
    HttpFront &m_front;
    QHash<quint64, HttpConnection *> m_connections;
    std::unique_ptr<SocketPoll> m_poll; // made on the worker's thread, with its first connection
};

// The listening socket, on a thread of its own so that nothing else delays taking connections.
class HttpFront::Acceptor : public QObject
{
public:
    Acceptor(HttpFront &front, int descriptor) : m_front(front), m_fd(descriptor) {}
    ~Acceptor() override
    {
        m_notifier.reset();
        ::close(m_fd);
    }

    // On its thread, where its notifier must be made.
    void start()
    {
        m_notifier = std::make_unique<QSocketNotifier>(QSocketNotifier::Read);
        m_notifier->setSocket(m_fd);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &Acceptor::take);
        update();
    }

    // From any thread: there is room again.
    void resumeLater()
    {
        QMetaObject::invokeMethod(this, [this] {
            m_full = false;
            update();
            take();
        }, Qt::QueuedConnection);
    }
    // Takes no more connections (on its thread).
    void stop()
    {
        m_stopped = true;
        update();
    }

private:
    void update()
    {
        const bool on = !m_full && !m_backingOff && !m_stopped;
        if (m_notifier && m_notifier->isEnabled() != on)
            m_notifier->setEnabled(on);
    }

    void take()
    {
        for (int i = 0; i < kAcceptBatch && !m_full && !m_backingOff && !m_stopped; ++i) {
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return;
                // Out of descriptors or memory: take them again shortly, or the server would
                // stay deaf after the moment has passed.
                qCWarning(lcFront) << "accepting a connection failed:" << strerror(errno);
                m_backingOff = true;
                update();
                QTimer::singleShot(100, this, [this] {
                    m_backingOff = false;
                    update();
                });
                return;
            }
            const Table::Admission a = m_front.m_table->admit();
            if (!a.entry) {
                // Every connection is waiting for its answers: newcomers wait in the listen
                // queue until one closes, and this one is turned away.
                ::close(fd);
                Metrics::connectionRefused();
                m_full = true;
                update();
                return;
            }
            Metrics::connectionOpened();
            if (a.displacedWorker >= 0) {
                Metrics::connectionDisplaced();
                Worker *w = m_front.m_workers[size_t(a.displacedWorker)];
                QMetaObject::invokeMethod(w, [w, id = a.displaced] { w->displace(id); }, Qt::QueuedConnection);
            }
            Worker *w = m_front.m_workers[size_t(a.entry->worker)];
            QMetaObject::invokeMethod(w, [w, fd, e = a.entry] { w->adopt(fd, e); }, Qt::QueuedConnection);
        }
    }

    HttpFront &m_front;
    int m_fd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_full = false;
    bool m_backingOff = false;
    bool m_stopped = false;
};

void HttpFront::Worker::adopt(int descriptor, Table::Entry *entry)
{
    // Answers go out whole, in one write each: waiting for more to send only delays them.
    const int on = 1;
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    Table *table = m_front.m_table.get();
    if (!m_poll || (!m_poll->isValid() && m_connections.isEmpty()))
        m_poll = std::make_unique<SocketPoll>();
    if (!m_poll->isValid()) {
        // Out of descriptors: the connection cannot be watched, so it is closed at once.
        ::close(descriptor);
        Metrics::connectionClosed();
        bool trim = false;
        if (table->remove(entry, &trim))
            m_front.m_acceptor->resumeLater();
        return;
    }
    auto *c = new HttpConnection(descriptor, m_front.m_tls, *m_poll, m_front.m_settings.limits, this);
    const quint64 id = entry->id;
    m_connections.insert(id, c);
    c->setProgressHook([table, entry](HttpConnection::State s) {
        switch (s) {
        case HttpConnection::State::Silent:
            table->rank(entry, Table::Silent);
            break;
        case HttpConnection::State::Handshake:
        case HttpConnection::State::Reading:
            table->rank(entry, Table::HalfOpen);
            break;
        case HttpConnection::State::Idle:
            table->rank(entry, Table::Idle);
            break;
        case HttpConnection::State::Busy:
        case HttpConnection::State::Closed:
            table->rank(entry, Table::Unranked);
            break;
        }
    });
    HttpFront *front = &m_front;
    connect(c, &HttpConnection::request, this, [this, front, c, id](quint64 seq, const HttpRequest &r) {
        // The moment the request is complete: its commit deadline counts from here, so the
        // time it then waits for the store's thread is part of it.
        const qint64 readMs = front->m_steadyMs();
        const QString peer = c->peer();
        const HttpFront::Lane &lane = front->m_lanes[size_t(laneOf(peer, int(front->m_lanes.size())))];
        lane([front, worker = this, id, seq, r, peer, readMs](Api &api, Store &store) {
            front->onRequest(api, store, worker, id, seq, r, peer, readMs);
        });
    });
    connect(c, &HttpConnection::closed, this, [this, c, id, entry, table] {
        m_connections.remove(id);
        Metrics::connectionClosed();
        c->deleteLater();
        bool trim = false;
        if (table->remove(entry, &trim))
            m_front.m_acceptor->resumeLater();
#ifdef __GLIBC__
        // After a crowd of connections has gone, the memory they held goes back to the
        // system; the allocator would otherwise keep it for good.
        if (trim)
            QTimer::singleShot(0, this, [] { malloc_trim(0); });
#else
        Q_UNUSED(trim);
#endif
    });
    // The hello has usually come while the connection waited to be handed over: the
    // handshake starts now rather than one more wake-up later.
    c->takeWaiting();
}

HttpFront::HttpFront(Api &api, Store &store, TlsContext &tls, const Settings &settings, QObject *parent)
    : HttpFront({}, [&api] { return api.steadyMs(); }, tls, settings, parent)
{
    m_lanes.push_back([this, &api, &store](std::function<void(Api &, Store &)> fn) {
        QMetaObject::invokeMethod(this, [&api, &store, fn = std::move(fn)] { fn(api, store); }, Qt::QueuedConnection);
    });
}

HttpFront::HttpFront(std::vector<Lane> lanes, std::function<qint64()> steadyMs, TlsContext &tls,
                     const Settings &settings, QObject *parent)
    : QObject(parent), m_lanes(std::move(lanes)), m_steadyMs(std::move(steadyMs)), m_tls(tls), m_settings(settings)
{
    const int threads = settings.threads > 0 ? settings.threads : std::max(1, QThread::idealThreadCount() - 1);
    m_table = std::make_unique<Table>(std::max(1, settings.maxConnections), threads);
    for (int i = 0; i < threads; ++i) {
        auto thread = std::make_unique<QThread>();
        thread->setObjectName(QStringLiteral("front %1").arg(i));
        auto *worker = new Worker(*this);
        worker->moveToThread(thread.get());
        thread->start();
        m_workers.push_back(worker);
        m_threads.push_back(std::move(thread));
    }
}

HttpFront::~HttpFront()
{
    // Nothing new is taken, then the connections close, then the acceptor goes (a closing
    // connection may still tell it there is room); each object is deleted on its thread.
    auto end = [](QObject *object, QThread *thread) {
        QMetaObject::invokeMethod(object, [object] { delete object; }, Qt::BlockingQueuedConnection);
        thread->quit();
        thread->wait();
    };
    if (m_acceptor)
        QMetaObject::invokeMethod(m_acceptor, [a = m_acceptor] { a->stop(); }, Qt::BlockingQueuedConnection);
    for (size_t i = 0; i < m_workers.size(); ++i)
        end(m_workers[i], m_threads[i].get());
    if (m_acceptor)
        end(m_acceptor, m_threads.back().get());
}

int HttpFront::openConnections() const { return m_table->open(); }

int HttpFront::laneOf(const QString &peer, int count)
{
    if (count <= 1)
        return 0;
    // FNV-1a over the address as the connection gives it: the same address always lands on
    // the same lane, in every process and every run.
    quint32 h = 2166136261u;
    for (const QChar ch : peer) {
        h ^= ch.unicode();
        h *= 16777619u;
    }
    return int(h % quint32(count));
}

quint16 HttpFront::listen(const QHostAddress &address, quint16 port, bool reusePort)
{
    if (m_acceptor)
        return 0;
    // A write to a client that has gone must fail, not end the process.
    ::signal(SIGPIPE, SIG_IGN);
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
    // Both paths listen alike, with one queue: long enough for a burst of newcomers while the
    // accepting thread catches up (taking one costs microseconds), short enough that none
    // waits there long behind connections whose clients have gone.
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0
        || (reusePort && ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on)) != 0)
        || ::bind(fd, reinterpret_cast<sockaddr *>(&storage), length) != 0 || ::listen(fd, kListenQueue) != 0) {
        ::close(fd);
        return 0;
    }
    sockaddr_storage bound = {};
    socklen_t boundLength = sizeof(bound);
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &boundLength) != 0) {
        ::close(fd);
        return 0;
    }
    const quint16 listening = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port)
                                                          : ntohs(reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(QStringLiteral("accept"));
    m_acceptor = new Acceptor(*this, fd);
    m_acceptor->moveToThread(thread.get());
    thread->start();
    QMetaObject::invokeMethod(m_acceptor, [a = m_acceptor] { a->start(); }, Qt::QueuedConnection);
    m_threads.push_back(std::move(thread));
    return listening;
}

void HttpFront::onRequest(Api &api, Store &store, Worker *worker, quint64 id, quint64 seq, const HttpRequest &request,
                          const QString &peer, qint64 readMs)
{
    QElapsedTimer timer;
    timer.start();
    // A login's answer may come after the connection has gone: it is logged all the same.
    // The workers live as long as the front; an answer that comes after it is dropped.
    const QPointer<HttpFront> self(this);
    auto send = [self, worker, id, seq, request, peer, timer](const ApiReply &reply) {
        Metrics::answered(request.path, request.query, reply.status, reply.body, timer.nsecsElapsed());
        if (!self)
            return;
        QMetaObject::invokeMethod(worker, [worker, id, seq, status = reply.status, body = reply.body] {
            worker->answer(id, seq, status, QJsonDocument(body).toJson(QJsonDocument::Compact));
        }, Qt::QueuedConnection);
        self->logLine(peer, request, reply, timer.nsecsElapsed());
    };
    // An answer given from writes that are not on disk yet goes out once they are: a
    // purchase is answered only when its ticket is committed, though many share a commit.
    auto deliver = [&store, send](const ApiReply &reply) {
        store.whenDurable([send, reply](bool committed) {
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
    api.handle(request.method, QUrl::fromPercentEncoding(request.path), request.query, peer, readMs,
                 std::move(deliver));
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
