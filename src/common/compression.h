#pragma once

#include <QByteArray>

#include <optional>

// qCompress-format data (4-byte big-endian size header, then a zlib stream) decoded with a hard
// bound: the header is checked before anything is allocated and the stream may not produce more
// than the header announced. Use for every compressed blob that comes from outside (files,
// records, the cloud), where qUncompress would trust the header and keep growing its buffer.
namespace Compression {

// The size the header announces, or nothing when the data is shorter than a header.
std::optional<quint32> announcedSize(const QByteArray& data);

// Decodes when the announced size is at most maxSize and the stream yields exactly that many
// bytes; nothing otherwise.
std::optional<QByteArray> uncompressBounded(const QByteArray& data, quint32 maxSize);

// Decodes only when the announced size is exactly expectedSize (fixed-size planes and pictures).
std::optional<QByteArray> uncompressExact(const QByteArray& data, quint32 expectedSize);

} // namespace Compression
