#include "HttpConnection.h"
#include "metrics/Metrics.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>
#include <cstring>
#include <sys/socket.h>

namespace {
// The characters of a method or header name (RFC 9110 "tchar").
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(const char *s, qsizetype n)
{
    if (n <= 0)
        return false;
    for (qsizetype i = 0; i < n; ++i)
        if (!isTokenChar(s[i]))
            return false;
    return true;
}

bool equalsIgnoringCase(const char *s, qsizetype n, const char *lowerWord)
{
    const qsizetype m = qsizetype(std::strlen(lowerWord));
    if (n != m)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != lowerWord[i])
            return false;
    }
    return true;
}

const char *reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
    }
}

QByteArray response(int status, const QByteArray &body, bool keepAlive, bool http10)
{
    QByteArray out;
    out.reserve(160 + body.size());
    out += "HTTP/1.1 ";
    out += QByteArray::number(status);
    out += ' ';
    out += reason(status);
    out += "\r\nContent-Type: application/json\r\nContent-Length: ";
    out += QByteArray::number(body.size());
    if (status == 405)
        out += "\r\nAllow: GET";
    if (!keepAlive)
        out += "\r\nConnection: close";
    else if (http10)
        out += "\r\nConnection: keep-alive";
    out += "\r\n\r\n";
    out += body;
    return out;
}

constexpr qint64 kReadChunk = 16 * 1024;
constexpr qint64 kMaxUnsent = 256 * 1024;
constexpr int kLingerMs = 2000;
constexpr qint64 kLingerMaxBytes = 8 * 1024 * 1024;
constexpr qint64 kSocketReadBuffer = 64 * 1024;

// Connections live on the server's one thread: a plain counter orders their changes of state.
quint64 g_stateChanges = 0;
} // namespace

HttpConnection::HttpConnection(qintptr descriptor, const QSslConfiguration &tls, const Limits &limits, QObject *parent)
    : QObject(parent), m_limits(limits)
{
    m_stateSince = ++g_stateChanges;
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpConnection::onTimeout);
    m_socket = new QSslSocket(this);
    if (!m_socket->setSocketDescriptor(descriptor)) {
        m_state = State::Closed;
        return;
    }
    const QHostAddress address = m_socket->peerAddress();
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    m_peer = v4 ? QHostAddress(ip4).toString() : address.toString();
    m_socket->setSslConfiguration(tls);
    // Decrypted input waits here only up to this much: a client that sends faster than its
    // requests are answered is held back by TCP instead of filling the server's memory.
    m_socket->setReadBufferSize(kSocketReadBuffer);
    connect(m_socket, &QSslSocket::encrypted, this, &HttpConnection::onEncrypted);
    connect(m_socket, &QIODevice::readyRead, this, &HttpConnection::onReadable);
    connect(m_socket, &QAbstractSocket::disconnected, this, &HttpConnection::finish);
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, [this] {
        if (m_outputFull && m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() <= kMaxUnsent / 2) {
            m_outputFull = false;
            onReadable();
        }
    });
    // The socket is left alone while it reports its error (the TLS backend still works on
    // it afterwards); the connection ends from the event loop. A refused handshake first
    // writes out its TLS alert, so the client learns why; the handshake time-out applies.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        const bool tellWhy = m_state == State::Handshake && e != QAbstractSocket::RemoteHostClosedError;
        if (m_state == State::Handshake) Metrics::handshakeFailed();
        m_stopReading = true;
        m_closing = true;
        QMetaObject::invokeMethod(
            this,
            [this, tellWhy] {
                if (m_state == State::Closed)
                    return;
                if (tellWhy)
                    m_socket->disconnectFromHost();
                else
                    abort();
            },
            Qt::QueuedConnection);
    });
    arm(Timer::Handshake, m_limits.handshakeMs);
    m_socket->startServerEncryption();
}

void HttpConnection::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    m_stateSince = ++g_stateChanges;
    if (s == State::Busy) {
        // The server has the word: no time-out runs, and the next quiet spell starts afresh.
        m_timer.stop();
        m_timerKind = Timer::None;
    }
}

void HttpConnection::arm(Timer kind, int ms)
{
    if (m_timerKind == kind && m_timer.isActive())
        return;
    m_timerKind = kind;
    m_timer.start(ms);
}

void HttpConnection::onEncrypted()
{
    setState(State::Idle);
    settle();
    onReadable();
}

void HttpConnection::onTimeout()
{
    if (m_timerKind == Timer::Handshake && !m_closing) Metrics::handshakeFailed();
    if (m_timerKind == Timer::Idle && !m_closing) {
        // A quiet keep-alive connection says goodbye; one that lingers after it is cut.
        m_closing = true;
        m_stopReading = true;
        m_socket->disconnectFromHost();
        settle();
        return;
    }
    abort();
}

void HttpConnection::abort()
{
    if (m_state == State::Closed)
        return;
    m_socket->abort();
    finish();
}

void HttpConnection::finish()
{
    if (m_state == State::Closed)
        return;
    setState(State::Closed);
    m_timer.stop();
    m_slots.clear();
    emit closed();
}

void HttpConnection::onReadable()
{
    m_resumePosted = false;
    if (m_state == State::Closed || m_state == State::Handshake)
        return;
    if (m_closing) {
        m_lingerBytes += m_socket->skip(m_socket->bytesAvailable());
        if (m_lingerBytes > kLingerMaxBytes)
            abort();
        return;
    }
    while (!m_stopReading && m_state != State::Closed) {
        if (qsizetype(m_slots.size()) >= m_limits.maxPipelined)
            break; // the rest waits until answers have gone out
        if (m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() > kMaxUnsent) {
            // A client that sends but does not read its answers is not read either, until
            // it has taken them.
            m_outputFull = true;
            break;
        }
        if (parseBuffered())
            continue;
        const qint64 available = m_socket->bytesAvailable();
        if (available <= 0)
            break;
        if (m_lineStart > 0) {
            m_in.remove(0, m_lineStart);
            m_scan -= m_lineStart;
            m_lineStart = 0;
        }
        const qsizetype before = m_in.size();
        const qint64 chunk = qMin(available, kReadChunk);
        m_in.resize(before + chunk);
        const qint64 got = m_socket->read(m_in.data() + before, chunk);
        m_in.resize(before + qMax<qint64>(got, 0));
        if (got <= 0)
            break;
    }
    settle();
}

bool HttpConnection::parseBuffered()
{
    for (;;) {
        const int limit = m_phase == Phase::RequestLine ? m_limits.maxRequestLine : m_limits.maxHeaderBytes - m_headerBytes;
        // Only what arrived since the last look is searched: reading stays linear in the input.
        const qsizetype nl = m_in.indexOf('\n', m_scan);
        if (nl < 0) {
            m_scan = m_in.size();
            if (m_scan - m_lineStart <= limit)
                return false;
            tooLong();
            return true;
        }
        const qsizetype lineBytes = nl + 1 - m_lineStart;
        if (lineBytes > limit) {
            tooLong();
            return true;
        }
        const char *line = m_in.constData() + m_lineStart;
        qsizetype size = nl - m_lineStart;
        if (size > 0 && line[size - 1] == '\r')
            --size;
        m_lineStart = m_scan = nl + 1;
        if (m_phase == Phase::RequestLine) {
            if (size == 0)
                continue; // blank lines before a request are allowed
            if (!requestLine(line, size))
                return true;
            m_phase = Phase::Headers;
            m_headerBytes = 0;
            continue;
        }
        m_headerBytes += int(lineBytes);
        if (size > 0) {
            if (!header(line, size))
                return true;
            continue;
        }
        // The blank line: the request is whole. Bodies are never read, so a request that
        // carries one is the last of its connection.
        Slot slot;
        slot.seq = m_nextSeq++;
        slot.http10 = m_http10;
        slot.keepAlive = !m_hasBody && !m_closeAsked && (!m_http10 || m_keepAliveAsked);
        m_slots.push_back(slot);
        if (!slot.keepAlive)
            m_stopReading = true;
        HttpRequest r = std::move(m_request);
        resetRequest();
        setState(State::Busy);
        emit request(slot.seq, r);
        return true;
    }
}

void HttpConnection::tooLong()
{
    // Refused as soon as the limit is passed, before the rest of the line is read.
    if (m_phase == Phase::RequestLine)
        refuse(414, "query too long");
    else
        refuse(431, "headers too large");
}

bool HttpConnection::refuse(int status, const char *text)
{
    Slot slot;
    slot.seq = m_nextSeq++;
    slot.http10 = m_http10;
    slot.keepAlive = false;
    m_slots.push_back(slot);
    m_stopReading = true;
    HttpRequest r = std::move(m_request);
    r.refusal = status;
    r.refusalText = text;
    resetRequest();
    setState(State::Busy);
    emit request(slot.seq, r);
    return false;
}

void HttpConnection::resetRequest()
{
    m_phase = Phase::RequestLine;
    m_request = HttpRequest();
    m_headerBytes = 0;
    m_closeAsked = false;
    m_keepAliveAsked = false;
    m_hasBody = false;
    m_contentLength = -1;
}

bool HttpConnection::requestLine(const char *line, qsizetype size)
{
    // method SP target SP version, one space each, nothing else.
    const char *end = line + size;
    const char *sp1 = static_cast<const char *>(std::memchr(line, ' ', size_t(size)));
    const char *sp2 = sp1 ? static_cast<const char *>(std::memchr(sp1 + 1, ' ', size_t(end - sp1 - 1))) : nullptr;
    if (!sp1 || !sp2 || std::memchr(sp2 + 1, ' ', size_t(end - sp2 - 1)))
        return refuse(400, "bad request");
    const qsizetype methodSize = sp1 - line;
    if (methodSize > 32 || !isToken(line, methodSize))
        return refuse(400, "bad request");
    const char *target = sp1 + 1;
    const qsizetype targetSize = sp2 - target;
    if (targetSize <= 0 || target[0] != '/')
        return refuse(400, "bad request");
    for (qsizetype i = 0; i < targetSize; ++i)
        if (static_cast<unsigned char>(target[i]) <= 0x20 || static_cast<unsigned char>(target[i]) >= 0x7f)
            return refuse(400, "bad request");
    const char *version = sp2 + 1;
    const qsizetype versionSize = end - version;
    if (versionSize != 8 || std::memcmp(version, "HTTP/", 5) != 0 || version[6] != '.' || version[5] < '0'
        || version[5] > '9' || version[7] < '0' || version[7] > '9')
        return refuse(400, "bad request");
    if (version[5] != '1')
        return refuse(505, "HTTP version not supported");
    m_http10 = version[7] == '0';
    m_request.method = QByteArray(line, methodSize);
    qsizetype pathEnd = targetSize;
    const char *q = static_cast<const char *>(std::memchr(target, '?', size_t(targetSize)));
    const char *hash = static_cast<const char *>(std::memchr(target, '#', size_t(targetSize)));
    const qsizetype targetEnd = hash ? hash - target : targetSize;
    if (q && q - target < targetEnd) {
        pathEnd = q - target;
        m_request.query = QByteArray(q + 1, targetEnd - pathEnd - 1);
    } else {
        pathEnd = targetEnd;
    }
    m_request.path = QByteArray(target, pathEnd);
    return true;
}

bool HttpConnection::header(const char *line, qsizetype size)
{
    const char *colon = static_cast<const char *>(std::memchr(line, ':', size_t(size)));
    // A name with blanks around it, or a folded continuation line, is refused.
    if (!colon || !isToken(line, colon - line))
        return refuse(400, "bad request");
    const char *value = colon + 1;
    const char *end = line + size;
    for (const char *p = value; p < end; ++p)
        if ((static_cast<unsigned char>(*p) < 0x20 && *p != '\t') || *p == 0x7f)
            return refuse(400, "bad request");
    while (value < end && (*value == ' ' || *value == '\t'))
        ++value;
    while (end > value && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    const qsizetype nameSize = colon - line;
    if (equalsIgnoringCase(line, nameSize, "content-length")) {
        if (end - value < 1 || end - value > 18)
            return refuse(400, "bad request");
        qint64 n = 0;
        for (const char *p = value; p < end; ++p) {
            if (*p < '0' || *p > '9')
                return refuse(400, "bad request");
            n = n * 10 + (*p - '0');
        }
        if (m_contentLength >= 0 && m_contentLength != n)
            return refuse(400, "bad request");
        m_contentLength = n;
        if (n > 0)
            m_hasBody = true;
    } else if (equalsIgnoringCase(line, nameSize, "transfer-encoding")) {
        m_hasBody = true;
    } else if (equalsIgnoringCase(line, nameSize, "connection")) {
        const char *p = value;
        while (p < end) {
            const char *comma = static_cast<const char *>(std::memchr(p, ',', size_t(end - p)));
            const char *tokenEnd = comma ? comma : end;
            const char *a = p;
            const char *b = tokenEnd;
            while (a < b && (*a == ' ' || *a == '\t'))
                ++a;
            while (b > a && (b[-1] == ' ' || b[-1] == '\t'))
                --b;
            if (equalsIgnoringCase(a, b - a, "close"))
                m_closeAsked = true;
            else if (equalsIgnoringCase(a, b - a, "keep-alive"))
                m_keepAliveAsked = true;
            p = comma ? comma + 1 : end;
        }
    }
    return true;
}

void HttpConnection::answer(quint64 seq, int status, const QByteArray &jsonBody)
{
    for (Slot &s : m_slots) {
        if (s.seq == seq) {
            if (s.ready)
                return;
            s.ready = true;
            s.bytes = response(status, jsonBody, s.keepAlive, s.http10);
            break;
        }
    }
    flush();
}

void HttpConnection::flush()
{
    while (m_state != State::Closed && !m_slots.empty() && m_slots.front().ready) {
        const Slot s = std::move(m_slots.front());
        m_slots.pop_front();
        m_socket->write(s.bytes);
        if (!s.keepAlive) {
            m_slots.clear();
            m_closing = true;
            m_stopReading = true;
            linger();
            break;
        }
    }
    settle();
    // Answers made room for requests that were held back: read on, but from the event loop,
    // not from inside whoever just answered.
    if (m_state != State::Closed && !m_stopReading && !m_resumePosted
        && qsizetype(m_slots.size()) < m_limits.maxPipelined
        && (m_in.size() > m_lineStart || m_socket->bytesAvailable() > 0)) {
        m_resumePosted = true;
        QMetaObject::invokeMethod(this, &HttpConnection::onReadable, Qt::QueuedConnection);
    }
}

void HttpConnection::linger()
{
    // Closing at once with the client's unread bytes still arriving would reset the
    // connection, and the client could lose the answer (a refusal above all) before it
    // reads it. So the answer goes out, then the end of our side, and what the client
    // still sends is read and dropped for a moment before the connection is cut.
    if (m_halfClosed || m_state == State::Closed)
        return;
    if (m_socket->bytesToWrite() > 0 || m_socket->encryptedBytesToWrite() > 0) {
        if (!m_lingerWatch)
            m_lingerWatch = connect(m_socket, &QSslSocket::encryptedBytesWritten, this, &HttpConnection::linger);
        return;
    }
    disconnect(m_lingerWatch);
    m_halfClosed = true;
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    settle();
}

void HttpConnection::settle()
{
    if (m_state == State::Closed || m_state == State::Handshake)
        return;
    if (m_closing) {
        // An answer the client does not take is given up after a while, and so is the
        // moment of reading what it still sends after the last answer.
        setState(State::Reading);
        arm(Timer::Closing, m_halfClosed ? kLingerMs : m_limits.handshakeMs);
        return;
    }
    if (!m_slots.empty()) {
        setState(State::Busy);
        m_timer.stop();
        m_timerKind = Timer::None;
        return;
    }
    if (m_phase == Phase::Headers || m_in.size() > m_lineStart) {
        setState(State::Reading);
        arm(Timer::Reading, m_limits.handshakeMs);
    } else {
        setState(State::Idle);
        arm(Timer::Idle, m_limits.idleMs);
    }
}
