#pragma once
// The one seam for HTTP. The terminal uses NetworkTransport (HTTPS, TLS 1.2 or later,
// certificates verified against the system CAs plus the configured CA file); unit tests
// install a transport with canned answers.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

struct HttpResult
{
    bool transferFailed = false; // no connection, time-out, TLS failure, or an HTTP error status
    int status = 0;
    QString errorText;
    QByteArray body;
};

// One request in flight. Deleting it aborts the request; finished() is emitted once.
class PendingRequest : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void finished(const HttpResult &result);
};

class HttpTransport
{
public:
    virtual ~HttpTransport() = default;
    // Starts a GET with no body and no extra headers. The request object is parented to
    // owner and dies with it.
    virtual PendingRequest *get(const QUrl &url, QObject *owner) = 0;

    static HttpTransport *instance();
    static void setInstance(HttpTransport *t); // not owned; nullptr restores the network one
};

class QNetworkAccessManager;
class NetworkTransport : public HttpTransport
{
public:
    NetworkTransport();
    ~NetworkTransport() override;
    PendingRequest *get(const QUrl &url, QObject *owner) override;
    // Re-reads StaticStrings::caFile; called after the deployment settings are loaded.
    void reloadCertificates();
private:
    QNetworkAccessManager *m_nam;
};
