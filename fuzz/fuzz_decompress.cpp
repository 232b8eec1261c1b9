// Bounded decompression of qCompress data (size header checked before inflating).
#include "fuzzsupport.h"

#include "compression.h"

#include <QByteArray>

#include <cstdlib>

CHROMALYNE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char*>(data), int(size));
    constexpr quint32 Cap = 1 << 20;
    const std::optional<QByteArray> out = Compression::uncompressBounded(in, Cap);
    if (out) {
        // What comes out is exactly what the header announced, within the cap.
        const quint32 announced = size >= 4 ? (quint32(data[0]) << 24 | quint32(data[1]) << 16
                                               | quint32(data[2]) << 8 | quint32(data[3]))
                                            : 0;
        if (quint32(out->size()) != announced || quint32(out->size()) > Cap)
            std::abort();
        // And the exact form agrees with the bounded one.
        const std::optional<QByteArray> exact = Compression::uncompressExact(in, announced);
        if (!exact || *exact != *out)
            std::abort();
    }
    return 0;
}
