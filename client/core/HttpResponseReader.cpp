/*
 * Parses an HTTP/1.x answer step by step, however its bytes are cut up on arrival. feed() appends
 * to m_buf, and run() loops over m_phase, taking one line or one stretch of body at a time, until
 * it needs more bytes or the state leaves Reading. The header fields settle the framing, which
 * startBody() fixes at the blank line; body bytes then pass through append(), which holds the size
 * cap. Done and Failed are final. A body framed only by the connection's end becomes Done in
 * finish().
 */
#include "core/HttpResponseReader.h"

#include <QList>
#include <limits>

namespace {
// Bounds a chunk size line whose end has not arrived yet; these lines do not count toward the head
// cap.
constexpr qsizetype kMaxChunkLine = 1024;

bool equalsNoCase(const QByteArray &a, const char *b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A run of decimal digits, no sign, no blanks; false past limit or on anything else.
bool decimal(const QByteArray &text, qint64 limit, qint64 *out, bool *over)
{
    *over = false;
    if (text.isEmpty())
        return false;
    qint64 n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        // Tests n * 10 + digit against limit without computing it, so nothing overflows. With
        // limit 25 and n at 2, a 5 gives 20 / 10 = 2 and passes, while a 6 gives 19 / 10 = 1 and
        // is over.
        if (n > (limit - (c - '0')) / 10) {
            *over = true;
            return false;
        }
        n = n * 10 + (c - '0');
    }
    *out = n;
    return true;
}
} // namespace

HttpResponseReader::HttpResponseReader(qsizetype maxBody, qsizetype maxHead)
    : m_maxBody(maxBody), m_maxHead(maxHead)
{
}

// The partial body is dropped and its memory given back, but m_status stays, so a caller can still
// report it. Setting m_state also ends the loop in run(), which ignores what readStatusLine(),
// readField() and startBody() return.
HttpResponseReader::State HttpResponseReader::fail(const QString &why)
{
    m_state = State::Failed;
    m_error = why;
    m_buf.clear();
    m_body.clear();
    m_body.squeeze();
    return m_state;
}

HttpResponseReader::State HttpResponseReader::overCap(const QString &why)
{
    m_tooLarge = true;
    return fail(why);
}

bool HttpResponseReader::takeLine(QByteArray *line)
{
    const qsizetype nl = m_buf.indexOf('\n');
    if (nl < 0)
        return false;
    qsizetype len = nl;
    if (len > 0 && m_buf.at(len - 1) == '\r')
        --len;
    *line = m_buf.left(len);
    // The line end is counted too, so the head cap covers every byte taken. Trailer lines share
    // that budget with the head.
    m_buf.remove(0, nl + 1);
    if (m_phase == Phase::StatusLine || m_phase == Phase::Fields || m_phase == Phase::Trailer)
        m_headBytes += nl + 1;
    return true;
}

HttpResponseReader::State HttpResponseReader::feed(const char *data, qsizetype size)
{
    // Late bytes are not stored, only remembered, so that reusable() turns the connection down.
    if (m_state == State::Done && size > 0)
        m_extra = true;
    if (m_state != State::Reading || size <= 0)
        return m_state;
    m_started = true;
    m_buf.append(data, size);
    return run();
}

// Serves both Content-Length bodies and chunk data, with m_length counting down what is still due:
// with 10 due and 4 buffered, 4 are taken and 6 remain. Bytes past the count stay in m_buf.
bool HttpResponseReader::takeCounted()
{
    const qsizetype n = qsizetype(std::min<qint64>(m_length, m_buf.size()));
    if (append(m_buf.constData(), n) != State::Reading)
        return false;
    m_buf.remove(0, n);
    m_length -= n;
    return true;
}

HttpResponseReader::State HttpResponseReader::run()
{
    while (m_state == State::Reading) {
        QByteArray line;
        switch (m_phase) {
        case Phase::StatusLine:
        case Phase::Fields:
        case Phase::Trailer:
            if (!takeLine(&line)) {
                // The unfinished line counts as well, so a head that never sends a line end is
                // still stopped.
                if (m_headBytes + m_buf.size() > m_maxHead)
                    return overCap(QStringLiteral("answer head longer than %1 bytes").arg(m_maxHead));
                return m_state;
            }
            // A line that arrived whole never met the check above.
            if (m_headBytes > m_maxHead)
                return overCap(QStringLiteral("answer head longer than %1 bytes").arg(m_maxHead));
            if (m_phase == Phase::StatusLine) {
                readStatusLine(line);
            } else if (m_phase == Phase::Trailer) {
                if (line.isEmpty())
                    m_state = State::Done;
            } else if (line.isEmpty()) {
                if (m_status < 200) {
                    // An interim answer (100 Continue and the like): the real one follows.
                    m_phase = Phase::StatusLine;
                    // The interim head's framing must not decide how the real body is read.
                    // m_headBytes runs on, so a series of interim answers stays under the one head
                    // cap.
                    m_hasLength = m_chunked = m_otherCoding = false;
                    m_length = 0;
                } else {
                    startBody();
                }
            } else {
                readField(line);
            }
            break;
        case Phase::Body:
            if (m_framing == Framing::Length) {
                // Either the cap was passed and the state is Failed, or more of the body is due
                // and it is still Reading.
                if (!takeCounted() || m_length > 0)
                    return m_state;
                m_state = State::Done;
            } else { // until the connection ends
                // With no count to reach, the state stays Reading however much arrives.
                const QByteArray rest = m_buf;
                m_buf.clear();
                return append(rest.constData(), rest.size());
            }
            break;
        case Phase::ChunkSize: {
            if (!takeLine(&line)) {
                if (m_buf.size() > kMaxChunkLine)
                    return fail(QStringLiteral("chunk size line too long"));
                return m_state;
            }
            // A chunk extension is cut off and ignored: 1a;x=y leaves 1a, a chunk of 26 bytes.
            const qsizetype semi = line.indexOf(';');
            const QByteArray hex = (semi >= 0 ? line.left(semi) : line).trimmed();
            if (hex.isEmpty() || hex.size() > 16)
                return fail(QStringLiteral("bad chunk size"));
            qint64 size = 0;
            for (char c : hex) {
                int d;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                else
                    return fail(QStringLiteral("bad chunk size"));
                // Keeps size * 16 from overflowing; the exact test comes after the loop. With a
                // cap of 100 the bound is 101 / 16 = 6, so 64 (100 bytes) gets through and 70 is
                // refused at its second digit.
                if (size > (m_maxBody + 1) / 16) // no chunk this big could fit anyway
                    return overCap(QStringLiteral("answer larger than %1 bytes").arg(m_maxBody));
                size = size * 16 + d;
            }
            if (size == 0) {
                m_phase = Phase::Trailer;
            } else {
                // The cap is on all chunks together, and a chunk that would pass it is refused
                // before any of its data is stored.
                if (m_body.size() + size > m_maxBody)
                    return overCap(QStringLiteral("answer larger than %1 bytes").arg(m_maxBody));
                m_length = size;
                m_phase = Phase::ChunkData;
            }
            break;
        }
        case Phase::ChunkData: {
            // With an empty buffer takeCounted() would take nothing and still succeed, and the
            // loop would spin forever.
            if (m_buf.isEmpty() || !takeCounted())
                return m_state;
            if (m_length == 0)
                m_phase = Phase::ChunkEnd;
            break;
        }
        case Phase::ChunkEnd:
            if (!takeLine(&line)) {
                // A line end is at most CR LF, so three bytes without a newline cannot hold one.
                if (m_buf.size() > 2)
                    return fail(QStringLiteral("chunk not followed by its line end"));
                return m_state;
            }
            if (!line.isEmpty())
                return fail(QStringLiteral("chunk not followed by its line end"));
            m_phase = Phase::ChunkSize;
            break;
        }
    }
    return m_state;
}

HttpResponseReader::State HttpResponseReader::readStatusLine(const QByteArray &line)
{
    // HTTP/1.x SP three digits [SP reason]
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || line.at(7) < '0' || line.at(7) > '9'
        || line.at(8) != ' ' || (line.size() > 12 && line.at(12) != ' '))
        return fail(QStringLiteral("not an HTTP answer"));
    // The three digits sit at indexes 9 to 11, right after the version and its blank; the length
    // check above makes those reads valid.
    int status = 0;
    for (int i = 9; i < 12; ++i) {
        const char c = line.at(i);
        if (c < '0' || c > '9')
            return fail(QStringLiteral("not an HTTP answer"));
        status = status * 10 + (c - '0');
    }
    if (status < 100 || status > 599)
        return fail(QStringLiteral("HTTP status %1 out of range").arg(status));
    m_status = status;
    m_http11 = line.at(7) == '1';
    m_phase = Phase::Fields;
    return m_state;
}

HttpResponseReader::State HttpResponseReader::readField(const QByteArray &line)
{
    if (line.at(0) == ' ' || line.at(0) == '\t')
        return fail(QStringLiteral("folded header line"));
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return fail(QStringLiteral("bad header line"));
    const QByteArray name = line.left(colon);
    // A blank before the colon is refused; otherwise such a Content-Length would match no known
    // name and its value would be skipped.
    for (char c : name)
        if (c == ' ' || c == '\t')
            return fail(QStringLiteral("bad header line"));
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (equalsNoCase(name, "Content-Length")) {
        // A list of equal values is one length; different ones make the answer unreadable.
        for (const QByteArray &part : value.split(',')) {
            qint64 n = 0;
            bool over = false;
            if (!decimal(part.trimmed(), std::numeric_limits<qint64>::max(), &n, &over)) {
                if (over)
                    return overCap(QStringLiteral("answer larger than %1 bytes").arg(m_maxBody));
                return fail(QStringLiteral("bad Content-Length"));
            }
            // m_hasLength outlives this call, so repeated fields are compared just like the parts
            // of one list: 5, 5 is accepted and 5, 6 fails.
            if (m_hasLength && n != m_length)
                return fail(QStringLiteral("conflicting Content-Length"));
            m_hasLength = true;
            m_length = n;
        }
    } else if (equalsNoCase(name, "Connection")) {
        for (const QByteArray &part : value.split(','))
            m_closes = m_closes || equalsNoCase(part.trimmed(), "close");
    } else if (equalsNoCase(name, "Transfer-Encoding")) {
        // The last coding decides: chunked, or a body that runs to the end of the connection.
        for (const QByteArray &part : value.split(',')) {
            const QByteArray coding = part.trimmed();
            if (coding.isEmpty())
                continue;
            // Overwritten by each coding in turn, so gzip, chunked ends as chunked. Only the chunk
            // framing is removed later; the body stays compressed.
            m_chunked = equalsNoCase(coding, "chunked");
            m_otherCoding = !m_chunked;
        }
    }
    return m_state;
}

HttpResponseReader::State HttpResponseReader::startBody()
{
    // These answers have no body whatever their fields say, so waiting for one would stall.
    if (m_status == 204 || m_status == 304) {
        m_state = State::Done;
        return m_state;
    }
    // Transfer-Encoding wins over Content-Length, whose value may still be in m_length and is
    // reset here.
    if (m_chunked && !m_otherCoding) {
        m_framing = Framing::Chunked;
        m_phase = Phase::ChunkSize;
        m_length = 0;
    } else if (m_otherCoding || !m_hasLength) {
        m_framing = Framing::UntilClose;
        m_phase = Phase::Body;
    } else {
        // Refused on the announced length, before any body byte is stored.
        if (m_length > m_maxBody)
            return overCap(QStringLiteral("answer larger than %1 bytes").arg(m_maxBody));
        m_framing = Framing::Length;
        m_phase = Phase::Body;
        if (m_length == 0)
            m_state = State::Done;
    }
    return m_state;
}

HttpResponseReader::State HttpResponseReader::append(const char *data, qsizetype size)
{
    if (size <= 0)
        return m_state;
    // A body of exactly m_maxBody bytes fits; a piece that would pass the cap is refused whole,
    // not cut.
    if (m_body.size() + size > m_maxBody)
        return overCap(QStringLiteral("answer larger than %1 bytes").arg(m_maxBody));
    m_body.append(data, size);
    return m_state;
}

bool HttpResponseReader::reusable() const
{
    // Surplus bytes show in two ways: those that came along with the answer's end are still in
    // m_buf, those fed later set m_extra.
    return m_state == State::Done && m_http11 && !m_closes && !m_extra && m_buf.isEmpty()
        && m_framing != Framing::UntilClose;
}

HttpResponseReader::State HttpResponseReader::finish()
{
    if (m_state != State::Reading)
        return m_state;
    if (m_phase == Phase::Body && m_framing == Framing::UntilClose) {
        m_state = State::Done;
        return m_state;
    }
    // Nothing arrived at all, which gets its own message, apart from an answer that was cut off.
    if (!m_started)
        return fail(QStringLiteral("connection closed without an answer"));
    return fail(QStringLiteral("connection closed before the answer was complete"));
}
