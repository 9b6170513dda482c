#pragma once
// One client connection of the server, on one of the front's threads. Until its first byte
// arrives it is a descriptor and nothing more (a connection that is opened and closed again
// costs no TLS set-up); then comes the TLS handshake, under a time-out that counts from the
// connect; then HTTP/1.1 requests, read by HttpRequestReader, and their answers written back
// in the order the requests came, however late each answer is ready. A request that cannot
// be read is handed on like any other, carrying the refusal the reader chose, and the
// connection closes after answering it.
#include "HttpRequestReader.h"
#include "SocketPoll.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

class TlsContext;
typedef struct ssl_st SSL;

class HttpConnection : public QObject, private SocketPoll::Client
{
    Q_OBJECT
public:
    struct Limits
    {
        int handshakeMs = 10000;      // the TLS handshake; once a request has begun, its rest
        int idleMs = 30000;           // keep-alive: no request for this long closes
        int maxRequestLine = 9216;    // an 8 KB query with room for its path
        int maxHeaderBytes = 8192;
        int maxPipelined = 8;         // requests read ahead of their answers
    };
    // Silent: connected, nothing sent yet. Reading: a request has begun, or the connection is
    // saying goodbye. Busy: the server owes answers.
    enum class State { Silent, Handshake, Idle, Reading, Busy, Closed };

    // Takes over the descriptor of an accepted connection, watched in poll (its thread's).
    HttpConnection(int descriptor, TlsContext &tls, SocketPoll &poll, const Limits &limits, QObject *parent = nullptr);
    ~HttpConnection() override;

    bool isOpen() const { return m_state != State::Closed; }
    State state() const { return m_state; }
    // Told of every change of state, and of every time bytes arrive while the connection is
    // in its handshake or in a request: whom the server closes first when it is full.
    void setProgressHook(std::function<void(State)> hook) { m_progress = std::move(hook); }
    // The peer's address, known once the first byte has come; IPv4 clients of a dual-stack
    // socket read as plain IPv4.
    QString peer() const { return m_peer; }

    // Takes up what the client has already sent, without waiting for the event loop to
    // report it: a connection is handed over some time after it was accepted, and its hello
    // is usually there by then. Called once its owner listens to its signals.
    void takeWaiting();

    // The answer to request seq, written as soon as every earlier request has its own.
    void answer(quint64 seq, int status, const QByteArray &jsonBody);
    // Closes at once, without a goodbye.
    void abort();

signals:
    void request(quint64 seq, const HttpRequest &request);
    void closed();

private:
    struct Slot
    {
        quint64 seq = 0;
        bool ready = false;
        bool keepAlive = true;
        bool http10 = false;
        bool head = false;
        QByteArray bytes;
    };
    enum class Timer { None, Handshake, Reading, Idle, Closing, Linger };

    void socketReady(bool readable, bool writable) override;
    void onReadReady();
    void onWriteReady();
    void startTls();
    void handshake();
    void onReadable();
    void drain();
    void onTimeout();
    void finish();
    void take(const HttpRequest &r);
    void flush();
    void writeOut();
    void afterWrite();
    void linger();
    void settle();
    void setState(State s);
    void progressed();
    void arm(Timer t, int ms);
    void wantWrite(bool on);
    void wantRead(bool on);
    void updateReading();
    void resumeLater();
    qint64 unsent() const { return m_out.size() - m_outAt; }

    int m_fd = -1;
    TlsContext &m_tls;
    SSL *m_ssl = nullptr;
    Limits m_limits;
    State m_state = State::Silent;
    std::function<void(State)> m_progress;
    SocketPoll &m_poll;
    bool m_wantRead = false;
    bool m_wantWrite = false;
    QTimer m_timer;
    Timer m_timerKind = Timer::None;
    QString m_peer;

    HttpRequestReader m_reader;
    bool m_stopReading = false; // the last request read closes the connection
    bool m_resumePosted = false;
    bool m_closing = false;     // saying goodbye: nothing more is read
    bool m_outputFull = false;  // reading waits until the client takes its answers
    bool m_shutdownSent = false;
    bool m_halfClosed = false;  // our side has ended; the client's is still drained
    bool m_peerEnded = false;   // the client has ended its side
    bool m_clientCloses = false; // its last request said it sends nothing after it
    qint64 m_lingerBytes = 0;

    QByteArray m_out;           // answers on their way out
    qsizetype m_outAt = 0;
    int m_retryBytes = 0;       // a write that must be tried again, with this many bytes

    quint64 m_nextSeq = 0;
    std::deque<Slot> m_slots;
};
