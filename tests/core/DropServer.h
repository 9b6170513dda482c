#pragma once
// A small HTTPS server inside the test process that misbehaves on purpose: it drops the
// connection at a chosen point, answers in part, or sends a body that is too big, never
// ends or drips. It counts the connections it accepted and the requests it read, so a test
// can tell how often one call reached it. Certificates come from scripts/make-certs (a test
// CA and a server certificate for 127.0.0.1).
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

class QSslSocket;

class DropServer : public QTcpServer
{
    Q_OBJECT
public:
    enum class Mode {
        Answer,            // a JSON answer with Content-Length; the connection is kept open
        DropOnConnect,     // closes the TCP connection before the TLS handshake
        DropBeforeRead,    // completes the handshake, then closes without reading
        DropAfterRead,     // reads the whole request, then closes without a word
        DropMidAnswer,     // status line, headers and part of the body, then closes
        KeepAliveThenDrop, // answers a connection's first request, closes on its second unanswered
        AnswerThenClose,   // a JSON answer with Content-Length, then closes the connection
        HugeBody,          // a 100 MB body announced by Content-Length
        EndlessBody,       // a body that ends with the connection, which never ends
        EndlessChunked,    // chunks that never end
        Drip,              // 1 KB every half second, never ending
        Silent,            // reads the request and never answers
        ForwardThenDrop,   // passes the request to the upstream server, waits for its whole
                           // answer, then closes without passing the answer on: the request
                           // was carried out and the client cannot know it
        DropThenForwardLater // reads the whole request, closes without a word and keeps it;
                           // forwardHeld() carries it to the upstream server later: a server
                           // that acted a moment after the client lost the answer
    };

    explicit DropServer(QObject *parent = nullptr);
    bool start(QString *error);

    QString baseUrl() const; // https://127.0.0.1:<port>/cp/api/
    QString caFile() const;

    Mode mode = Mode::Answer;
    // When set, the mode applies only to requests whose first line contains this text; every
    // other request is passed to the upstream server and its answer back, as a proxy would.
    QByteArray faultOn;
    // Stops listening once a request has met the fault: every later call finds no server.
    bool goneAfterFault = false;
    QByteArray answerStatus = "200 OK"; // the status line after "HTTP/1.1 " (may carry fields)
    QByteArray answerBody = R"({"message":"success"})";

    int connections = 0;      // TCP connections accepted
    int requests = 0;         // whole request heads read
    QStringList requestLines; // their first lines
    qint64 bodyBytesSent = 0; // body bytes handed to sockets, over all connections
    int openSockets() const;

    // Where ForwardThenDrop sends requests: a real server, trusted through caFile.
    void setUpstream(const QString &host, quint16 port, const QString &caFile);
    QList<QByteArray> upstreamAnswers; // the bodies the upstream server gave, never passed on
    // Sends the requests DropThenForwardLater kept to the upstream server; returns how many.
    // Their answers land in upstreamAnswers.
    int forwardHeld();

protected:
    void incomingConnection(qintptr fd) override;

private:
    void onRequest(QSslSocket *s, const QByteArray &request);
    void forward(QSslSocket *s, const QByteArray &request, bool passAnswer);
    void pump(QSslSocket *s);

    QTemporaryDir m_dir;
    QSslCertificate m_cert;
    QSslKey m_key;
    QList<QPointer<QSslSocket>> m_sockets;
    QList<QByteArray> m_held;
    QString m_upHost;
    quint16 m_upPort = 0;
    QList<QSslCertificate> m_upCa;
};
