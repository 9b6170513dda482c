#pragma once
// The one seam for HTTP. The terminal uses NetworkTransport (HTTPS, TLS 1.2 or later,
// certificates verified against the system CAs plus the configured CA file, one request
// per connection, sent once); unit tests install a transport with canned answers.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

struct HttpResult
{
    // What became of the request. Only Answered carries a body to read; every other kind
    // is a transfer failure to the screens, and the kinds say whether the server can have
    // acted on the request.
    enum class Delivery {
        Answered, // a complete answer with a status under 300
        NotSent,  // the request never left: no connection, TLS failure, time-out before it
                  // was written. The server cannot have acted on it.
        Declined, // a complete answer with a status of 300 to 499: the server answered that
                  // it did not take the request (redirects are not followed)
        Unknown   // the request was written and no complete, usable answer came: time-out,
                  // connection dropped, answer cut off, unreadable or over the size cap, or
                  // a 5xx status (a gateway or server error may come after the work was done).
                  // The server may or may not have acted on it.
    };

    // Why no usable answer came, for what the agent is told of the connection. The
    // network transport says it; Unspecified is a failure that gives no cause.
    enum class Cause {
        None,         // an answer
        Refused,      // nothing takes connections at the server's address
        HostNotFound, // the server's name does not resolve
        Certificate,  // the server's certificate is not trusted
        Tls,          // the secure connection failed for another reason
        TimedOut,     // no complete answer within the time-out
        TooLarge,     // the answer is over the size cap
        Dropped,      // the connection closed, or the answer was cut off or unreadable
        HttpStatus,   // an answer with an error status
        Unspecified
    };

    Delivery delivery = Delivery::Answered;
    Cause cause = Cause::None;
    bool transferFailed = false; // delivery is not Answered
    int status = 0;              // the HTTP status, 0 when none was read
    QString errorText;
    QByteArray body;

    static HttpResult failure(Delivery d, const QString &error, int status = 0)
    {
        HttpResult r;
        r.delivery = d;
        r.transferFailed = true;
        r.status = status;
        r.errorText = error;
        r.cause = Cause::Unspecified;
        return r;
    }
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
    // A game answer is a few KB; a body larger than this is a transfer failure.
    static constexpr int kMaxAnswerBytes = 1024 * 1024;

    virtual ~HttpTransport() = default;
    // Starts a GET with no body and no extra headers. The request object is parented to
    // owner and dies with it.
    virtual PendingRequest *get(const QUrl &url, QObject *owner) = 0;

    static HttpTransport *instance();
    static void setInstance(HttpTransport *t); // not owned; nullptr restores the network one
};

class ReadPool;

// HTTPS of our own over QSslSocket, so that nothing under the call can send it again: a
// purchase, a cancellation, a login or a password change has a connection of its own
// ("Connection: close"), is written once, and a connection that drops ends the request.
// (Qt's HTTP layer silently sends a GET again when a connection closes before its answer,
// up to three times, with no way to turn it off.) A call that changes nothing (details,
// results, balance, winnings, tickets, report, version) may take a connection an earlier
// one left open, and is sent once more on a fresh connection only when that one closed
// before any byte of the answer. Every fresh connection resumes the TLS session its server
// last gave. The time-out bounds the whole request, from connecting to the last byte of the
// answer.
class NetworkTransport : public HttpTransport
{
public:
    NetworkTransport();
    ~NetworkTransport() override;
    PendingRequest *get(const QUrl &url, QObject *owner) override;

private:
    std::unique_ptr<ReadPool> m_pool; // the connections reads left open
};
