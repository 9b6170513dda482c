// The HTTP answer reader: any bytes from the server, arriving in pieces of any size. The
// first two bytes choose the piece size, so the same answer is also read split anywhere.
#include "core/HttpResponseReader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t piece = 1 + ((size_t(data[0]) << 8 | data[1]) % 4096);
    const char *bytes = reinterpret_cast<const char *>(data + 2);
    size -= 2;
    // A small cap, so that the size limits are met often.
    HttpResponseReader reader(4096, 2048);
    for (size_t at = 0; at < size && reader.state() == HttpResponseReader::State::Reading; at += piece)
        reader.feed(bytes + at, qsizetype(std::min(piece, size - at)));
    reader.finish();
    if (reader.state() == HttpResponseReader::State::Done) {
        // A whole answer has a status and never more body than the cap.
        if (reader.status() < 100 || reader.status() > 599 || reader.body().size() > 4096)
            __builtin_trap();
    } else if (reader.error().isEmpty()) {
        __builtin_trap();
    }
    return 0;
}
