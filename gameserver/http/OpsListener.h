#pragma once
// Health and metrics for the operator, on a listener of their own: plain HTTP on a loopback
// address by default, on a thread of its own, so a scrape never waits for the request loop
// and never slows it down.
//
//   GET /healthz  200 {"status":"ok",...} while the database answers and takes writes and
//                 the request loop turns; otherwise 503 {"status":"unavailable","reason":...}
//   GET /metrics  the counters (Metrics) in Prometheus' text format
//
// The health check asks the database on a connection of its own (SQLite: may it take the
// write lock within a second; PostgreSQL: does it answer, and is it not a read-only
// standby; both: does it hold the schema this process serves), at most once a second.
// Requests are bounded: 8 KB of headers, 5 s to send them, 16 connections at once, one
// request per connection.
#include <QHostAddress>
#include <QString>
#include <memory>

class QThread;
class OpsServer;

class OpsListener
{
public:
    OpsListener();
    ~OpsListener(); // stops the thread

    // Listens on address and port (0: any free port) for a server on database; the port
    // listened on, or 0 with *error.
    quint16 start(const QHostAddress &address, quint16 port, const QString &database, QString *error);
    void stop();

private:
    std::unique_ptr<QThread> m_thread;
    OpsServer *m_server = nullptr; // lives on m_thread
};
