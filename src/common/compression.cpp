/*
 * Decodes qCompress-format blobs by driving zlib directly, with an output buffer sized once from
 * the checked header and never grown. Both decoders read that header through the same helper, and
 * the exact one then delegates to the bounded one.
 */
#include "compression.h"

#include <zlib.h>

#include <limits>

namespace Compression {

std::optional<quint32> announcedSize(const QByteArray& data)
{
    if (data.size() < 4)
        return std::nullopt;
    // Unsigned bytes keep values above 127 from sign-extending in the shifts; 00 00 01 02 reads as
    // 258.
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

std::optional<QByteArray> uncompressBounded(const QByteArray& data, quint32 maxSize)
{
    const std::optional<quint32> size = announcedSize(data);
    // The int limit keeps the cast for the buffer size from overflowing, however large maxSize is.
    if (!size || *size > maxSize || *size > quint32(std::numeric_limits<int>::max() - 1))
        return std::nullopt;
    if (*size == 0) // qCompress writes a bare header for empty data
        return QByteArray();
    QByteArray out(int(*size), Qt::Uninitialized);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return std::nullopt;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData() + 4));
    zs.avail_in = uInt(data.size() - 4);
    // One spare byte: a stream that fills it produced more than it announced.
    char spare = 0;
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    int rc = inflate(&zs, Z_FINISH);
    // A full buffer may only mean the stream's trailer is still unread, so inflate runs again:
    // announced 10, an eleventh byte fills the spare and fails.
    if (rc != Z_STREAM_END && zs.avail_out == 0) {
        zs.next_out = reinterpret_cast<Bytef*>(&spare);
        zs.avail_out = 1;
        rc = inflate(&zs, Z_FINISH);
        if (zs.avail_out == 0)
            rc = Z_DATA_ERROR;
    }
    // Rejects a stream that ends early, which would leave uninitialised bytes in the buffer.
    const bool complete = rc == Z_STREAM_END && zs.total_out == uLong(*size);
    inflateEnd(&zs);
    if (!complete)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> uncompressExact(const QByteArray& data, quint32 expectedSize)
{
    const std::optional<quint32> size = announcedSize(data);
    if (!size || *size != expectedSize)
        return std::nullopt;
    return uncompressBounded(data, expectedSize);
}

} // namespace Compression
