#include "safepicture.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>

namespace SafePicture {

namespace {

// Memory of the decoded picture: at least 4 bytes a pixel (what the toolkit converts most
// pictures to on their way to the screen), more for the deep formats the reader announces.
qint64 decodedBytes(const QSize& size, QImage::Format format)
{
    const int announced =
        format == QImage::Format_Invalid ? 0 : int(QImage::toPixelFormat(format).bitsPerPixel());
    const qint64 bits = qMax(32, announced);
    const qint64 bytesPerLine = (qint64(size.width()) * bits + 31) / 32 * 4;
    return bytesPerLine * size.height();
}

} // namespace

bool isTakenFormat(const QByteArray& format)
{
    const QByteArray f = format.toLower();
    return f == "jpeg" || f == "jpg" || f == "png" || f == "bmp";
}

Header inspect(QImageReader& reader, const Limits& limits)
{
    Header header;
    // The handler that decodes may be the content's rather than the one the format or the
    // file's suffix names: both must be taken. The reader opens its file only at its first
    // use; the content is looked at before that.
    QIODevice* device = reader.device();
    if (!device || (!device->isOpen() && !device->open(QIODevice::ReadOnly)))
        return header;
    if (!isTakenFormat(QImageReader::imageFormat(device)))
        return header;
    header.format = reader.format();
    if (!isTakenFormat(header.format))
        return header;
    const QSize size = reader.size();
    if (size.width() <= 0 || size.height() <= 0)
        return header;
    header.size = size;
    const bool fits = size.width() <= limits.maxSide && size.height() <= limits.maxSide
                      && decodedBytes(size, reader.imageFormat()) <= limits.maxDecodedBytes;
    header.verdict = fits ? Verdict::Fits : Verdict::TooLarge;
    return header;
}

QString refusal(const Header& header, const Limits& limits)
{
    return QStringLiteral("%1 x %2 pixels (%3), above %4 x %4 pixels or %5 MB decoded")
        .arg(header.size.width())
        .arg(header.size.height())
        .arg(QString::fromLatin1(header.format))
        .arg(limits.maxSide)
        .arg(limits.maxDecodedBytes / (1024 * 1024));
}

Picture decode(QImageReader& reader, const Header& header, const Limits& limits)
{
    Picture picture;
    picture.verdict = header.verdict;
    picture.size = header.size;
    if (header.verdict == Verdict::TooLarge) {
        qDebug().noquote() << QStringLiteral("Picture refused: ") + refusal(header, limits);
        return picture;
    }
    if (header.verdict != Verdict::Fits)
        return picture;
    picture.image = reader.read();
    if (picture.image.isNull())
        picture.verdict = Verdict::Unreadable;
    return picture;
}

Picture read(QImageReader& reader, const Limits& limits)
{
    return decode(reader, inspect(reader, limits), limits);
}

Picture fromData(const QByteArray& bytes, const char* format, const Limits& limits)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    return read(reader, limits);
}

} // namespace SafePicture
