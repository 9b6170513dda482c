#pragma once
// Reads HTTP/1.x requests out of the bytes a client sends, as they come, in pieces of any
// size: bounded, linear parsing (every byte is looked at once), the request line and header
// limits enforced as soon as they are passed, and a refusal, never a guess, for anything it
// cannot read. Bodies are never read: a request that announces one is the last of its
// connection. No sockets here, so it can be driven with any bytes.
#include <QByteArray>

struct HttpRequest
{
    QByteArray method;
    QByteArray path;         // percent-encoded, as sent
    QByteArray query;        // after '?', as sent
    int refusal = 0;         // non-zero: refused by the connection with this status
    QByteArray refusalText;
    bool keepAlive = true;   // the connection may carry another request after this one
    bool http10 = false;
    bool head = false;       // a HEAD request: its answer carries no body
};

class HttpRequestReader
{
public:
    struct Limits
    {
        int maxRequestLine = 9216; // an 8 KB query with room for its path
        int maxHeaderBytes = 8192;
    };
    enum class Result { NeedMore, Request, Refused };

    HttpRequestReader() = default;
    explicit HttpRequestReader(const Limits &limits) : m_limits(limits) {}

    // Adds what the client sent next.
    void feed(const char *bytes, qsizetype size);
    // Reads the next request out of what was fed. After Refused, or after a request that is
    // not keepAlive, the connection reads nothing more: further calls return NeedMore.
    Result next(HttpRequest *out);

    // Fed bytes not consumed by a request yet (a request under way, or pipelined ones).
    bool hasBuffered() const { return m_in.size() > m_lineStart; }
    // A request has begun: its request line is read, or some of it has arrived.
    bool midRequest() const { return m_phase == Phase::Headers || hasBuffered(); }
    bool finished() const { return m_done; }
    // Fed bytes not consumed yet.
    qsizetype pendingBytes() const { return m_in.size() - m_lineStart; }

private:
    enum class Phase { RequestLine, Headers };

    Result refuse(HttpRequest *out, int status, const char *text);
    // false, with the refusal noted for next() to hand on, when the line is refused.
    bool fail(int status, const char *text);
    bool requestLine(const char *line, qsizetype size);
    bool header(const char *line, qsizetype size);
    void reset();

    Limits m_limits = {9216, 8192};
    QByteArray m_in;
    qsizetype m_lineStart = 0; // start of the line being read
    qsizetype m_scan = 0;      // input before this holds no line end of the current line
    Phase m_phase = Phase::RequestLine;
    int m_headerBytes = 0;
    HttpRequest m_request;
    bool m_closeAsked = false;
    bool m_keepAliveAsked = false;
    bool m_hasBody = false;
    qint64 m_contentLength = -1;
    bool m_done = false;
    int m_failStatus = 400;
    const char *m_failText = "bad request";
};
