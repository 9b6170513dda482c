#pragma once
// Reads one HTTP/1.1 answer as its bytes arrive: the status line, the header fields, then
// a body framed by Content-Length, by chunks, or by the end of the connection. It keeps at
// most maxBody bytes of body and maxHead bytes of head; past either the answer is refused,
// so an answer that is too big or never ends cannot fill memory.
#include <QByteArray>
#include <QString>

class HttpResponseReader
{
public:
    enum class State {
        Reading, // more bytes are needed
        Done,    // a whole answer was read: status() and body() hold it
        Failed   // the answer is unusable: error() says why
    };

    explicit HttpResponseReader(qsizetype maxBody, qsizetype maxHead = 64 * 1024);

    // Takes the next bytes of the connection. Bytes after a whole answer are ignored.
    State feed(const char *data, qsizetype size);
    State feed(const QByteArray &bytes) { return feed(bytes.constData(), bytes.size()); }
    // The connection ended: a body that runs to the end of the connection is complete now;
    // any other answer not yet whole was cut off.
    State finish();

    State state() const { return m_state; }
    bool started() const { return m_started; } // any byte of the answer arrived
    int status() const { return m_status; }
    const QByteArray &body() const { return m_body; }
    QString error() const { return m_error; }
    // Failed because the answer's head or body is over its cap.
    bool tooLarge() const { return m_tooLarge; }
    // A whole HTTP/1.1 answer framed by its length or chunks, without "Connection: close"
    // and with nothing after it: the connection may carry another request.
    bool reusable() const;

private:
    enum class Phase { StatusLine, Fields, Body, ChunkSize, ChunkData, ChunkEnd, Trailer };
    enum class Framing { None, Length, Chunked, UntilClose };

    State fail(const QString &why);
    State overCap(const QString &why); // fail() for an answer over a cap
    bool takeLine(QByteArray *line); // one line without its CR LF from m_buf; false if none yet
    State readStatusLine(const QByteArray &line);
    State readField(const QByteArray &line);
    State startBody();
    State append(const char *data, qsizetype size);
    bool takeCounted(); // up to m_length bytes of m_buf into the body; false past the cap
    State run();

    qsizetype m_maxBody;
    qsizetype m_maxHead;
    qsizetype m_headBytes = 0;
    State m_state = State::Reading;
    Phase m_phase = Phase::StatusLine;
    Framing m_framing = Framing::None;
    bool m_started = false;
    bool m_hasLength = false;
    bool m_chunked = false;
    bool m_otherCoding = false;
    bool m_tooLarge = false;
    bool m_http11 = false;
    bool m_closes = false;    // "Connection: close"
    bool m_extra = false;     // bytes came after the whole answer
    int m_status = 0;
    qint64 m_length = 0;  // Content-Length, or what is left of the current chunk
    QByteArray m_buf;     // bytes not yet parsed (head lines, chunk framing)
    QByteArray m_body;
    QString m_error;
};
