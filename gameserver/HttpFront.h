#pragma once
// The HTTPS side of the server: every request goes to Api::handle() and its answer is
// written back as JSON on the same (kept-alive) connection. One line per request goes
// to stderr, with password values masked.
#include <QAbstractHttpServer>

class Api;

class HttpFront : public QAbstractHttpServer
{
    Q_OBJECT
public:
    explicit HttpFront(Api &api, QObject *parent = nullptr) : QAbstractHttpServer(parent), m_api(api) {}
    void setLogging(bool on) { m_log = on; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Api &m_api;
    bool m_log = true;
};
