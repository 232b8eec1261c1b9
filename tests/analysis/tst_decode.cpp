// Decoding of the measurement columns: planes, camera mosaic, alpha matrix and contour records.
#include <QtTest>

#include "image.h"
#include "measurementbuilder.h"
#include "shadeguidewriter.h"

#include <QTemporaryDir>

#include <cstring>
#include <random>

namespace {

using Analysis::Size;

// A planes blob whose samples tell where they are: band k of pixel (x, y) holds a value with
// distinct low and high bytes, never 0.
quint16 tellTale(int x, int y, int k)
{
    // The result lies between 257 and 65256, so it fits in 16 bits and its high byte is at least
    // 1. Pixel (0, 1) of band 0 gives 7 + 257 = 264, or 0x0108, which reads differently if the
    // bytes are swapped.
    return quint16(((x * 131 + y * 7 + k * 9973) % 65000) + 257);
}

// Builds the full planes blob: x is the outer index, each pixel takes 12 bytes, and its six
// samples sit side by side with the low byte first.
QByteArray tellTaleBlob()
{
    QByteArray blob(Analysis::PlanesBlobSize, '\0');
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            for (int k = 0; k < 6; ++k) {
                const quint16 v = tellTale(x, y, k);
                // For x = 1, y = 2, k = 3 this is (400 + 2) * 12 + 6 = 4830.
                const int at = (x * Size + y) * 12 + 2 * k;
                blob[at] = char(v & 0xFF);
                blob[at + 1] = char(v >> 8);
            }
    return blob;
}

// Overwrites one sample in place. The offset formula must stay the same as in tellTaleBlob(), and
// the blob must already reach that offset.
void setSample(QByteArray &blob, int x, int y, int k, quint16 v)
{
    const int at = (x * Size + y) * 12 + 2 * k;
    blob[at] = char(v & 0xFF);
    blob[at + 1] = char(v >> 8);
}

// Packs one 16-bit sample per pixel, low byte first, in data-row order. The vector must hold at
// least Analysis::Pixels entries, since the index is not checked.
QByteArray photoBlobOf(const std::vector<quint16> &samples)
{
    QByteArray blob(Analysis::PhotoBlobSize, '\0');
    for (int i = 0; i < Analysis::Pixels; ++i) {
        blob[2 * i] = char(samples[std::size_t(i)] & 0xFF);
        blob[2 * i + 1] = char(samples[std::size_t(i)] >> 8);
    }
    return blob;
}

// The demosaic written out case by case: interior formulas, then every border rule as listed
// for the device's mosaic (BGGR, x = data row).
QRgb referenceDemosaic(const std::vector<int> &v8, int x, int y)
{
    // Reads row i, column j without a range check; the border branches below exist to keep both
    // indexes within 0 to 399.
    auto v = [&](int i, int j) { return v8[std::size_t(i * Size + j)]; };
    // The parity of both coordinates picks the colour the sensor site measured. The two other
    // colours are averaged from neighbours with truncating integer arithmetic, so 3 and 4 average
    // to 3, and the decoder must round the same way to match.
    const bool evenX = x % 2 == 0, evenY = y % 2 == 0;
    int r = 0, g = 0, b = 0;
    if (evenX && evenY) { // blue
        b = v(x, y);
        // The corner comes before the edges because it meets both edge conditions and has only two
        // green neighbours and one red.
        if (x == 0 && y == 0) {
            g = (v(0, 1) + v(1, 0)) >> 1;
            r = v(1, 1);
        } else if (x == 0) {
            // On an edge one of the four green neighbours is missing, so the sum of three is
            // divided by 3 instead of shifted.
            g = (v(0, y - 1) + v(0, y + 1) + v(1, y)) / 3;
            r = (v(1, y - 1) + v(1, y + 1)) >> 1;
        } else if (y == 0) {
            g = (v(x - 1, 0) + v(x, 1) + v(x + 1, 0)) / 3;
            r = (v(x - 1, 1) + v(x + 1, 1)) >> 1;
        } else {
            g = (v(x - 1, y) + v(x + 1, y) + v(x, y - 1) + v(x, y + 1)) >> 2;
            r = (v(x - 1, y - 1) + v(x - 1, y + 1) + v(x + 1, y - 1) + v(x + 1, y + 1)) >> 2;
        }
    } else if (evenX) { // green on a blue row (odd y)
        g = v(x, y);
        if (x == 0) {
            r = v(1, y);
            // At (0, 399) there is no column 400, so the single blue neighbour on the left is
            // copied instead of averaged.
            b = y == 399 ? v(0, 398) : (v(0, y - 1) + v(0, y + 1)) >> 1;
        } else if (y == 399) {
            b = v(x, 398);
            r = (v(x - 1, 399) + v(x + 1, 399)) >> 1;
        } else {
            b = (v(x, y - 1) + v(x, y + 1)) >> 1;
            r = (v(x - 1, y) + v(x + 1, y)) >> 1;
        }
    } else if (evenY) { // green on a red row (odd x)
        g = v(x, y);
        // The last row has no row 400 below it, so blue comes from row 398 alone. At (399, 0) red
        // has only one neighbour too, the one on the right.
        if (x == 399) {
            b = v(398, y);
            r = y == 0 ? v(399, 1) : (v(399, y - 1) + v(399, y + 1)) >> 1;
        } else if (y == 0) {
            r = v(x, 1);
            b = (v(x - 1, 0) + v(x + 1, 0)) >> 1;
        } else {
            r = (v(x, y - 1) + v(x, y + 1)) >> 1;
            b = (v(x - 1, y) + v(x + 1, y)) >> 1;
        }
    } else { // red
        r = v(x, y);
        // The last corner keeps two green neighbours and a single blue one on the diagonal. Like
        // the first corner, it has to be tested before the edges.
        if (x == 399 && y == 399) {
            g = (v(398, 399) + v(399, 398)) >> 1;
            b = v(398, 398);
        } else if (y == 399) {
            b = (v(x - 1, 398) + v(x + 1, 398)) >> 1;
            g = (v(x, 398) + v(x - 1, 399) + v(x + 1, 399)) / 3;
        } else if (x == 399) {
            b = (v(398, y - 1) + v(398, y + 1)) >> 1;
            g = (v(399, y - 1) + v(399, y + 1) + v(398, y)) / 3;
        } else {
            g = (v(x - 1, y) + v(x + 1, y) + v(x, y - 1) + v(x, y + 1)) >> 2;
            b = (v(x - 1, y - 1) + v(x - 1, y + 1) + v(x + 1, y - 1) + v(x + 1, y + 1)) >> 2;
        }
    }
    return qRgba(r, g, b, 255);
}

// Gives every point coordinate and all four counters one known value. Used as the target of a
// decode, a non-zero fill exposes slots the decoder left untouched.
resultSnake filledRecord(quint16 fill)
{
    resultSnake c;
    std::memset(&c, 0, sizeof c);
    for (snakePixel &p : c.points)
        p = {fill, fill};
    c.nbPixels = c.nbPointsDepart = c.nbPointsFin = c.nbIterations = fill;
    return c;
}

// Writes a two-shade guide into dir and loads it back from disk. The same dir and name rewrite the
// same file, so a later call yields a fresh guide without any alpha matrix applied by a test.
shade_guide loadedGuide(const QString &dir, const QString &name)
{
    const QString path = dir + "/" + name + ".shade_TOVIK";
    const bool written = ShadeGuideWriter::writeGuideFile(
        path, name, "2", QDate(2020, 1, 2),
        {ShadeGuideWriter::shade("A1", {1000, 1100, 1200, 1300, 1400, 1500}, 80, 1, 2),
         ShadeGuideWriter::shade("A2", {900, 1000, 1300, 1400, 1500, 1600}, 75, 2, 3)});
    shade_guide g;
    // QVERIFY contains a plain return and does not compile in a function that returns a value, so
    // a failed setup aborts the run through qFatal.
    if (!written || g.loadShadeGuide(path, true) < 1)
        qFatal("test guide not loaded");
    return g;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot with a companion ending in
// _data runs once for each row the companion adds. The class has no data members, so the tests
// build their own inputs and do not depend on one another.
class TestDecode : public QObject
{
    Q_OBJECT

private slots:
    void planesByteBandAndAxisOrder();
    void shortPlanesDecodeToZeros();
    void planesPackBackToTheColumn();
    void planesMadeOnFirstUse();
    void releasedPlanesRefilledWhenUsed();
    void testLambdas_data();
    void testLambdas();
    void rowTestLooksAtSamples1To399();
    void uncompressChecksTheSizeHeader();
    void demosaicUniformMosaic_data();
    void demosaicUniformMosaic();
    void demosaicMatchesEveryBorderRule();
    void demosaicAxisAndShortBlob();
    void alphaMatrixLengths_data();
    void alphaMatrixLengths();
    void alphaMatrixLayoutAndGuides();
    void calibrationColumnSplit_data();
    void calibrationColumnSplit();
    void contourRecordLayout();
    void contourRoundTrip();
    void shortContourRecord();
    void malformedContourRecords_data();
    void malformedContourRecords();
    void builderColumnsDecode();
};

// Checks each sample of the six planes against its formula. Swapped axes would show at once: band
// 0 holds 264 at (0, 1) but 388 at (1, 0). A plain comparison with QFAIL reports the position and
// stops at the first mismatch.
void TestDecode::planesByteBandAndAxisOrder()
{
    QByteArray blob = tellTaleBlob();
    SpectralPlanes planes;
    image::extractLambdas(&blob, planes.list());
    for (int k = 0; k < 6; ++k)
        for (int x = 0; x < Size; ++x)
            for (int y = 0; y < Size; ++y)
                if (planes.band(k)[x][y] != tellTale(x, y, k))
                    QFAIL(qPrintable(QStringLiteral("band %1 pixel (%2, %3): %4, expected %5")
                                         .arg(k + 1)
                                         .arg(x)
                                         .arg(y)
                                         .arg(planes.band(k)[x][y])
                                         .arg(tellTale(x, y, k))));
}

void TestDecode::shortPlanesDecodeToZeros()
{
    // Cut in the middle of pixel (250, 3), inside its band 4.
    const int cut = (250 * Size + 3) * 12 + 7;
    // The cut leaves (100000 + 3) * 12 + 7 = 1200043 bytes. The low byte of band 4 at this pixel
    // survives and its high byte does not, and such a half sample must decode to 0.
    QByteArray blob = tellTaleBlob().left(cut);
    SpectralPlanes planes;
    // The planes start with a non-zero pattern, so the zeros expected below must have been written
    // by extractLambdas() and cannot be left over from allocation.
    planes.fill(0xBEEF);
    image::extractLambdas(&blob, planes.list());
    QCOMPARE(planes.band(2).at(250, 3), tellTale(250, 3, 2)); // bytes 4-5: inside
    QCOMPARE(planes.band(3).at(250, 3), quint16(0));          // bytes 6-7: half inside
    QCOMPARE(planes.band(0).at(250, 2), tellTale(250, 2, 0));
    QCOMPARE(planes.band(0).at(250, 4), quint16(0));
    QCOMPARE(planes.band(5).at(399, 399), quint16(0));
    QVERIFY(!image::testLambdas(&blob));
}

void TestDecode::planesPackBackToTheColumn()
{
    QByteArray blob = tellTaleBlob();
    SpectralPlanes planes;
    image::extractLambdas(&blob, planes.list());
    // The whole blob is compared, so packing has to restore byte order, band order and axis order
    // exactly.
    QCOMPARE(image::packLambdas(planes.list()), blob);
    // Fewer than six planes, or a missing one: nothing to pack.
    QList<quint16 **> five = planes.list();
    // This removes a pointer from the copied list only; planes still owns its six bands.
    five.removeLast();
    QVERIFY(image::packLambdas(five).isEmpty());
    QList<quint16 **> holed = planes.list();
    holed[2] = nullptr;
    QVERIFY(image::packLambdas(holed).isEmpty());
}

void TestDecode::planesMadeOnFirstUse()
{
    SpectralPlanes planes;
    // Has to be asked before the first band() call, because that call is what creates the storage.
    QVERIFY(!planes.allocated());
    QCOMPARE(planes.band(5).at(399, 399), quint16(0));
    QVERIFY(planes.allocated());
    // Copies and moves keep the samples.
    planes.band(3).at(10, 20) = 77;
    const SpectralPlanes copy(planes);
    QCOMPARE(copy.band(3).at(10, 20), quint16(77));
    // The row pointer is taken before the move. Finding the same pointer in the new object shows
    // that the storage was handed over and not copied.
    quint16 **rows = planes.list().at(3);
    SpectralPlanes moved(std::move(planes));
    QCOMPARE(moved.list().at(3), rows);
    QCOMPARE(moved.band(3).at(10, 20), quint16(77));
}

void TestDecode::releasedPlanesRefilledWhenUsed()
{
    SpectralPlanes planes;
    planes.fill(5);
    int refills = 0;
    // The refill writes through band() on the same object while it is being rebuilt. That inner
    // use must not start another refill, which the count of 1 below confirms.
    planes.releaseUntilUsed([&refills](SpectralPlanes &p) {
        ++refills;
        p.band(1).at(3, 4) = 9;
    });
    // Asking allocated() does not count as a use: the refill counter is still 0 afterwards.
    QVERIFY(!planes.allocated());
    QCOMPARE(refills, 0);
    // The first use rebuilds the planes once, into fresh storage: what the refill did not write
    // reads as 0, not as the samples given back.
    QCOMPARE(planes.band(1).at(3, 4), quint16(9));
    QCOMPARE(planes.band(0).at(3, 4), quint16(0));
    QCOMPARE(planes.list().size(), 6);
    QCOMPARE(refills, 1);
    // A copy of released planes holds them rebuilt.
    planes.releaseUntilUsed([](SpectralPlanes &p) { p.fill(4); });
    const SpectralPlanes copy(planes);
    QCOMPARE(copy.band(5).at(0, 0), quint16(4));
}

// Each row pairs a planes blob with whether testLambdas() should call it complete, meaning long
// enough and with a non-zero sample in each row of each band.
void TestDecode::testLambdas_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<bool>("complete");

    // One non-zero sample per row and band, at a column that moves with the row.
    QByteArray sparse(Analysis::PlanesBlobSize, '\0');
    // The column is (x * 37 + k * 11) % 400, so row 2 of band index 1 is lit at column 85. Row 0
    // of band 0 is lit at column 0, which must count as well.
    for (int x = 0; x < Size; ++x)
        for (int k = 0; k < 6; ++k)
            setSample(sparse, x, (x * 37 + k * 11) % Size, k, 1);
    QTest::newRow("one sample per row") << sparse << true;

    // Clears one of the 2400 row and band pairs (400 rows in six bands), so a check that samples
    // only some of them could miss it.
    QByteArray row17 = sparse;
    for (int y = 0; y < Size; ++y)
        setSample(row17, 17, y, 5, 0);
    QTest::newRow("row 17 of band 6 empty") << row17 << false;

    // testLambdas() accepts a row whose only value is at sample 0, unlike
    // testSpecificLambdaData(), which rowTestLooksAtSamples1To399() shows to ignore it.
    QByteArray onlySample0 = row17;
    setSample(onlySample0, 17, 0, 5, 9);
    QTest::newRow("sample 0 alone fills a row") << onlySample0 << true;

    // The value 0x100 has a zero low byte and sits in the last column, so it catches a test that
    // looks at low bytes only or stops one sample early.
    QByteArray last = row17;
    setSample(last, 17, 399, 5, 0x100); // high byte only
    QTest::newRow("sample 399, high byte") << last << true;

    // One byte below the full size is refused even though the samples that remain are unchanged.
    QTest::newRow("1,919,999 bytes") << sparse.left(Analysis::PlanesBlobSize - 1) << false;
    QTest::newRow("empty") << QByteArray() << false;
    // The surplus separates the two functions under test: testLambdas() accepts 1,920,100 bytes,
    // while planesBlobSound() wants exactly 1,920,000.
    QTest::newRow("extra bytes ignored") << sparse + QByteArray(100, '\0') << true;
}

void TestDecode::testLambdas()
{
    QFETCH(QByteArray, blob);
    QFETCH(bool, complete);
    QCOMPARE(image::testLambdas(&blob), complete);
    // Stored compressed, the planes are sound when complete and of exactly the plane size.
    QCOMPARE(image::planesBlobSound(qCompress(blob, 1)), complete && blob.size() == Analysis::PlanesBlobSize);
}

void TestDecode::rowTestLooksAtSamples1To399()
{
    // Lights one position at a time, so an off-by-one at either end shows: y = 0 must give false,
    // y = 1 and y = 399 must give true. The function gets a bare pointer, so the buffer has to be
    // a full row.
    for (int y = 0; y < Size; ++y) {
        std::vector<quint16> row(Size, 0);
        row[std::size_t(y)] = 1;
        QCOMPARE(image::testSpecificLambdaData(row.data()), y != 0);
    }
    std::vector<quint16> empty(Size, 0);
    QVERIFY(!image::testSpecificLambdaData(empty.data()));
}

// qCompress() puts the uncompressed size in four bytes, high byte first, ahead of the zlib stream.
// The cases below make that header and the stream disagree with the expected size or with each
// other.
void TestDecode::uncompressChecksTheSizeHeader()
{
    const QByteArray planes = tellTaleBlob();
    QCOMPARE(image::uncompressPlanes(qCompress(planes, 9)), planes);
    // A shorter plane set is not inflated at all.
    QVERIFY(image::uncompressPlanes(qCompress(planes.left(Analysis::PlanesBlobSize - 1), 9)).isEmpty());
    // A header that lies about a stream that is cut short.
    QByteArray cut = qCompress(planes, 9);
    // The header still promises 1,920,000 bytes, but half of the stored bytes are gone, so the
    // size check alone would let this through.
    cut.chop(cut.size() / 2);
    QVERIFY(image::uncompressPlanes(cut).isEmpty());
    // A header that claims a huge size.
    QByteArray huge = qCompress(planes, 9);
    // The size 1,920,000 is 0x001D4C00; changing its first byte makes the header claim 0x7F1D4C00,
    // more than two billion bytes. The stream itself is intact, so the refusal has to come from
    // the header.
    huge[0] = char(0x7F);
    QVERIFY(image::uncompressPlanes(huge).isEmpty());
    // Two bytes are fewer than the header itself. The explicit length is needed because the
    // literal starts with a zero byte.
    QVERIFY(image::uncompressPlanes(QByteArray("\x00\x1d", 2)).isEmpty());
    for (const QByteArray &stored : {cut, huge, QByteArray()})
        QVERIFY(!image::planesBlobSound(stored));

    const QByteArray photo(Analysis::PhotoBlobSize, '\x05');
    QCOMPARE(image::uncompressPhoto(qCompress(photo, 9)), photo);
    // The stream is valid, but its size is that of the planes and not that of a photo, so the two
    // kinds of column cannot be mistaken for each other.
    QVERIFY(image::uncompressPhoto(qCompress(planes, 9)).isEmpty());
}

void TestDecode::demosaicUniformMosaic_data()
{
    // A sample becomes 8 bits by dropping its two low bits and keeping the next eight: 400 >> 2 is
    // 100, while 1024 >> 2 is 256, which wraps to 0. In the last row the high bits vanish and 403
    // >> 2 is again 100.
    QTest::addColumn<int>("sample");
    QTest::addColumn<int>("value");
    QTest::newRow("400 gives 100") << 400 << 100;
    QTest::newRow("1023 gives 255") << 1023 << 255;
    QTest::newRow("1024 gives 0") << 1024 << 0;
    QTest::newRow("bits above 9 ignored") << (0xF000 | 403) << 100;
}

// With equal samples any correct average returns the same value, so this tests the conversion to 8
// bits and the divisors, but not which neighbours are read.
void TestDecode::demosaicUniformMosaic()
{
    QFETCH(int, sample);
    QFETCH(int, value);
    QByteArray blob = photoBlobOf(std::vector<quint16>(Analysis::Pixels, quint16(sample)));
    image img;
    // The picture comes back as a raw pointer that the test has to delete, hence the unique_ptr.
    std::unique_ptr<QImage> picture(img.getPicturefromBayer(&blob));
    QCOMPARE(picture->size(), QSize(Size, Size));
    QCOMPARE(picture->format(), QImage::Format_RGB32);
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            if (picture->pixel(x, y) != qRgba(value, value, value, 255))
                QFAIL(qPrintable(QStringLiteral("(%1, %2): %3").arg(x).arg(y).arg(picture->pixel(x, y), 8, 16)));
}

void TestDecode::demosaicMatchesEveryBorderRule()
{
    // The fixed seed and the direct use of the generator, without a distribution, give the same
    // mosaic on each run, so a reported pixel can be reproduced.
    std::mt19937 random(7);
    std::vector<quint16> samples(Analysis::Pixels);
    std::vector<int> v8(Analysis::Pixels);
    for (int i = 0; i < Analysis::Pixels; ++i) {
        // The range 0 to 4095 sets bits 10 and 11 as well, which the conversion must ignore: 4095
        // >> 2 is 1023, and the mask leaves 255.
        samples[std::size_t(i)] = quint16(random() % 4096);
        v8[std::size_t(i)] = (samples[std::size_t(i)] >> 2) & 0xFF;
    }
    QByteArray blob = photoBlobOf(samples);
    image img;
    std::unique_ptr<QImage> picture(img.getPicturefromBayer(&blob));
    int wrong = 0;
    QString first;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const QRgb expected = referenceDemosaic(v8, x, y);
            // The counter rises only for a differing pixel, since && stops earlier otherwise. All
            // mismatches are counted, but only the first is described.
            if (picture->pixel(x, y) != expected && wrong++ == 0)
                first = QStringLiteral("(%1, %2): %3, expected %4")
                            .arg(x)
                            .arg(y)
                            .arg(picture->pixel(x, y), 8, 16)
                            .arg(expected, 8, 16);
        }
    QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 pixels wrong, first %2").arg(wrong).arg(first)));
}

void TestDecode::demosaicAxisAndShortBlob()
{
    // One lit blue site at data (10, 20): picture point (10, 20) is blue, and its red
    // neighbours on the data rows 9 and 11 get half of it as blue.
    std::vector<quint16> samples(Analysis::Pixels, 0);
    // Both coordinates are even, which makes this a blue site of the mosaic. Its index is 10 * 400
    // + 20 = 4020.
    samples[10 * Size + 20] = 800; // 200 in 8 bits
    QByteArray blob = photoBlobOf(samples);
    image img;
    std::unique_ptr<QImage> picture(img.getPicturefromBayer(&blob));
    QCOMPARE(picture->pixel(10, 20), qRgb(0, 0, 200));
    // One of the four diagonal blue neighbours holds 200 and the others 0, so the result is 200 >>
    // 2 = 50.
    QCOMPARE(qBlue(picture->pixel(11, 21)), 50);  // diagonal of four
    QCOMPARE(qBlue(picture->pixel(10, 21)), 100); // green on a blue row: left and right
    QCOMPARE(qBlue(picture->pixel(11, 20)), 100); // green on a red row: rows above and below
    // The mirrored position must stay black, which shows that the picture is not transposed.
    QCOMPARE(picture->pixel(20, 10), qRgb(0, 0, 0));

    // A camera blob cut after row 199 decodes to black from row 201 on (row 200 still borrows
    // from row 199), and reads nothing past its end.
    QByteArray grey = photoBlobOf(std::vector<quint16>(Analysis::Pixels, 400)).left(200 * Size * 2);
    std::unique_ptr<QImage> cut(img.getPicturefromBayer(&grey));
    QCOMPARE(cut->pixel(100, 100), qRgb(100, 100, 100));
    QCOMPARE(cut->pixel(250, 100), qRgb(0, 0, 0));
    // Even an empty blob must give a picture that can be read, black at the origin, and not a null
    // pointer.
    QByteArray none;
    std::unique_ptr<QImage> empty(img.getPicturefromBayer(&none));
    QCOMPARE(empty->pixel(0, 0), qRgb(0, 0, 0));
}

// The matrix has 7 rows of 6 four-byte floats, so 168 bytes is the one accepted length; a byte
// less or more is refused. The 220-byte calibration column has to be split first.
void TestDecode::alphaMatrixLengths_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("167") << 167 << false;
    QTest::newRow("168") << 168 << true;
    QTest::newRow("169") << 169 << false;
    QTest::newRow("220, not split") << 220 << false;
    QTest::newRow("0") << 0 << false;
}

void TestDecode::alphaMatrixLengths()
{
    QFETCH(int, length);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    image img;
    img.teintiers.append(loadedGuide(dir.path(), "G"));
    const QVector<shade_entry> before = img.teintiers[0].shades;
    // Row 0 stays zero and the element at (k + 1, k) is 2, so an accepted matrix must visibly
    // change the first shade.
    float doubled[7][6] = {};
    for (int k = 0; k < 6; ++k)
        doubled[k + 1][k] = 2;
    // leftJustified() with truncation turned on brings the bytes to exactly the wanted length: 167
    // loses the last byte, 169 and 220 are padded with zeros.
    const QByteArray bytes = ShadeGuideWriter::alphaMatrixBytes(doubled).leftJustified(length, '\0', true);
    QCOMPARE(img.loadAlphaMatrix(bytes, true), accepted);
    // A change in either the raw or the working channel counts. For a refused length both must
    // equal the saved copy, so the matrix may not be applied before its length is checked.
    const int changed = img.teintiers[0].shades[0].rawChannels[0] != before[0].rawChannels[0]
                        || img.teintiers[0].shades[0].channels[0] != before[0].channels[0];
    QCOMPARE(bool(changed), accepted);

    // Without any guide loaded the answer must be the same: acceptance depends on the length, not
    // on there being shades to correct.
    image empty;
    QCOMPARE(empty.loadAlphaMatrix(bytes, false), accepted);
}

void TestDecode::alphaMatrixLayoutAndGuides()
{
    float m[7][6];
    // Each element differs from the others, so a swapped row and column would show: m[2][1] is
    // 1.021, while m[1][2] is 0.012.
    for (int r = 0; r < 7; ++r)
        for (int k = 0; k < 6; ++k)
            m[r][k] = (r == k + 1 ? 1.0f : 0.0f) + 0.001f * float(r * 10 + k);
    QTemporaryDir dir;
    image img;
    img.teintiers.append(loadedGuide(dir.path(), "First"));
    img.teintiers.append(loadedGuide(dir.path(), "Second"));
    QVERIFY(img.loadAlphaMatrix(ShadeGuideWriter::alphaMatrixBytes(m), true));
    for (int r = 0; r < 7; ++r)
        for (int k = 0; k < 6; ++k)
            QCOMPARE(img.matriceAlpha[r][k], m[r][k]);
    // Each loaded guide is compared with a fresh one that had the matrix applied directly, so a
    // guide that was skipped or corrected twice would differ.
    for (const shade_guide &g : img.teintiers) {
        shade_guide expected = loadedGuide(dir.path(), g.name);
        expected.enableAlphaOnShadeGuide(m, true);
        for (int s = 0; s < expected.shades.size(); ++s)
            for (int k = 0; k < 6; ++k) {
                QCOMPARE(g.shades[s].channels[k], expected.shades[s].channels[k]);
                QCOMPARE(g.shades[s].rawChannels[k], expected.shades[s].rawChannels[k]);
            }
    }
}

// The first 168 bytes are the alpha matrix and the rest is calibration: 220 leaves 52 and 168
// leaves none. A length of 200 is invalid although it still yields 32 bytes.
void TestDecode::calibrationColumnSplit_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("calibrationLength");
    QTest::newRow("220") << 220 << true << 52;
    QTest::newRow("168: alpha matrix alone") << 168 << true << 0;
    QTest::newRow("200") << 200 << false << 32;
    QTest::newRow("100") << 100 << false << 0;
}

void TestDecode::calibrationColumnSplit()
{
    QFETCH(int, length);
    QFETCH(bool, valid);
    QFETCH(int, calibrationLength);
    QByteArray column(length, '\0');
    // Each byte holds its own index, so a split at the wrong place changes the contents and not
    // just the lengths.
    for (int i = 0; i < length; ++i)
        column[i] = char(i);
    QByteArray alpha, calibration;
    // Both outputs are checked for invalid lengths too: with 100 bytes the alpha part receives all
    // of them and the calibration part is empty.
    QCOMPARE(image::splitMatriceCalibration(column, &alpha, &calibration), valid);
    QCOMPARE(alpha, column.left(168));
    QCOMPARE(calibration.size(), calibrationLength);
    QCOMPARE(calibration, column.mid(168));
}

void TestDecode::contourRecordLayout()
{
    resultSnake c = filledRecord(0);
    // The four counters differ, so the expected bytes below also fix their order in the record:
    // start points, end points, iterations, then pixels.
    c.nbPointsDepart = 11;
    c.nbPointsFin = 49;
    c.nbIterations = 138;
    c.nbPixels = 641;
    // The four bytes of this point differ, which shows that x precedes y and that the high byte
    // comes first, unlike in the planes and photo blobs.
    c.points[0] = {0x0102, 0x0304};
    c.points[1999] = {399, 398};
    image img;
    const QByteArray out = img.serializeResultSnake(c);
    // Four 2-byte counters and 2000 points of 4 bytes make 8 + 8000 = 8008 bytes, whatever
    // nbPixels says.
    QCOMPARE(out.size(), 8008);
    // 641 is 0x0281 and 138 is 0x008A. The explicit length keeps the embedded zero bytes from
    // ending the array early.
    QCOMPARE(out.left(12), QByteArray("\x00\x0B\x00\x31\x00\x8A\x02\x81\x01\x02\x03\x04", 12));
    QCOMPARE(out.right(4), QByteArray("\x01\x8F\x01\x8E", 4));
}

void TestDecode::contourRoundTrip()
{
    const MeasurementBuilder builder;
    const resultSnake original = builder.contour();
    QVERIFY(original.nbPixels > 300);
    image img;
    const QByteArray stored = img.serializeResultSnake(original);
    // Compares with the test builder's own encoder, so an error made alike in writing and reading
    // cannot cancel out unnoticed.
    QCOMPARE(stored, MeasurementBuilder::encodeContour(original));
    // Starting from 0xFFFF everywhere means that equality below requires the decoder to write the
    // whole record, unused slots included.
    resultSnake back = filledRecord(0xFFFF);
    img.unserializeResultSnake(&back, stored);
    QCOMPARE(std::memcmp(&back, &original, sizeof back), 0);
}

void TestDecode::shortContourRecord()
{
    resultSnake c = filledRecord(0);
    c.nbPixels = 765;
    for (int i = 0; i < 2000; ++i)
        c.points[i] = {quint16(i % 400), quint16((i * 3) % 400)};
    image img;
    // 8 bytes of counters and 765 points of 4 bytes make 3068, so the record ends exactly after
    // its last used point.
    const QByteArray stored = img.serializeResultSnake(c).left(3068);
    resultSnake back = filledRecord(0xFFFF);
    img.unserializeResultSnake(&back, stored);
    QCOMPARE(int(back.nbPixels), 765);
    for (int i = 0; i < 765; ++i)
        QCOMPARE(back.points[i].x, c.points[i].x);
    // The slots beyond the stored data must be cleared to 0; the 0xFFFF put there beforehand would
    // show if they were skipped.
    for (int i = 765; i < 2000; ++i) {
        QCOMPARE(int(back.points[i].x), 0);
        QCOMPARE(int(back.points[i].y), 0);
    }
    // A record cut inside its counters.
    img.unserializeResultSnake(&back, QByteArray("\x00\x05\x00", 3));
    QCOMPARE(int(back.nbPointsDepart), 5);
    QCOMPARE(int(back.nbPointsFin), 0);
    QCOMPARE(int(back.nbPixels), 0);
}

void TestDecode::malformedContourRecords_data()
{
    QTest::addColumn<int>("nbPixels");
    QTest::addColumn<int>("badIndex"); // -1: none
    QTest::addColumn<int>("badX");
    QTest::addColumn<int>("badY");
    QTest::addColumn<int>("kept");
    // 2000 is the capacity of the points array, so it is the largest count kept; 2001 would make a
    // consumer run past the end.
    QTest::newRow("2000 pixels") << 2000 << -1 << 0 << 0 << 2000;
    QTest::newRow("2001 pixels") << 2001 << -1 << 0 << 0 << 0;
    QTest::newRow("65535 pixels") << 65535 << -1 << 0 << 0 << 0;
    // Coordinates run from 0 to 399, so 400 is the first value outside the map, and one bad point
    // refuses the whole contour.
    QTest::newRow("x 400") << 500 << 10 << 400 << 5 << 0;
    // Index 499 is the last used slot of 500, so the check has to cover the final point.
    QTest::newRow("y 65535") << 500 << 499 << 5 << 65535 << 0;
    QTest::newRow("399, 399 is inside") << 500 << 3 << 399 << 399 << 500;
    // Slot 500 is the first one beyond the 500 counted pixels. Its contents are not part of the
    // contour and must not cause a refusal.
    QTest::newRow("bad slot after the pixels") << 500 << 500 << 4000 << 4000 << 500;
}

void TestDecode::malformedContourRecords()
{
    QFETCH(int, nbPixels);
    QFETCH(int, badIndex);
    QFETCH(int, badX);
    QFETCH(int, badY);
    QFETCH(int, kept);
    // The fill puts the points at (7, 7), inside the map, so only the planted value or the count
    // can cause a refusal. It also sets nbIterations to 7, which must survive one.
    resultSnake c = filledRecord(7);
    c.nbPixels = quint16(nbPixels);
    if (badIndex >= 0)
        c.points[badIndex] = {quint16(badX), quint16(badY)};
    image img;
    resultSnake back = filledRecord(1);
    // Has to come before the decode. Qt Test fails the test if the announced message does not
    // appear, so this also checks that a refusal is logged.
    if (kept == 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("stored contour .* refused"));
    img.unserializeResultSnake(&back, MeasurementBuilder::encodeContour(c));
    QCOMPARE(int(back.nbPixels), kept);
    QCOMPARE(int(back.nbIterations), 7);

    // What every consumer does with a record: its tooth mask, without reading off the map.
    Mask400 mask;
    // No result is compared here; the call has to get through both an empty contour and one of
    // 2000 pixels.
    img.getSnakeMask(mask, &back);
}

void TestDecode::builderColumnsDecode()
{
    MeasurementParams p;
    p.noise = 5;
    const MeasurementBuilder builder(p);
    const MeasurementColumns columns = builder.columns();
    QByteArray planesBlob = image::uncompressPlanes(columns.carteDent);
    QCOMPARE(planesBlob.size(), Analysis::PlanesBlobSize);
    QVERIFY(image::testLambdas(&planesBlob));
    SpectralPlanes planes;
    image::extractLambdas(&planesBlob, planes.list());
    // In the last two points x and y are far apart, so a builder and a decoder that disagree on
    // the axes would read different samples.
    for (const auto &xy : {std::pair<int, int>{200, 200}, {350, 20}, {5, 390}})
        for (int k = 0; k < 6; ++k)
            QCOMPARE(planes.band(k).at(xy.first, xy.second), builder.band(xy.first, xy.second, k));
    // These three positions are read again in the picture below, so their regions are settled
    // first to justify the colours expected there.
    QCOMPARE(builder.regionAt(200, 200), MeasurementBuilder::Region::Tooth);
    QCOMPARE(builder.regionAt(350, 200), MeasurementBuilder::Region::Gum);
    QCOMPARE(builder.regionAt(20, 20), MeasurementBuilder::Region::Background);

    QByteArray photoBlob = image::uncompressPhoto(columns.photoDent);
    image img;
    std::unique_ptr<QImage> picture(img.getPicturefromBayer(&photoBlob));
    // The colours must come out exactly, so the noise set above must not affect the photo at these
    // points.
    QCOMPARE(picture->pixel(200, 200), p.toothColour);
    QCOMPARE(picture->pixel(350, 200), p.gumColour);
    QCOMPARE(picture->pixel(20, 20), p.backgroundColour);

    QCOMPARE(columns.matriceCalibration.size(), 220);
    QCOMPARE(columns.typeContour.size(), 8008);
    QCOMPARE(columns.isIntensityLambdas, 1);
    resultSnake c;
    img.unserializeResultSnake(&c, columns.typeContour);
    QCOMPARE(int(c.nbPixels), int(builder.outline().size()));
    // The outline is one closed 8-connected chain inside the visible tooth's bounds.
    for (int i = 0; i < c.nbPixels; ++i) {
        // The modulo links the last point back to the first: with 641 pixels, point 640 is
        // compared with point 0.
        const snakePixel a = c.points[i], b = c.points[(i + 1) % c.nbPixels];
        QVERIFY(std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1);
        QVERIFY(a.x <= 299 && a.x >= 59);
    }
}

QTEST_GUILESS_MAIN(TestDecode)
#include "tst_decode.moc"
