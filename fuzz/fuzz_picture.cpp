// One outside picture through the checked decoding. Byte 0 chooses how it is read: bit 0 the
// format given as JPEG, bit 1 turned upright by its orientation tag, bit 2 the format decided
// from the content all the same (the phone's upload is 3; a cloud photo of the case window,
// the printer or the viewer, format from the content, is 0); the rest are the picture's bytes.
// Small bounds keep each input fast; nothing decoded may exceed them or differ from the size
// its header stated.
#include "fuzzsupport.h"

#include "safepicture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cstdlib>

CHROMALYNE_FUZZ_INIT

namespace {
const SafePicture::Limits kLimits{512, qint64(512) * 512 * 4};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, (mode & 1) ? QByteArray("jpeg") : QByteArray());
    reader.setAutoTransform((mode & 2) != 0);
    reader.setDecideFormatFromContent((mode & 4) != 0);

    const SafePicture::Header header = SafePicture::inspect(reader, kLimits);
    const SafePicture::Picture picture = SafePicture::decode(reader, header, kLimits);
    if (picture.image.isNull()) {
        if (picture.verdict == SafePicture::Verdict::Fits)
            std::abort();
        return 0;
    }
    if (header.verdict != SafePicture::Verdict::Fits || picture.verdict != header.verdict)
        std::abort();
    const QSize decoded = picture.image.size();
    if (decoded != header.size && decoded != header.size.transposed())
        std::abort();
    if (decoded.width() > kLimits.maxSide || decoded.height() > kLimits.maxSide
        || qint64(picture.image.sizeInBytes()) > kLimits.maxDecodedBytes)
        std::abort();
    return 0;
}
