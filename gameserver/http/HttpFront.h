#pragma once
// The HTTPS side of the server. A thread of its own takes every connection at once, and
// taking one costs a descriptor and a place in the table of open connections, nothing more:
// the connection goes to one of the front's threads, which give it its TLS handshake once
// its first byte arrives and read its requests (HttpConnection). Requests go to
// Api::handle() on an answering lane's thread, the lane chosen by a hash of the client's
// address (so one client's requests keep their order and its counts stay on one lane), and
// their JSON answers back in request order, each once what it was answered from is
// committed to disk (purchases are committed in groups).
//
// Open connections are capped. A newcomer at the cap displaces the connection that has been
// idle longest after its answers, else the one that has been connected longest without
// saying a word, else the one in its handshake or in a request that has gone longest
// without sending anything: a client that is getting on is the last to go, and one that
// waits for its answers is never displaced (newcomers wait in the listen queue then). One
// line per request goes to stderr, every value in it escaped and password values masked.
#include "HttpConnection.h"

#include <QHostAddress>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class Api;
class QThread;
class Store;
class TlsContext;
struct ApiReply;

class HttpFront : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        HttpConnection::Limits limits;
        int maxConnections = 1000;
        int threads = 0; // the connections' threads; 0: one less than the machine's cores, at least one
        bool log = true;
    };
    // Connections accepted but not taken yet, in the system's queue (both listening paths).
    static constexpr int kListenQueue = 1024;

    // An answering lane: runs the function it is given with its Api and Store on its own
    // thread (or drops it, once the lane has stopped).
    using Lane = std::function<void(std::function<void(Api &, Store &)>)>;

    // Requests answered by api on the thread the front is made on (the store's thread).
    HttpFront(Api &api, Store &store, TlsContext &tls, const Settings &settings, QObject *parent = nullptr);
    // Requests answered by the lanes; steadyMs: the clock commit deadlines are counted on,
    // read on the connections' threads.
    HttpFront(std::vector<Lane> lanes, std::function<qint64()> steadyMs, TlsContext &tls, const Settings &settings,
              QObject *parent = nullptr);
    ~HttpFront() override;

    // The lane, of count, that answers a client at this address.
    static int laneOf(const QString &peer, int count);

    // The port listened on, or 0 when the address cannot be listened on. With reusePort,
    // other processes may listen on the same address and port (SO_REUSEPORT) and the
    // system shares the new connections out between them.
    quint16 listen(const QHostAddress &address, quint16 port, bool reusePort = false);
    int openConnections() const;
    int threads() const { return int(m_workers.size()); }

private:
    class Table;
    class Worker;
    class Acceptor;

    // readMs: when the worker had read the whole request (Api::steadyMs()).
    // On the lane's thread.
    void onRequest(Api &api, Store &store, Worker *worker, quint64 id, quint64 seq, const HttpRequest &request,
                   const QString &peer, qint64 readMs);
    void logLine(const QString &peer, const HttpRequest &request, const ApiReply &reply, qint64 nsecs);

    std::vector<Lane> m_lanes;
    std::function<qint64()> m_steadyMs;
    TlsContext &m_tls;
    Settings m_settings;
    std::unique_ptr<Table> m_table;
    std::vector<std::unique_ptr<QThread>> m_threads; // the workers' threads, then the acceptor's
    std::vector<Worker *> m_workers;                 // each lives on its own thread
    Acceptor *m_acceptor = nullptr;
};
