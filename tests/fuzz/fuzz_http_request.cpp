// The gameserver's HTTP request reader: any bytes from a client, arriving in pieces of any
// size. The first two bytes choose the piece size; the same bytes read in one piece must
// give the same requests and refusals, whatever the split.
#include "http/HttpRequestReader.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
// Small limits, so that they are met often.
const HttpRequestReader::Limits kLimits = {256, 512};

bool cleanTarget(const QByteArray &bytes)
{
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f || c == '#')
            return false;
    }
    return true;
}

void check(const HttpRequest &r, HttpRequestReader::Result result)
{
    if (result == HttpRequestReader::Result::Refused) {
        const bool known = r.refusal == 400 || r.refusal == 414 || r.refusal == 431 || r.refusal == 505;
        if (!known || r.refusalText.isEmpty() || r.keepAlive)
            __builtin_trap();
        return;
    }
    if (r.refusal != 0 || r.method.isEmpty() || r.method.size() > 32 || !r.path.startsWith('/') || r.path.contains('?')
        || !cleanTarget(r.path) || !cleanTarget(r.query) || r.head != (r.method == "HEAD"))
        __builtin_trap();
}

struct Outcome
{
    HttpRequestReader::Result result;
    HttpRequest request;
    bool operator==(const Outcome &o) const
    {
        return result == o.result && request.method == o.request.method && request.path == o.request.path
            && request.query == o.request.query && request.refusal == o.request.refusal
            && request.keepAlive == o.request.keepAlive && request.http10 == o.request.http10;
    }
};

std::vector<Outcome> read(const char *bytes, size_t size, size_t piece)
{
    std::vector<Outcome> out;
    HttpRequestReader reader(kLimits);
    for (size_t at = 0; at < size && !reader.finished(); at += piece) {
        reader.feed(bytes + at, qsizetype(std::min(piece, size - at)));
        for (;;) {
            Outcome o;
            o.result = reader.next(&o.request);
            if (o.result == HttpRequestReader::Result::NeedMore)
                break;
            check(o.request, o.result);
            out.push_back(o);
        }
        // Whatever waits for the rest of a line stays within the limits.
        if (reader.pendingBytes() > std::max(kLimits.maxRequestLine, kLimits.maxHeaderBytes))
            __builtin_trap();
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t piece = 1 + ((size_t(data[0]) << 8 | data[1]) % 1024);
    const char *bytes = reinterpret_cast<const char *>(data + 2);
    size -= 2;
    if (read(bytes, size, piece) != read(bytes, size, size ? size : 1))
        __builtin_trap();
    return 0;
}
