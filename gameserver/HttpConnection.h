#pragma once
// One client connection of the server: the TLS handshake under a time-out, then HTTP/1.1
// requests read with bounded, linear parsing, and their answers written back in the order
// the requests came, however late each answer is ready. A request that cannot be read is
// handed on like any other, carrying the refusal the connection chose, and the connection
// closes after answering it.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>

class QSslConfiguration;
class QSslSocket;

struct HttpRequest
{
    QByteArray method;
    QByteArray path;         // percent-encoded, as sent
    QByteArray query;        // after '?', as sent
    int refusal = 0;         // non-zero: refused by the connection with this status
    QByteArray refusalText;
};

class HttpConnection : public QObject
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
    enum class State { Handshake, Idle, Reading, Busy, Closed };

    HttpConnection(qintptr descriptor, const QSslConfiguration &tls, const Limits &limits, QObject *parent = nullptr);

    bool isOpen() const { return m_state != State::Closed; }
    State state() const { return m_state; }
    // When the connection came into its current state, as a place in the order of all
    // connections' changes of state: the smaller, the longer it has been in it. For choosing
    // whom to close when the server is full; a clock would tie connections that changed
    // within one tick, a burst taken in one pass above all.
    quint64 stateSince() const { return m_stateSince; }
    // The peer's address; IPv4 clients of a dual-stack socket read as plain IPv4.
    QString peer() const { return m_peer; }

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
        QByteArray bytes;
    };
    enum class Phase { RequestLine, Headers };
    enum class Timer { None, Handshake, Reading, Idle, Closing };

    void onEncrypted();
    void onReadable();
    void onTimeout();
    void finish();
    // Reads one request from the buffered input: true when one was handed on (or refused),
    // false when more input is needed.
    bool parseBuffered();
    // Hands on a refused request and stops reading; false, for the parse steps to return.
    bool refuse(int status, const char *text);
    void tooLong();
    bool requestLine(const char *line, qsizetype size);
    bool header(const char *line, qsizetype size);
    void resetRequest();
    void flush();
    void linger();
    void settle();
    void setState(State s);
    void arm(Timer t, int ms);

    QSslSocket *m_socket = nullptr;
    Limits m_limits;
    State m_state = State::Handshake;
    quint64 m_stateSince = 0;
    QTimer m_timer;
    Timer m_timerKind = Timer::None;
    QString m_peer;

    QByteArray m_in;
    qsizetype m_lineStart = 0; // start of the line being read
    qsizetype m_scan = 0;      // input before this holds no line end of the current line
    Phase m_phase = Phase::RequestLine;
    int m_headerBytes = 0;
    HttpRequest m_request;
    bool m_http10 = false;
    bool m_closeAsked = false;
    bool m_keepAliveAsked = false;
    bool m_hasBody = false;
    qint64 m_contentLength = -1;
    bool m_stopReading = false; // the last request read closes the connection
    bool m_resumePosted = false;
    bool m_closing = false;     // saying goodbye: nothing more is read
    bool m_outputFull = false;  // reading waits until the client takes its answers
    bool m_halfClosed = false;  // our side has ended; the client's is still drained
    qint64 m_lingerBytes = 0;
    QMetaObject::Connection m_lingerWatch;

    quint64 m_nextSeq = 0;
    std::deque<Slot> m_slots;
};
