/*
 * Turns buffered bytes into HTTP/1.x requests, one line at a time. Bytes enter through feed(), and
 * next() cuts the buffer at newlines, giving the first non-blank line to requestLine() and later
 * ones to header() until a blank line completes the request. Both parsers collect into m_request
 * and a few flags, and report a bad line through fail(), whose status and text next() passes to
 * refuse(). One feed may hold several requests, so a caller has to repeat next() until it returns
 * NeedMore. Once m_done is set, further input is dropped for good.
 */
#include "HttpRequestReader.h"

#include <cstring>

namespace {
// The characters of a method or header name (RFC 9110 "tchar").
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // strchr() also matches the terminating zero of its list, so a NUL byte has to be ruled out
    // first.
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

// Only s is folded, so lowerWord must already be lower case. s is a slice of the buffer with no
// terminator, hence the explicit length.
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
} // namespace

// Keeps the pointer, not a copy, so text must outlive the call; string literals do. The constant
// false lets a parser refuse a line in one return statement.
bool HttpRequestReader::fail(int status, const char *text)
{
    m_failStatus = status;
    m_failText = text;
    return false;
}

void HttpRequestReader::feed(const char *bytes, qsizetype size)
{
    if (m_done || size <= 0)
        return;
    // What earlier requests used is dropped before more is added, so the buffer holds at
    // most one unfinished request and what came with it.
    if (m_lineStart > 0) {
        m_in.remove(0, m_lineStart);
        // Both offsets move with the bytes: a line start of 40 and a scan position of 55 become 0
        // and 15.
        m_scan -= m_lineStart;
        m_lineStart = 0;
    }
    m_in.append(bytes, size);
}

HttpRequestReader::Result HttpRequestReader::refuse(HttpRequest *out, int status, const char *text)
{
    // Taken before reset() wipes it. A refused header line still hands out the method and path
    // already read, while a refused request line leaves them empty.
    HttpRequest r = std::move(m_request);
    r.refusal = status;
    r.refusalText = text;
    r.keepAlive = false;
    *out = std::move(r);
    reset();
    m_done = true;
    m_in.clear();
    m_lineStart = m_scan = 0;
    return Result::Refused;
}

// Clears what belongs to one request. The buffer, its offsets and m_done stay, so pipelined
// requests behind this one survive.
void HttpRequestReader::reset()
{
    m_phase = Phase::RequestLine;
    m_request = HttpRequest();
    m_headerBytes = 0;
    m_closeAsked = false;
    m_keepAliveAsked = false;
    m_hasBody = false;
    m_contentLength = -1;
}

HttpRequestReader::Result HttpRequestReader::next(HttpRequest *out)
{
    if (m_done)
        return Result::NeedMore;
    for (;;) {
        // All header lines share one budget, line ends and the closing blank line included: with
        // 8192 allowed and 8000 used, the next line may take 192 bytes.
        const int limit = m_phase == Phase::RequestLine ? m_limits.maxRequestLine : m_limits.maxHeaderBytes - m_headerBytes;
        // Only what arrived since the last look is searched: reading stays linear in the input.
        const qsizetype nl = m_in.indexOf('\n', m_scan);
        const qsizetype lineBytes = nl < 0 ? m_in.size() - m_lineStart : nl + 1 - m_lineStart;
        // Refused as soon as the limit is passed, before the rest of the line is read.
        if (lineBytes > limit) {
            return m_phase == Phase::RequestLine ? refuse(out, 414, "query too long")
                                                 : refuse(out, 431, "headers too large");
        }
        if (nl < 0) {
            m_scan = m_in.size();
            return Result::NeedMore;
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
                return refuse(out, m_failStatus, m_failText);
            m_phase = Phase::Headers;
            m_headerBytes = 0;
            continue;
        }
        // The limit check above has bounded lineBytes, so it fits an int and the sum cannot pass
        // maxHeaderBytes.
        m_headerBytes += int(lineBytes);
        if (size > 0) {
            if (!header(line, size))
                return refuse(out, m_failStatus, m_failText);
            continue;
        }
        // The blank line: the request is whole. Bodies are never read, so a request that
        // carries one is the last of its connection.
        HttpRequest r = std::move(m_request);
        // HTTP/1.1 stays open unless told to close, HTTP/1.0 closes unless asked to stay, and
        // close wins if both are asked. After a body the unread bytes would be taken for a request
        // line. This must be worked out before reset() clears the flags.
        r.keepAlive = !m_hasBody && !m_closeAsked && (!r.http10 || m_keepAliveAsked);
        r.head = r.method == "HEAD";
        reset();
        if (!r.keepAlive) {
            m_done = true;
            m_in.clear();
            m_lineStart = m_scan = 0;
        }
        *out = std::move(r);
        return Result::Request;
    }
}

bool HttpRequestReader::requestLine(const char *line, qsizetype size)
{
    // method SP target SP version, one space each, nothing else.
    const char *end = line + size;
    const char *sp1 = static_cast<const char *>(std::memchr(line, ' ', size_t(size)));
    const char *sp2 = sp1 ? static_cast<const char *>(std::memchr(sp1 + 1, ' ', size_t(end - sp1 - 1))) : nullptr;
    if (!sp1 || !sp2 || std::memchr(sp2 + 1, ' ', size_t(end - sp2 - 1)))
        return fail(400, "bad request");
    const qsizetype methodSize = sp1 - line;
    if (methodSize > 32 || !isToken(line, methodSize))
        return fail(400, "bad request");
    const char *target = sp1 + 1;
    const qsizetype targetSize = sp2 - target;
    if (targetSize <= 0 || target[0] != '/')
        return fail(400, "bad request");
    for (qsizetype i = 0; i < targetSize; ++i)
        if (static_cast<unsigned char>(target[i]) <= 0x20 || static_cast<unsigned char>(target[i]) >= 0x7f)
            return fail(400, "bad request");
    const char *version = sp2 + 1;
    const qsizetype versionSize = end - version;
    // The length is tested first, so the fixed indexes stay inside the line. A malformed version
    // gets 400; a well-formed one with another major number, such as HTTP/2.0, gets 505 below.
    if (versionSize != 8 || std::memcmp(version, "HTTP/", 5) != 0 || version[6] != '.' || version[5] < '0'
        || version[5] > '9' || version[7] < '0' || version[7] > '9')
        return fail(400, "bad request");
    if (version[5] != '1')
        return fail(505, "HTTP version not supported");
    m_request.http10 = version[7] == '0';
    m_request.method = QByteArray(line, methodSize);
    qsizetype pathEnd = targetSize;
    const char *q = static_cast<const char *>(std::memchr(target, '?', size_t(targetSize)));
    const char *hash = static_cast<const char *>(std::memchr(target, '#', size_t(targetSize)));
    const qsizetype targetEnd = hash ? hash - target : targetSize;
    // A '?' behind the '#' belongs to the fragment, which is dropped. "/a?b=1#c" has q at 2 and
    // targetEnd at 6, giving path "/a" and the 3-byte query "b=1"; "/a#b?c" gives path "/a" and no
    // query.
    if (q && q - target < targetEnd) {
        pathEnd = q - target;
        m_request.query = QByteArray(q + 1, targetEnd - pathEnd - 1);
    } else {
        pathEnd = targetEnd;
    }
    m_request.path = QByteArray(target, pathEnd);
    return true;
}

bool HttpRequestReader::header(const char *line, qsizetype size)
{
    const char *colon = static_cast<const char *>(std::memchr(line, ':', size_t(size)));
    // A name with blanks around it, or a folded continuation line, is refused.
    if (!colon || !isToken(line, colon - line))
        return fail(400, "bad request");
    const char *value = colon + 1;
    const char *end = line + size;
    for (const char *p = value; p < end; ++p)
        if ((static_cast<unsigned char>(*p) < 0x20 && *p != '\t') || *p == 0x7f)
            return fail(400, "bad request");
    while (value < end && (*value == ' ' || *value == '\t'))
        ++value;
    while (end > value && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    const qsizetype nameSize = colon - line;
    if (equalsIgnoringCase(line, nameSize, "content-length")) {
        // Eighteen digits stay below the qint64 maximum, so the sum below cannot overflow.
        if (end - value < 1 || end - value > 18)
            return fail(400, "bad request");
        qint64 n = 0;
        for (const char *p = value; p < end; ++p) {
            if (*p < '0' || *p > '9')
                return fail(400, "bad request");
            n = n * 10 + (*p - '0');
        }
        // A repeated length is accepted only with the same value; 5 followed by 7 leaves the end
        // of the body ambiguous.
        if (m_contentLength >= 0 && m_contentLength != n)
            return fail(400, "bad request");
        m_contentLength = n;
        if (n > 0)
            m_hasBody = true;
    } else if (equalsIgnoringCase(line, nameSize, "transfer-encoding")) {
        m_hasBody = true;
    } else if (equalsIgnoringCase(line, nameSize, "connection")) {
        const char *p = value;
        // The value is a comma-separated list, and repeated headers add to the same flags:
        // "keep-alive, Close" sets both.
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
