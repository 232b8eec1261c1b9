// Checked decoding of outside pictures: what the header states is judged before any pixel is
// allocated; pictures within the bounds decode exactly as the toolkit decodes them.

#include "picturebomb.h"
#include "safepicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QtTest>

#include <zlib.h>

namespace {

// Encodes in memory with the toolkit's own writers. JPEG loses detail, so the tests compare two
// decodings of the same bytes and not a decoding with the sample it came from.
QByteArray encoded(const QImage& picture, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

// A small picture with some detail, so that a decoding difference shows in the pixels.
QImage sample(QImage::Format format = QImage::Format_RGB32, int w = 64, int h = 48)
{
    QImage picture(w, h, format);
    picture.fill(QColor(200, 80, 40));
    QPainter painter(&picture);
    // At 64 x 48 the rectangle starts at (16, 12) and measures 32 x 16. Being off centre
    // vertically, it also tells a turned picture from an unturned one.
    painter.fillRect(QRect(w / 4, h / 4, w / 2, h / 3), QColor(20, 140, 220));
    painter.drawLine(0, h - 1, w - 1, 0);
    return picture;
}

// Overwrites four existing bytes, highest first; at + 3 must lie within the array. 8000 (0x1F40)
// becomes 00 00 1F 40.
void putBigEndian32(QByteArray& bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
}

// A real PNG of the given pixel format whose IHDR then states width x height (its checksum
// made right again, so that the reader believes it).
QByteArray pngStating(QImage::Format format, int width, int height)
{
    // The pixel format decides the bit depth in the header, so Format_RGBA64 yields a PNG of 16
    // bits a channel. The pixel data stays that of a 4 x 4 picture, which keeps the bytes few
    // whatever size is stated.
    QByteArray bytes = encoded(sample(format, 4, 4), "PNG");
    // Signature (8), chunk length (4), "IHDR" (4), then width and height.
    putBigEndian32(bytes, 16, quint32(width));
    putBigEndian32(bytes, 20, quint32(height));
    // The checksum covers the chunk type (4) and the header data (13), 17 bytes from offset 12,
    // and is stored right behind them at 12 + 17 = 29. It has to be computed after both sizes are
    // in place.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData() + 12), 17);
    putBigEndian32(bytes, 29, quint32(crc));
    return bytes;
}

// Appends the low byte first, so 9000 (0x2328) becomes 28 23. Only the lowest 16 bits are kept.
void putLittleEndian16(QByteArray& bytes, int value)
{
    bytes += char(value & 0xFF);
    bytes += char((value >> 8) & 0xFF);
}

// A GIF with a two-colour table whose one frame holds a single pixel of colour 0.
QByteArray gif(int screenWidth, int screenHeight, int frameWidth, int frameHeight)
{
    QByteArray bytes("GIF89a");
    putLittleEndian16(bytes, screenWidth);
    putLittleEndian16(bytes, screenHeight);
    // Lengths are passed along with these literals because they contain zero bytes, where a plain
    // C string would end.
    bytes += QByteArray("\x80\x00\x00", 3);             // global table of 2 colours
    bytes += QByteArray("\x10\x20\x30\xF0\xE0\xD0", 6); // the two colours
    bytes += ',';                                       // frame
    putLittleEndian16(bytes, 0);
    putLittleEndian16(bytes, 0);
    putLittleEndian16(bytes, frameWidth);
    putLittleEndian16(bytes, frameHeight);
    bytes += QByteArray("\x00\x02\x02\x44\x01\x00;", 7); // clear, colour 0, end
    return bytes;
}

// A real BMP whose header then states width x height (bottom-up rows).
QByteArray bmpStating(int width, int height)
{
    QByteArray bytes = encoded(sample(QImage::Format_RGB32, 4, 4), "BMP");
    // File header (14), header size (4), then width and height, little-endian.
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first, so 9000 becomes 28 23 00 00. Unlike the PNG there is no checksum to
        // renew, and the pixel data again remains that of 4 x 4.
        bytes[18 + i] = char((quint32(width) >> (8 * i)) & 0xFF);
        bytes[22 + i] = char((quint32(height) >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// An icon whose one entry states 16 x 16 and holds a PNG stating another size.
QByteArray iconHolding(const QByteArray& png)
{
    QByteArray bytes("\x00\x00\x01\x00\x01\x00", 6);
    bytes += QByteArray("\x10\x10\x00\x00\x01\x00\x20\x00", 8);
    // The entry records how many bytes the picture takes, so the size has to come from the
    // finished PNG, after its header has been patched.
    const quint32 size = quint32(png.size());
    for (int i = 0; i < 4; ++i)
        bytes += char((size >> (8 * i)) & 0xFF);
    // 6 bytes of file header and 16 of entry (8 + 4 + 4) put the picture at offset 22, which is
    // 0x16.
    bytes += QByteArray("\x16\x00\x00\x00", 4); // the picture starts after these 22 bytes
    return bytes + png;
}

// The EXIF orientation tag "turn 90 degrees clockwise to show", inserted after SOI.
QByteArray sideways(const QByteArray& jpeg)
{
    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12);
    tiff += QByteArray("\0\0\0\0", 4);
    // The payload is 6 + 8 + 2 + 12 + 4 = 32 bytes.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xff\xe1", 2);
    // The segment length counts its own two bytes but not the marker: 32 + 2 = 34, written high
    // byte first as 00 22.
    app1 += char((payload.size() + 2) >> 8);
    app1 += char((payload.size() + 2) & 0xFF);
    // The first two bytes are the start marker, which must stay in front; the rest of the JPEG
    // follows the new segment unchanged.
    return jpeg.left(2) + app1 + payload + jpeg.mid(2);
}

// Runs the header check alone, without asking for pixels. An empty format leaves the choice to the
// reader. The data is set before the buffer is opened, since QBuffer ignores setData while open.
SafePicture::Header inspected(const QByteArray& bytes, const QByteArray& format, bool fromContent)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(fromContent);
    return SafePicture::inspect(reader);
}

} // namespace

// Lets a Verdict travel through the test tables, which store their cells as QVariant. It has to
// stand at global scope, ahead of the first use in a column.
Q_DECLARE_METATYPE(SafePicture::Verdict)

class TestSafePicture : public QObject
{
    Q_OBJECT
private slots:
    void headers_data()
    {
        using V = SafePicture::Verdict;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("format"); // empty: from the content
        QTest::addColumn<bool>("fromContent");
        QTest::addColumn<SafePicture::Verdict>("verdict");
        QTest::addColumn<QSize>("stated");

        // An empty format name, so that the reader finds out the format by itself.
        const QByteArray none;
        QTest::newRow("JPEG") << encoded(sample(), "JPG") << none << false << V::Fits << QSize(64, 48);
        QTest::newRow("JPEG claiming 20000 x 20000")
            << PictureBomb::jpeg(20000, 20000) << none << false << V::TooLarge << QSize(20000, 20000);
        QTest::newRow("JPEG claiming 40000 x 40000, read as JPEG")
            << PictureBomb::jpeg(40000, 40000) << QByteArray("jpeg") << false << V::TooLarge << QSize(40000, 40000);
        // 8000 is the largest side accepted; this row and the next one bracket the bound, once by
        // width and once by height.
        QTest::newRow("JPEG at the side bound")
            << PictureBomb::jpeg(8000, 8) << none << false << V::Fits << QSize(8000, 8);
        QTest::newRow("JPEG one pixel above the side bound")
            << PictureBomb::jpeg(8, 8001) << none << false << V::TooLarge << QSize(8, 8001);
        // At four bytes a pixel this is 256,000,000 bytes, the largest 32-bit picture that the
        // side bound lets through.
        QTest::newRow("PNG 8000 x 8000") << pngStating(QImage::Format_RGB32, 8000, 8000) << none << false << V::Fits
                                         << QSize(8000, 8000);
        QTest::newRow("PNG 8001 x 2") << pngStating(QImage::Format_RGB32, 8001, 2) << none << false << V::TooLarge
                                      << QSize(8001, 2);
        // Eight bytes a pixel: within the sides, above the memory bound.
        QTest::newRow("16-bit PNG 8000 x 4200")
            << pngStating(QImage::Format_RGBA64, 8000, 4200) << none << false << V::TooLarge << QSize(8000, 4200);
        // 8000 x 4000 x 8 = 256,000,000 bytes still fits, while the 4200 rows above come to
        // 268,800,000 and do not. The memory bound lies between the two.
        QTest::newRow("16-bit PNG 8000 x 4000")
            << pngStating(QImage::Format_RGBA64, 8000, 4000) << none << false << V::Fits << QSize(8000, 4000);
        QTest::newRow("BMP") << encoded(sample(), "BMP") << none << false << V::Fits << QSize(64, 48);
        QTest::newRow("BMP claiming 9000 x 9000")
            << bmpStating(9000, 9000) << none << false << V::TooLarge << QSize(9000, 9000);
        // The toolkit states the frame's 1 x 1 and allocates the screen's 9000 x 9000.
        QTest::newRow("GIF screen of 9000 x 9000, frame of 1 x 1")
            << gif(9000, 9000, 1, 1) << none << false << V::Unreadable << QSize();
        QTest::newRow("GIF") << gif(5, 3, 5, 3) << none << false << V::Unreadable << QSize();
        // An icon entry states 16 x 16 whatever the PNG inside holds.
        QTest::newRow("icon holding a PNG of 12000 x 12000")
            << iconHolding(pngStating(QImage::Format_RGB32, 12000, 12000)) << none << false << V::Unreadable << QSize();
        // With the format decided from the content the reader sets the name "jpeg" aside, so the
        // icon has to be recognised and refused even when JPEG was asked for.
        QTest::newRow("icon read as JPEG, format from the content")
            << iconHolding(pngStating(QImage::Format_RGB32, 12000, 12000)) << QByteArray("jpeg") << true
            << V::Unreadable << QSize();
        // The size written in a drawing is not reported either: the verdict comes without a size.
        QTest::newRow("drawing") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20000\" "
                                               "height=\"20000\"/>")
                                 << none << false << V::Unreadable << QSize();
        QTest::newRow("text") << QByteArray("not a picture") << none << false << V::Unreadable << QSize();
        QTest::newRow("nothing") << QByteArray() << none << false << V::Unreadable << QSize();
        // Enough to be taken for a JPEG, but ending before any size is stated.
        QTest::newRow("JPEG start only") << QByteArray("\xFF\xD8\xFF", 3) << none << false << V::Unreadable << QSize();
        // The name is binding here because the content is not consulted, and a JPEG reader finds
        // nothing it can use in a PNG.
        QTest::newRow("PNG read as JPEG")
            << encoded(sample(), "PNG") << QByteArray("jpeg") << false << V::Unreadable << QSize();
    }
    void headers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, format);
        QFETCH(bool, fromContent);
        QFETCH(SafePicture::Verdict, verdict);
        QFETCH(QSize, stated);
        const SafePicture::Header header = inspected(bytes, format, fromContent);
        QCOMPARE(int(header.verdict), int(verdict));
        // QSize() is invalid (-1 x -1). A picture that is too large still reports the size it
        // states, whereas an unreadable one must report none.
        QCOMPARE(header.size, stated);
    }

    // Within the bounds the picture is the toolkit's own decoding, pixel for pixel.
    void decodesAsTheToolkit_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<bool>("upright");
        QTest::addColumn<QSize>("size");
        QTest::newRow("JPEG") << encoded(sample(), "JPG") << QByteArray() << false << QSize(64, 48);
        // The orientation tag swaps the sides, so 64 x 48 comes out as 48 x 64.
        QTest::newRow("JPEG read as JPEG, turned upright")
            << sideways(encoded(sample(), "JPG")) << QByteArray("jpeg") << true << QSize(48, 64);
        QTest::newRow("PNG with transparency")
            << encoded(sample(QImage::Format_ARGB32), "PNG") << QByteArray() << false << QSize(64, 48);
        QTest::newRow("16-bit PNG") << encoded(sample(QImage::Format_RGBA64), "PNG") << QByteArray() << false
                                    << QSize(64, 48);
        QTest::newRow("grey PNG") << encoded(sample(QImage::Format_Grayscale8), "PNG") << QByteArray() << false
                                  << QSize(64, 48);
        QTest::newRow("BMP") << encoded(sample(), "BMP") << QByteArray() << false << QSize(64, 48);
        // The header promises more rows than the data holds. The toolkit still returns a picture
        // of the full size, and the checked path must return the same one.
        QTest::newRow("JPEG at the side bound, data short")
            << PictureBomb::jpeg(8000, 8) << QByteArray() << false << QSize(8000, 8);
    }
    void decodesAsTheToolkit()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, format);
        QFETCH(bool, upright);
        QFETCH(QSize, size);
        QBuffer plainBuffer(&bytes);
        plainBuffer.open(QIODevice::ReadOnly);
        QImageReader plain(&plainBuffer, format);
        plain.setAutoTransform(upright);
        const QImage expected = plain.read();
        // Also guards the comparison below: if both decodings failed, two null pictures would
        // compare equal.
        QCOMPARE(expected.size(), size);

        // Reading moves the position in the device, so the second reader gets a fresh buffer over
        // the same bytes.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        reader.setAutoTransform(upright);
        const SafePicture::Picture picture = SafePicture::read(reader);
        QCOMPARE(int(picture.verdict), int(SafePicture::Verdict::Fits));
        QCOMPARE(picture.image.format(), expected.format());
        QVERIFY(picture.image == expected);
        // The fromData calls take no orientation setting, so they are compared only for rows that
        // do not ask for a turned picture.
        if (!upright) {
            const SafePicture::Picture fromData = SafePicture::fromData(bytes, format.isEmpty() ? nullptr : "jpeg");
            QVERIFY(fromData.image == QImage::fromData(bytes, format.isEmpty() ? nullptr : "jpeg"));
        }
    }

    void filesAreJudgedByTheirContent()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        struct File
        {
            const char* name;
            QByteArray bytes;
            SafePicture::Verdict verdict;
        };
        // The names disagree with the content on purpose: a JPEG called .png must still decode,
        // and a huge JPEG called .png or an icon called .jpg must still be refused.
        const File files[] = {
            {"photo.jpg", encoded(sample(), "JPG"), SafePicture::Verdict::Fits},
            {"jpeg-named.png", encoded(sample(), "JPG"), SafePicture::Verdict::Fits},
            {"bomb.png", PictureBomb::jpeg(20000, 20000), SafePicture::Verdict::TooLarge},
            {"icon.jpg", iconHolding(pngStating(QImage::Format_RGB32, 12000, 12000)), SafePicture::Verdict::Unreadable},
            {"missing.jpg", QByteArray(), SafePicture::Verdict::Unreadable},
        };
        for (const File& f : files) {
            const QString path = dir.filePath(QString::fromLatin1(f.name));
            // The row without bytes writes nothing, so its path names a file that does not exist.
            if (!f.bytes.isEmpty()) {
                // Leaving this block closes the file, which puts the bytes on disk before the
                // reader opens the path.
                QFile out(path);
                QVERIFY(out.open(QIODevice::WriteOnly));
                out.write(f.bytes);
            }
            QImageReader reader(path);
            const SafePicture::Picture picture = SafePicture::read(reader);
            QVERIFY2(picture.verdict == f.verdict, f.name);
            // Image and verdict must agree: pixels come with Fits and with no other verdict.
            QCOMPARE(picture.image.isNull(), f.verdict != SafePicture::Verdict::Fits);
            if (f.verdict == SafePicture::Verdict::Fits)
                QVERIFY2(picture.image == QImage::fromData(f.bytes), f.name);
        }
    }

    void bombsInBoundedMemory_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("20000 x 20000") << PictureBomb::jpeg(20000, 20000);
        QTest::newRow("40000 x 40000") << PictureBomb::jpeg(40000, 40000);
        QTest::newRow("16-bit PNG 8000 x 4200") << pngStating(QImage::Format_RGBA64, 8000, 4200);
    }
    void bombsInBoundedMemory()
    {
        QFETCH(QByteArray, bytes);
        // The load comes from the size stated, not from the data: 20000 x 20000 at four bytes a
        // pixel would take 1,600,000,000 bytes.
        QVERIFY(bytes.size() < 1000);
        // Created after the input is in place and before the first decoding, so that the growth
        // read at the end spans both attempts below.
        const PictureBomb::PeakGrowth peak;
        const SafePicture::Picture picture = SafePicture::fromData(bytes);
        QCOMPARE(int(picture.verdict), int(SafePicture::Verdict::TooLarge));
        QVERIFY(picture.image.isNull());

        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // The JPEG rows go through a reader with a fixed format and turning switched on. For the
        // PNG row the name does not match the bytes, so the image is null for that reason as well.
        QImageReader reader(&buffer, "jpeg");
        reader.setAutoTransform(true);
        QVERIFY(SafePicture::read(reader).image.isNull());
        const qint64 growth = peak.bytes();
        QVERIFY2(growth < PictureBomb::kAllowedGrowth, qPrintable(QString::number(growth)));
    }
};

QTEST_MAIN(TestSafePicture)
#include "tst_safepicture.moc"
