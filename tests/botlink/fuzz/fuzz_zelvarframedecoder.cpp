// Feeds arbitrary bytes to the bot frame decoder twice, once whole and once in
// chunks of varying size, and stops on any difference in the records or the
// final state: a frame must decode the same however the stream is split.
// Memory and undefined-behaviour errors are caught by the sanitizers.

#include "botlink/zelvarframedecoder.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Recorder
{
    QByteArray records;
    ZelvarFrameDecoder decoder{
        [this](const ZelvarObjectInfo& info) {
            records += "I" + QByteArray::number(info.objId) + ',' + info.name.toUtf8().toHex() + ','
                       + QByteArray::number(info.x) + ',' + QByteArray::number(info.y) + ','
                       + QByteArray::number(info.z) + ',' + QByteArray::number(info.reserved) + ';';
        },
        [this](const ZelvarObjectMovingInfo& info) {
            records += "M" + QByteArray::number(info.objId) + ',' + QByteArray::number(info.x) + ','
                       + QByteArray::number(info.y) + ',' + QByteArray::number(info.z) + ';';
        }};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    // The first byte seeds the chunk sizes; the rest is the stream.
    unsigned seed = data[0];
    const char* stream = reinterpret_cast<const char*>(data + 1);
    const int length = int(size - 1);

    Recorder whole;
    whole.decoder.feed(stream, length);

    Recorder chunked;
    for (int at = 0; at < length;) {
        seed = seed * 1103515245u + 12345u;
        const int chunk = qMin(1 + int(seed >> 16) % 40, length - at);
        chunked.decoder.feed(stream + at, chunk);
        at += chunk;
    }

    if (whole.records != chunked.records || whole.decoder.status() != chunked.decoder.status()
        || whole.decoder.bufferedBytes() != chunked.decoder.bufferedBytes())
        __builtin_trap();
    return 0;
}
