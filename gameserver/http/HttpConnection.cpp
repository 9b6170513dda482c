#include "HttpConnection.h"
#include "TlsContext.h"
#include "metrics/Metrics.h"

#include <QHostAddress>
#include <cerrno>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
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

// The answer to a HEAD request has the head the answer to a GET would have, its length
// included, and no body (RFC 9110 9.3.2).
QByteArray response(int status, const QByteArray &body, bool keepAlive, bool http10, bool head)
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
    if (!head)
        out += body;
    return out;
}

constexpr int kReadChunk = 16 * 1024;
constexpr int kWriteChunk = 16 * 1024; // one TLS record
constexpr qint64 kMaxUnsent = 256 * 1024;
constexpr qsizetype kCompactAt = 64 * 1024;
constexpr int kLingerMs = 2000;
constexpr qint64 kLingerMaxBytes = 8 * 1024 * 1024;
} // namespace

HttpConnection::HttpConnection(int descriptor, TlsContext &tls, SocketPoll &poll, const Limits &limits,
                               QObject *parent)
    : QObject(parent), m_fd(descriptor), m_tls(tls), m_limits(limits), m_poll(poll),
      m_reader({limits.maxRequestLine, limits.maxHeaderBytes})
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpConnection::onTimeout);
    wantRead(true);
    arm(Timer::Handshake, m_limits.handshakeMs);
}

HttpConnection::~HttpConnection()
{
    if (m_fd >= 0) {
        m_poll.forget(m_fd, this);
        ::close(m_fd);
    }
    if (m_ssl)
        SSL_free(m_ssl);
}

void HttpConnection::socketReady(bool readable, bool writable)
{
    // Output first: what is owed to the client goes before more is read from it.
    if (writable && m_wantWrite)
        onWriteReady();
    if (readable && m_wantRead && m_state != State::Closed)
        onReadReady();
}

void HttpConnection::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    if (s == State::Busy) {
        // The server has the word: no time-out runs, and the next quiet spell starts afresh.
        m_timer.stop();
        m_timerKind = Timer::None;
    }
    if (m_progress)
        m_progress(s);
}

void HttpConnection::progressed()
{
    if (m_progress)
        m_progress(m_state);
}

void HttpConnection::arm(Timer kind, int ms)
{
    if (m_timerKind == kind && m_timer.isActive())
        return;
    m_timerKind = kind;
    m_timer.start(ms);
}

void HttpConnection::wantWrite(bool on)
{
    if (m_wantWrite == on || m_fd < 0)
        return;
    m_wantWrite = on;
    m_poll.watch(m_fd, this, m_wantRead, m_wantWrite);
}

void HttpConnection::wantRead(bool on)
{
    if (m_wantRead == on || m_fd < 0)
        return;
    m_wantRead = on;
    m_poll.watch(m_fd, this, m_wantRead, m_wantWrite);
}

void HttpConnection::updateReading()
{
    bool want = false;
    switch (m_state) {
    case State::Silent:
    case State::Handshake:
        want = true;
        break;
    case State::Closed:
        want = false;
        break;
    default:
        // The poll reports readiness for as long as it lasts: input the connection is not
        // reading now must not be reported.
        want = m_closing ? !m_peerEnded
                         : !m_stopReading && qsizetype(m_slots.size()) < m_limits.maxPipelined && !m_outputFull;
        break;
    }
    wantRead(want);
}

void HttpConnection::onReadReady()
{
    switch (m_state) {
    case State::Silent: {
        char first;
        const ssize_t n = ::recv(m_fd, &first, 1, MSG_PEEK);
        if (n > 0)
            startTls();
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            finish(); // gone before saying anything: no TLS was ever set up for it
        return;
    }
    case State::Handshake:
        handshake();
        return;
    case State::Closed:
        return;
    default:
        if (m_closing) {
            drain();
            return;
        }
        if (m_retryBytes > 0 && !m_wantWrite) {
            writeOut();
            if (m_state == State::Closed)
                return;
            afterWrite();
        }
        onReadable();
        return;
    }
}

void HttpConnection::takeWaiting()
{
    if (m_state == State::Silent)
        onReadReady();
}

void HttpConnection::onWriteReady()
{
    if (m_state == State::Handshake) {
        handshake();
        return;
    }
    if (m_state == State::Closed)
        return;
    writeOut();
    if (m_state == State::Closed)
        return;
    afterWrite();
    if (m_state == State::Closed)
        return;
    settle();
    updateReading();
}

void HttpConnection::startTls()
{
    m_ssl = m_tls.newSession();
    if (!m_ssl || SSL_set_fd(m_ssl, m_fd) != 1) {
        ERR_clear_error();
        finish();
        return;
    }
    SSL_set_accept_state(m_ssl);
    sockaddr_storage address = {};
    socklen_t length = sizeof(address);
    if (::getpeername(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        const QHostAddress peer(reinterpret_cast<sockaddr *>(&address));
        bool v4 = false;
        const quint32 ip4 = peer.toIPv4Address(&v4);
        m_peer = v4 ? QHostAddress(ip4).toString() : peer.toString();
    }
    setState(State::Handshake);
    handshake();
}

void HttpConnection::handshake()
{
    ERR_clear_error();
    const int r = SSL_do_handshake(m_ssl);
    if (r == 1) {
        wantWrite(false);
        setState(State::Idle);
        settle();
        onReadable();
        return;
    }
    switch (SSL_get_error(m_ssl, r)) {
    case SSL_ERROR_WANT_READ:
        wantWrite(false);
        progressed();
        return;
    case SSL_ERROR_WANT_WRITE:
        wantWrite(true);
        progressed();
        return;
    case SSL_ERROR_SSL:
        Metrics::handshakeFailed();
        // Refused (a protocol version, suite or group the server does not take). The alert
        // that says why has been written; our side ends, and what the client still sends is
        // read and dropped for a moment, so that it reads the alert instead of a reset.
        ERR_clear_error();
        wantWrite(false);
        m_closing = true;
        m_stopReading = true;
        m_shutdownSent = true;
        ::shutdown(m_fd, SHUT_WR);
        m_halfClosed = true;
        setState(State::Reading);
        settle();
        updateReading();
        return;
    default:
        Metrics::handshakeFailed();
        ERR_clear_error();
        finish();
        return;
    }
}

void HttpConnection::onTimeout()
{
    if (m_timerKind == Timer::Handshake && !m_closing) Metrics::handshakeFailed();
    if (m_timerKind == Timer::Idle && !m_closing) {
        // A quiet keep-alive connection says goodbye; one that lingers after it is cut.
        m_closing = true;
        m_stopReading = true;
        linger();
        if (m_state == State::Closed)
            return;
        settle();
        updateReading();
        return;
    }
    finish();
}

void HttpConnection::abort()
{
    finish();
}

void HttpConnection::finish()
{
    if (m_state == State::Closed)
        return;
    m_poll.forget(m_fd, this);
    m_wantRead = m_wantWrite = false;
    if (m_ssl) {
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    ::close(m_fd);
    m_fd = -1;
    m_timer.stop();
    m_timerKind = Timer::None;
    m_slots.clear();
    m_out.clear();
    m_outAt = 0;
    setState(State::Closed);
    emit closed();
}

void HttpConnection::onReadable()
{
    m_resumePosted = false;
    if (m_state == State::Closed || m_state == State::Silent || m_state == State::Handshake)
        return;
    if (m_closing) {
        drain();
        return;
    }
    bool arrived = false;
    while (!m_stopReading) {
        if (qsizetype(m_slots.size()) >= m_limits.maxPipelined)
            break; // the rest waits until answers have gone out
        if (unsent() > kMaxUnsent) {
            // A client that sends but does not read its answers is not read either, until
            // it has taken them.
            m_outputFull = true;
            break;
        }
        HttpRequest r;
        if (m_reader.next(&r) != HttpRequestReader::Result::NeedMore) {
            take(r);
            continue;
        }
        char buffer[kReadChunk];
        ERR_clear_error();
        const int n = SSL_read(m_ssl, buffer, sizeof(buffer));
        if (n > 0) {
            m_reader.feed(buffer, n);
            arrived = true;
            continue;
        }
        const int e = SSL_get_error(m_ssl, n);
        if (e == SSL_ERROR_WANT_READ)
            break;
        if (e == SSL_ERROR_WANT_WRITE) {
            wantWrite(true);
            break;
        }
        // The client has ended the connection, or it broke: nothing more is read or answered.
        ERR_clear_error();
        finish();
        return;
    }
    settle();
    if (arrived && m_state == State::Reading)
        progressed();
    updateReading();
}

void HttpConnection::take(const HttpRequest &r)
{
    Slot slot;
    slot.seq = m_nextSeq++;
    slot.http10 = r.http10;
    slot.keepAlive = r.keepAlive;
    slot.head = r.head;
    m_slots.push_back(slot);
    if (!slot.keepAlive) {
        m_stopReading = true;
        m_clientCloses = !r.refusal;
    }
    setState(State::Busy);
    emit request(slot.seq, r);
}

void HttpConnection::drain()
{
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
        if (n > 0) {
            m_lingerBytes += n;
            if (m_lingerBytes > kLingerMaxBytes) {
                finish();
                return;
            }
            continue;
        }
        if (n == 0) {
            m_peerEnded = true;
            if (m_halfClosed) {
                finish(); // both sides have ended
                return;
            }
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            finish();
            return;
        }
        break;
    }
    progressed();
    updateReading();
}

void HttpConnection::answer(quint64 seq, int status, const QByteArray &jsonBody)
{
    if (m_state == State::Closed)
        return;
    for (Slot &s : m_slots) {
        if (s.seq == seq) {
            if (s.ready)
                return;
            s.ready = true;
            s.bytes = response(status, jsonBody, s.keepAlive, s.http10, s.head);
            break;
        }
    }
    flush();
}

void HttpConnection::flush()
{
    while (!m_slots.empty() && m_slots.front().ready) {
        const Slot s = std::move(m_slots.front());
        m_slots.pop_front();
        m_out += s.bytes;
        if (!s.keepAlive) {
            m_slots.clear();
            m_closing = true;
            m_stopReading = true;
            break;
        }
    }
    // What the connection is now counts before its answers go out: whoever reads them may
    // act on it at once.
    settle();
    writeOut();
    if (m_state == State::Closed)
        return;
    afterWrite();
    if (m_state == State::Closed)
        return;
    settle();
    // Answers made room for requests that were held back: read on, but from the event loop,
    // not from inside whoever just answered.
    if (!m_closing && !m_stopReading && qsizetype(m_slots.size()) < m_limits.maxPipelined && !m_outputFull
        && (m_reader.hasBuffered() || SSL_has_pending(m_ssl)))
        resumeLater();
    updateReading();
}

void HttpConnection::resumeLater()
{
    if (m_resumePosted)
        return;
    m_resumePosted = true;
    QMetaObject::invokeMethod(this, &HttpConnection::onReadable, Qt::QueuedConnection);
}

void HttpConnection::writeOut()
{
    while (unsent() > 0) {
        const int bytes = m_retryBytes > 0 ? m_retryBytes : int(std::min<qint64>(unsent(), kWriteChunk));
        ERR_clear_error();
        const int n = SSL_write(m_ssl, m_out.constData() + m_outAt, bytes);
        if (n > 0) {
            m_outAt += n;
            m_retryBytes = 0;
            continue;
        }
        const int e = SSL_get_error(m_ssl, n);
        if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) {
            // Tried again with the same bytes once the socket takes more (or, for a read the
            // TLS layer needs first, when input comes); they may have moved meanwhile.
            m_retryBytes = bytes;
            wantWrite(e == SSL_ERROR_WANT_WRITE);
            if (m_outAt >= kCompactAt) {
                m_out.remove(0, m_outAt);
                m_outAt = 0;
            }
            return;
        }
        ERR_clear_error();
        finish();
        return;
    }
    m_out.clear();
    m_outAt = 0;
    wantWrite(false);
}

void HttpConnection::afterWrite()
{
    if (m_outputFull && unsent() <= kMaxUnsent / 2) {
        m_outputFull = false;
        resumeLater();
    }
    if (m_closing && unsent() == 0)
        linger();
}

void HttpConnection::linger()
{
    // Closing at once with the client's unread bytes still arriving would reset the
    // connection, and the client could lose the answer (a refusal above all) before it
    // reads it. So the answer goes out, then the TLS goodbye and the end of our side, and
    // what the client still sends is read and dropped for a moment before the connection
    // is cut.
    if (m_halfClosed || m_state == State::Closed || unsent() > 0)
        return;
    if (!m_shutdownSent) {
        ERR_clear_error();
        const int r = SSL_shutdown(m_ssl);
        if (r < 0 && SSL_get_error(m_ssl, r) == SSL_ERROR_WANT_WRITE) {
            wantWrite(true);
            return;
        }
        ERR_clear_error();
        m_shutdownSent = true;
    }
    wantWrite(false);
    ::shutdown(m_fd, SHUT_WR);
    m_halfClosed = true;
    // A client that asked for the close sends no more requests: when nothing of it is
    // waiting unread, closing now resets nothing it could still need, and no wake-up is
    // spent on its own goodbye. Anything else it sent is read and dropped as above.
    int waiting = 0;
    if (m_peerEnded
        || (m_clientCloses && !m_reader.hasBuffered() && SSL_pending(m_ssl) == 0
            && ::ioctl(m_fd, FIONREAD, &waiting) == 0 && waiting == 0))
        finish();
}

void HttpConnection::settle()
{
    if (m_state == State::Closed || m_state == State::Silent || m_state == State::Handshake)
        return;
    if (m_closing) {
        // An answer the client does not take is given up after a while, and so is the
        // moment of reading what it still sends after the last answer.
        setState(State::Reading);
        if (m_halfClosed)
            arm(Timer::Linger, kLingerMs);
        else
            arm(Timer::Closing, m_limits.handshakeMs);
        return;
    }
    if (!m_slots.empty()) {
        setState(State::Busy);
        m_timer.stop();
        m_timerKind = Timer::None;
        return;
    }
    if (m_reader.midRequest()) {
        setState(State::Reading);
        arm(Timer::Reading, m_limits.handshakeMs);
    } else {
        setState(State::Idle);
        arm(Timer::Idle, m_limits.idleMs);
    }
}
