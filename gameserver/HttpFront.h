#pragma once
// The HTTPS side of the server. Our own listener takes every connection at once and gives
// it its TLS handshake under a time-out (HttpConnection), so clients that connect and say
// nothing can never stop new connections from being taken. Requests go to Api::handle()
// and their JSON answers back in request order, each once what it was answered from is
// committed to disk (purchases are committed in groups). Open connections are capped: a newcomer
// at the cap displaces the longest-idle kept-alive connection, else the oldest half-open
// one. One line per request goes to stderr, every value in it escaped and password values
// masked.
#include "HttpConnection.h"

#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <memory>

class Api;
class FrontListener;
class Store;
struct ApiReply;

class HttpFront : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        HttpConnection::Limits limits;
        int maxConnections = 1000;
        bool log = true;
    };

    HttpFront(Api &api, Store &store, const QSslConfiguration &tls, const Settings &settings, QObject *parent = nullptr);
    ~HttpFront() override;

    // The port listened on, or 0 when the address cannot be listened on. With reusePort,
    // other processes may listen on the same address and port (SO_REUSEPORT) and the
    // system shares the new connections out between them.
    quint16 listen(const QHostAddress &address, quint16 port, bool reusePort = false);
    int openConnections() const { return int(m_open.size()); }

private:
    void accept(qintptr descriptor);
    bool makeRoom();
    void onRequest(HttpConnection *connection, quint64 seq, const HttpRequest &request);
    void onClosed(HttpConnection *connection);
    void logLine(const QString &peer, const HttpRequest &request, const ApiReply &reply, qint64 nsecs);

    Api &m_api;
    Store &m_store;
    QSslConfiguration m_tls;
    Settings m_settings;
    std::unique_ptr<FrontListener> m_listener;
    QSet<HttpConnection *> m_open;
    qsizetype m_peak = 0;                     // most connections open since memory was last given back
    static constexpr qsizetype kTrimPeak = 256;
    bool m_paused = false;
};
