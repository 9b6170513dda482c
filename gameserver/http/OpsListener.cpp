/*
 * Answers GET /healthz and GET /metrics on a thread of its own. OpsListener owns the thread and
 * runs the server's listen() and deletion there through blocking calls, so start() and stop() must
 * come from another thread. In OpsServer, take() accepts sockets, read() gathers each request head
 * in properties of its socket, and send() writes the one answer and closes. The verdict on the
 * database and the request loop comes from check(), which reuses the last result of look() for a
 * second.
 */
#include "OpsListener.h"

#include "metrics/Metrics.h"
#include "store/Store.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {
constexpr int kMaxHeaderBytes = 8 * 1024;
// Runs from accept and is never restarted, so it also bounds sending the answer.
constexpr int kRequestMs = 5000;
constexpr int kMaxConnections = 16;
constexpr qint64 kCheckEveryMs = 1000;
constexpr qint64 kStalledMs = 5000;
// SQLite: how long the check waits for the write lock before it says the database takes none.
constexpr int kWriteLockWaitMs = 1000;

QByteArray response(int status, const char *reason, const char *type, const QByteArray &body)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    out += body;
    return out;
}

// The check's own connection to a PostgreSQL server that cannot be reached gives up after
// 3 s unless the URL says otherwise, so /healthz answers before a scraper gives up on it.
QString checkLocation(const QString &database)
{
    if (!Store::isUrl(database))
        return database;
    QUrl url(database);
    QUrlQuery query(url);
    // A timeout already given in the URL is left as it is.
    if (!query.hasQueryItem(QStringLiteral("connect_timeout")))
        query.addQueryItem(QStringLiteral("connect_timeout"), QStringLiteral("3"));
    url.setQuery(query);
    return url.toString();
}

// The store's failure without the statement it came from.
QString withoutStatement(const QString &error) { return error.section(QStringLiteral(" in: "), 0, 0); }
} // namespace

// Built on the caller's thread, then moved; from listen() on, everything runs on the ops thread,
// so its members need no lock.
class OpsServer : public QObject
{
public:
    explicit OpsServer(const QString &database) : m_database(database), m_checkDatabase(checkLocation(database)) {}

    quint16 listen(const QHostAddress &address, quint16 port, QString *error)
    {
        // Created here, not in the constructor, so that the listener and its sockets belong to the
        // ops thread.
        m_listener = new QTcpServer(this);
        m_listener->setMaxPendingConnections(kMaxConnections);
        if (!m_listener->listen(address, port)) {
            *error = m_listener->errorString();
            return 0;
        }
        connect(m_listener, &QTcpServer::newConnection, this, &OpsServer::take);
        // A first look at the database now, so the check's connection is open on the same
        // file or server as the request loop's before anyone asks.
        check();
        // The result of that first look is not used here: the port is returned even when the
        // database is down, and /healthz gives the reason.
        return m_listener->serverPort();
    }

private:
    struct Health
    {
        bool ok = false;
        QString reason;
        int schema = 0;
    };

    void take()
    {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket *s = m_listener->nextPendingConnection()) {
            if (m_open >= kMaxConnections) {
                s->abort();
                s->deleteLater();
                continue;
            }
            ++m_open;
            // The timer is the socket's child and goes with it. Its abort() leads to disconnected,
            // which deletes the socket and so lowers m_open.
            auto *deadline = new QTimer(s);
            deadline->setSingleShot(true);
            connect(deadline, &QTimer::timeout, s, [s] { s->abort(); });
            deadline->start(kRequestMs);
            connect(s, &QTcpSocket::readyRead, s, [this, s] { read(s); });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QObject::destroyed, this, [this] { --m_open; });
        }
    }

    void read(QTcpSocket *s)
    {
        // Bytes after the first request are read and dropped, so a second request on the
        // connection gets no answer.
        if (s->property("answered").toBool()) {
            s->readAll();
            return;
        }
        QByteArray head = s->property("head").toByteArray();
        // Asks for one byte beyond the limit to tell a full head from one that is too long: with
        // 8000 bytes held, up to 193 more are read. A stored head has at most 8192 bytes, so the
        // count is at least 1.
        head += s->read(kMaxHeaderBytes + 1 - head.size());
        const qsizetype end = head.indexOf("\r\n\r\n") >= 0 ? head.indexOf("\r\n\r\n") : head.indexOf("\n\n");
        if (end < 0 && head.size() <= kMaxHeaderBytes) {
            s->setProperty("head", head);
            return;
        }
        s->setProperty("answered", true);
        s->setProperty("head", QVariant());
        if (end < 0)
            return send(s, response(431, "Request Header Fields Too Large", "text/plain", "headers too large\n"));
        const QByteArray line = head.left(head.indexOf('\n')).trimmed();
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 3 || !parts[2].startsWith("HTTP/1."))
            return send(s, response(400, "Bad Request", "text/plain", "bad request\n"));
        const QByteArray path = parts[1].left(parts[1].indexOf('?') < 0 ? parts[1].size() : parts[1].indexOf('?'));
        // The path is judged before the method: POST /other gets 404, POST /metrics gets 405.
        // Neither reaches the health check.
        if (path != "/healthz" && path != "/metrics")
            return send(s, response(404, "Not Found", "text/plain", "not found: /healthz and /metrics are served\n"));
        if (parts[0] != "GET")
            return send(s, response(405, "Method Not Allowed", "text/plain", "only GET is served\n"));
        const Health h = check();
        // Metrics are served with 200 even when the check fails; the verdict travels inside them
        // as 1 or 0.
        if (path == "/metrics")
            return send(s, response(200, "OK", "text/plain; version=0.0.4; charset=utf-8", Metrics::render(h.ok ? 1 : 0)));
        QJsonObject o;
        o.insert(QStringLiteral("status"), h.ok ? QStringLiteral("ok") : QStringLiteral("unavailable"));
        o.insert(QStringLiteral("store"), Store::isUrl(m_database) ? QStringLiteral("postgresql") : QStringLiteral("sqlite"));
        // Zero means the check failed before it read a version.
        if (h.schema)
            o.insert(QStringLiteral("schema"), h.schema);
        if (!h.ok)
            o.insert(QStringLiteral("reason"), h.reason);
        const QByteArray body = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
        send(s, h.ok ? response(200, "OK", "application/json", body)
                     : response(503, "Service Unavailable", "application/json", body));
    }

    void send(QTcpSocket *s, const QByteArray &bytes)
    {
        s->write(bytes);
        // Qt closes only after the pending bytes are written, so the answer is not cut off.
        s->disconnectFromHost();
    }

    Health check()
    {
        if (m_checked.isValid() && m_checked.elapsed() < kCheckEveryMs)
            return m_last;
        m_last = look();
        // Started after the look, so a slow one still gets its full second of reuse. Failures are
        // reused as well.
        m_checked.start();
        return m_last;
    }

    Health look()
    {
        Health h;
        const qint64 stalled = Metrics::msSinceBeat();
        // Tested first, so a stalled loop is reported without touching the database. A stall of
        // 7400 ms reads as 7 s.
        if (stalled > kStalledMs) {
            h.reason = QStringLiteral("the request loop has not run for %1 s").arg(stalled / 1000);
            return h;
        }
        if (!m_store) {
            auto store = std::make_unique<Store>();
            QString error;
            if (!store->open(m_checkDatabase, &error)) {
                h.reason = QStringLiteral("cannot open the database: ") + error;
                return h;
            }
            if (store->kind() == Store::Kind::Sqlite
                && !store->run(QStringLiteral("PRAGMA busy_timeout = %1").arg(kWriteLockWaitMs))) {
                h.reason = withoutStatement(store->lastError());
                return h;
            }
            // Kept only once fully set up; after a failed open the next look starts over with a
            // new Store.
            m_store = std::move(store);
        }
        bool ok = false;
        const QVariant version = m_store->value(QStringLiteral("SELECT MAX(version) FROM schema_version"), {}, &ok);
        if (!ok) {
            h.reason = QStringLiteral("the database does not answer: ") + withoutStatement(m_store->lastError());
            return h;
        }
        h.schema = version.toInt();
        // A newer schema fails as an older one does.
        if (h.schema != Store::latestSchema()) {
            h.reason = QStringLiteral("the database holds schema version %1; this process serves version %2")
                           .arg(h.schema).arg(Store::latestSchema());
            return h;
        }
        if (m_store->kind() == Store::Kind::Sqlite) {
            // Readers never wait in WAL mode, so only the write lock tells whether a
            // purchase could be stored now (another process may hold it for good).
            if (!m_store->begin()) {
                h.reason = QStringLiteral("the database takes no writes: ") + withoutStatement(m_store->lastError());
                return h;
            }
            // Nothing was written; ending the transaction at once keeps the check from holding up
            // the request loop's own writes.
            m_store->rollback();
        } else {
            // A standby answers the version query above like a primary, so its role has to be
            // asked for.
            const QVariant standby = m_store->value(QStringLiteral("SELECT pg_is_in_recovery()"), {}, &ok);
            if (!ok) {
                h.reason = QStringLiteral("the database does not answer: ") + withoutStatement(m_store->lastError());
                return h;
            }
            if (standby.toBool()) {
                h.reason = QStringLiteral("the database is a standby in recovery: it takes no writes");
                return h;
            }
        }
        h.ok = true;
        return h;
    }

    QString m_database;
    QString m_checkDatabase;
    QTcpServer *m_listener = nullptr;
    int m_open = 0;
    std::unique_ptr<Store> m_store;
    Health m_last;
    QElapsedTimer m_checked;
};

// Defined here, where QThread is a complete type, as the unique_ptr member needs.
OpsListener::OpsListener() = default;

OpsListener::~OpsListener() { stop(); }

quint16 OpsListener::start(const QHostAddress &address, quint16 port, const QString &database, QString *error)
{
    // Ends an earlier run, so start() may be called again.
    stop();
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("ops"));
    m_thread->start();
    // Has no parent, because Qt does not move an object that has one to another thread.
    m_server = new OpsServer(database);
    m_server->moveToThread(m_thread.get());
    quint16 listening = 0;
    // Blocks until listen() is through, its first database check included, which is why the lambda
    // may capture locals by reference.
    QMetaObject::invokeMethod(
        m_server, [&] { listening = m_server->listen(address, port, error); }, Qt::BlockingQueuedConnection);
    if (listening == 0) {
        stop();
        return 0;
    }
    return listening;
}

void OpsListener::stop()
{
    if (!m_thread)
        return;
    // The server and its database connection go on their own thread.
    if (m_server)
        QMetaObject::invokeMethod(m_server, [server = m_server] { delete server; }, Qt::BlockingQueuedConnection);
    m_server = nullptr;
    // Comes after the deletion, which needs the thread's event loop still running. The wait is
    // needed too, since destroying a running QThread aborts the process.
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
}
