/*
 * Checks the pixel routines of the image class: blur, colour correction, gum and dark masks,
 * automatic contour, contour filling, flood fill, contour search and dilation. The blur and the
 * dilation are compared with slow versions written straight from their definitions, on pictures
 * from seeded generators; the others are checked against small cases worked out by hand. Maps are
 * Size x Size and indexed [x][y], with x as the row of the data. The contour tests also go through
 * the shared engine state mSnake and mResultSnake, which is why running on two threads and running
 * under a held lock have their own tests.
 */
#include <QtTest>

#include "image.h"
#include "maskfixtures.h"
#include "snake.h"

#include <QtConcurrent>

#include <cstring>
#include <memory>
#include <random>

using maskfixtures::Plane;
using maskfixtures::Size;

namespace {

using Mask = quint8[Size][Size];
using MaskPtr = std::unique_ptr<quint8[][Size]>;

// Returns one contiguous, zeroed block on the heap, so whole masks can be copied and compared with
// sizeof(Mask). The routines that take a quint8 ** need the row pointers of a Plane instead.
MaskPtr newMask()
{
    return std::make_unique<quint8[][Size]>(Size);
}

QImage randomPicture(int width, int height, unsigned seed)
{
    // A fixed seed gives the same sequence on each run. The order in which the three draws below
    // are evaluated is up to the compiler, which does no harm because the expected result is
    // computed from the same picture.
    std::mt19937 rng(seed);
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y, qRgb(int(rng() % 256), int(rng() % 256), int(rng() % 256)));
    return img;
}

// The blur from its definition: direct sums over the clamped window, first along the picture's
// y, then along x on the truncated results.
QImage referenceBlur(const QImage &src, int radius)
{
    // n is the number of samples in a window. Positions beyond the edge repeat the border pixel,
    // so the divisor is n at the edges too.
    const int w = src.width(), h = src.height(), n = 2 * radius + 1;
    auto clamp = [](int t, int count) { return std::min(std::max(t, 0), count - 1); };
    QImage out(w, h, QImage::Format_RGB32);
    // Holds the first pass as x * h + y, three channels per pixel. It is separate from out so that
    // the second pass reads only first-pass values.
    std::vector<int> p1(std::size_t(w) * h * 3);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            int s[3] = {};
            for (int t = y - radius; t <= y + radius; ++t) {
                const QRgb c = src.pixel(x, clamp(t, h));
                s[0] += qRed(c), s[1] += qGreen(c), s[2] += qBlue(c);
            }
            // Dividing here, before the second pass, is part of the definition. With n = 3, column
            // sums of 5, 2 and 2 become 1, 0 and 0, and the final result is 0; dividing once at
            // the end would give 9 / 9 = 1.
            for (int c = 0; c < 3; ++c)
                p1[(std::size_t(x) * h + y) * 3 + c] = s[c] / n;
        }
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            int s[3] = {};
            for (int t = x - radius; t <= x + radius; ++t)
                for (int c = 0; c < 3; ++c)
                    s[c] += p1[(std::size_t(clamp(t, w)) * h + y) * 3 + c];
            out.setPixel(x, y, qRgb(s[0] / n, s[1] / n, s[2] / n));
        }
    return out;
}

// The dilation from its definition: one square per change between neighbouring columns.
void referenceDilation(quint8 (*m)[Size], int h, int w, int diam)
{
    // h and w only limit the square size; the loops below cover the whole map whatever their
    // value. They must be at least 3, so that S is at least 1 and y + 1 stays on the map.
    const int S = std::min(std::max(diam, 2), std::min(h, w) / 3);
    // An odd S loses one pixel: 7 gives half 3 and side 6. With S = 1 the side is 0 and no square
    // is laid.
    const int half = S / 2, side = 2 * half;
    // Squares are written to a copy while changes are read from the untouched mask. Clearing in
    // place would create new changes, which would lay further squares.
    auto work = newMask();
    std::memcpy(work.get(), m, sizeof(Mask));
    // The margin of S keeps each square on the map, since a square reaches only half of S away
    // from its change.
    for (int x = S; x <= 399 - S; ++x)
        for (int y = S; y <= 399 - S; ++y)
            if (m[x][y] != m[x][y + 1])
                for (int i = x - half; i < x - half + side; ++i)
                    for (int j = y - half; j < y - half + side; ++j)
                        work[i][j] = 0;
    std::memcpy(m, work.get(), sizeof(Mask));
}

// A crown-shaped tooth mask: an ellipse about 180 x 260 pixels around the centre.
void ellipseMask(quint8 **m, quint8 value, double halfX = 90, double halfY = 130, int cx = 200, int cy = 200)
{
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            // Scaled by the half axes, so the edge is at distance 1. With the defaults, (290, 200)
            // gives u = 1 and v = 0 and still belongs to the tooth.
            const double u = (x - cx) / halfX, v = (y - cy) / halfY;
            m[x][y] = u * u + v * v <= 1.0 ? value : 0;
        }
}

int countValue(quint8 **m, quint8 value)
{
    int n = 0;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            n += m[x][y] == value;
    return n;
}

} // namespace

class TestMasks : public QObject
{
    Q_OBJECT
private slots:
    void fastblurNonPositiveRadius_data();
    void fastblurNonPositiveRadius();
    void fastblurUniformStaysUniform_data();
    void fastblurUniformStaysUniform();
    void fastblurSingleWhitePixel();
    void fastblurMatchesDirectSums_data();
    void fastblurMatchesDirectSums();

    void applyCcm_data();
    void applyCcm();

    void gumAndDarkPixels_data();
    void gumAndDarkPixels();
    void gumThresholdFollowsThePicture();

    void automaticContourOfAnEllipse();
    void automaticContoursDoNotMix();
    void automaticContourWithTheEngineHeld();

    void snakeMaskShortContourIsEmpty();
    void snakeMaskFillsAClosedSquare();
    void snakeMaskIgnoresStrayPixels();

    void fillSeedOffTheOldColour();
    void fillStaysInsideWalls();
    void fillStackLimitMarksRowZero();

    void findSnakePoint_data();
    void findSnakePoint();

    void dilationBorderBetweenRowsOnly();
    void dilationSinglePixelDisappears();
    void dilationSquareAroundAHole();
    void dilationMatchesOneSquarePerChange_data();
    void dilationMatchesOneSquarePerChange();

private:
    // Shared by the tests, except where two independent objects are needed.
    image img;
};

void TestMasks::fastblurNonPositiveRadius_data()
{
    QTest::addColumn<int>("radius");
    QTest::newRow("0") << 0;
    QTest::newRow("-1") << -1;
}

// With radius -1 the window would hold 2 x -1 + 1 = -1 samples, so there is nothing to average and
// the picture must come back unchanged.
void TestMasks::fastblurNonPositiveRadius()
{
    QFETCH(int, radius);
    const QImage original = randomPicture(Size, Size, 1);
    QImage pic = original;
    img.fastblur(&pic, radius);
    QCOMPARE(pic, original);
}

void TestMasks::fastblurUniformStaysUniform_data()
{
    QTest::addColumn<int>("radius");
    QTest::newRow("1") << 1;
    QTest::newRow("3") << 3;
    QTest::newRow("25") << 25;
}

// n equal samples divided by n give the value back exactly, so any drift, above all at the
// borders, points to a wrong window sum or divisor.
void TestMasks::fastblurUniformStaysUniform()
{
    QFETCH(int, radius);
    QImage pic(Size, Size, QImage::Format_RGB32);
    pic.fill(qRgb(201, 17, 90));
    img.fastblur(&pic, radius);
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            QCOMPARE(pic.pixel(x, y), qRgba(201, 17, 90, 255));
}

void TestMasks::fastblurSingleWhitePixel()
{
    QImage pic(Size, Size, QImage::Format_RGB32);
    pic.fill(qRgb(0, 0, 0));
    // The two coordinates differ, so exchanged axes would put the block in the wrong place.
    pic.setPixel(150, 260, qRgb(255, 255, 255));
    img.fastblur(&pic, 1);
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const bool inBlock = std::abs(x - 150) <= 1 && std::abs(y - 260) <= 1;
            const int v = inBlock ? 28 : 0; // 255 / 3 = 85, then 85 / 3 = 28
            QCOMPARE(pic.pixel(x, y), qRgba(v, v, v, 255));
        }
}

void TestMasks::fastblurMatchesDirectSums_data()
{
    QTest::addColumn<int>("radius");
    QTest::newRow("1") << 1;
    QTest::newRow("3, as the analysis uses it") << 3;
    QTest::newRow("wider than a small picture") << 9;
}

void TestMasks::fastblurMatchesDirectSums()
{
    QFETCH(int, radius);
    // Not square, so that swapping the axes or the order of the passes shows.
    const QImage original = randomPicture(23, 17, 7);
    // The blur works in place, so the original is kept for the reference. Radius 9 needs 19
    // samples, more than the 17 rows, so some windows are clamped at both ends.
    QImage pic = original;
    img.fastblur(&pic, radius);
    QCOMPARE(pic, referenceBlur(original, radius));

    QImage big = randomPicture(Size, Size, 8);
    // Has to be computed before the next line overwrites big.
    const QImage expected = referenceBlur(big, radius);
    img.fastblur(&big, radius);
    QCOMPARE(big, expected);
}

void TestMasks::applyCcm_data()
{
    QTest::addColumn<QRgb>("first");
    QTest::addColumn<QRgb>("second");
    QTest::addColumn<QRgb>("firstAfter");
    QTest::addColumn<QRgb>("secondAfter");
    // Black alone: R' = 4160 is the largest corrected value.
    QTest::newRow("all black") << qRgb(0, 0, 0) << qRgb(0, 0, 0) << qRgb(255, 236, 188) << qRgb(255, 236, 188);
    // White's R' (279,560) is limited to 255,000, which then scales every pixel.
    QTest::newRow("black and white") << qRgb(0, 0, 0) << qRgb(255, 255, 255) << qRgb(4, 3, 3) << qRgb(255, 228, 240);
    // Negative corrected channels are limited to 0.
    QTest::newRow("pure green") << qRgb(0, 255, 0) << qRgb(0, 255, 0) << qRgb(0, 255, 0) << qRgb(0, 255, 0);
}

// The correction is scaled by the largest value in the whole picture, so a single pixel can change
// all the others. Black gives R' = 4160: alone it is scaled to 255, but next to a white pixel
// limited to 255,000 it becomes 4160 x 255 / 255,000 = 4.16, stored as 4.
void TestMasks::applyCcm()
{
    QFETCH(QRgb, first);
    QFETCH(QRgb, second);
    QFETCH(QRgb, firstAfter);
    QFETCH(QRgb, secondAfter);
    QImage pic(Size, Size, QImage::Format_RGB32);
    pic.fill(first);
    // One pixel in a corner is enough to set the scale, which shows that the search for the
    // maximum reaches the edge of the picture.
    pic.setPixel(399, 0, second);
    img.ApplyCCM(&pic);
    QCOMPARE(pic.pixel(17, 33), firstAfter);
    QCOMPARE(pic.pixel(399, 0), secondAfter);
}

namespace {

// L*, a*, b* in tenths per pixel, as the case window builds them.
struct Lab
{
    // Builds the three-level table over one flat array: rows[x] points into ptrs, and ptrs[x *
    // Size + y] points to the three values of a pixel. The vectors get their final size before any
    // address is taken and must not be resized later. A copied Lab would still point into the
    // cells of the original.
    Lab()
    {
        cells.assign(std::size_t(Size) * Size * 3, 0);
        rows.resize(Size);
        ptrs.resize(std::size_t(Size) * Size);
        for (int x = 0; x < Size; ++x) {
            for (int y = 0; y < Size; ++y)
                ptrs[std::size_t(x) * Size + y] = cells.data() + (std::size_t(x) * Size + y) * 3;
            rows[std::size_t(x)] = ptrs.data() + std::size_t(x) * Size;
        }
    }
    // Values are in tenths, so L = 500 means L* 50.0.
    void set(int x, int y, int L, int a, int b)
    {
        int *p = rows[std::size_t(x)][y];
        p[0] = L, p[1] = a, p[2] = b;
    }
    void fill(int L, int a, int b)
    {
        for (int x = 0; x < Size; ++x)
            for (int y = 0; y < Size; ++y)
                set(x, y, L, a, b);
    }
    int ***data() { return rows.data(); }

    std::vector<int> cells;
    std::vector<int *> ptrs;
    std::vector<int **> rows;
};

} // namespace

void TestMasks::gumAndDarkPixels_data()
{
    QTest::addColumn<int>("L");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("outline");
    QTest::addColumn<int>("gum");
    // The picture: L* 50.0, a* 0 everywhere, one pixel of a* 40.0 that sets the threshold to
    // (0 + 400 / 2) x 850 / 1000 = 170, and the pixel under test at (200, 200).
    QTest::newRow("gum") << 200 << 400 << 0 << 0 << 0;
    QTest::newRow("L 10.0 is neither gum nor dark") << 100 << 400 << 0 << 255 << 255;
    // 99 is dark and 100 is not. Dark pixels leave the tooth outline but stay in the gum mask,
    // even when they are as red as this one.
    QTest::newRow("L 9.9 is dark only") << 99 << 400 << 0 << 0 << 255;
    QTest::newRow("dark and not red") << 20 << 0 << 0 << 0 << 255;
    // The comparison with the threshold is strict: 170 stays, 171 in the next row is gum.
    QTest::newRow("a at the threshold") << 200 << 170 << 0 << 255 << 255;
    QTest::newRow("a just above the threshold") << 200 << 171 << 0 << 0 << 0;
    // 300 x 120 = 36,000 = 360 x 100 still counts as gum; with b = 361 the right side is 36,100
    // and the pixel is too yellow.
    QTest::newRow("a x 120 = b x 100") << 200 << 300 << 360 << 0 << 0;
    QTest::newRow("too yellow") << 200 << 300 << 361 << 255 << 255;
}

void TestMasks::gumAndDarkPixels()
{
    QFETCH(int, L);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, outline);
    QFETCH(int, gum);
    Lab lab;
    lab.fill(500, 0, 0);
    // Fixes the largest a* at 400 whatever the tested pixel holds. The a* values add up to 800 at
    // most over 160,000 pixels, so the mean stays practically 0.
    lab.set(10, 10, 500, 400, 0);
    lab.set(200, 200, L, a, b);
    Plane<quint8> detourage(255), gencive(255);
    // Masks are only ever cleared.
    detourage.at(300, 300) = 0;
    gencive.at(301, 301) = 0;
    img.deleteGenciveAndDarkFromPicture(lab.data(), detourage.data(), gencive.data());
    QCOMPARE(int(detourage.at(200, 200)), outline);
    QCOMPARE(int(gencive.at(200, 200)), gum);
    QCOMPARE(int(detourage.at(300, 300)), 0);
    QCOMPARE(int(gencive.at(301, 301)), 0);
    QCOMPARE(int(detourage.at(100, 100)), 255);
    // The zero placed in the outline at this position must not carry over to the gum mask.
    QCOMPARE(int(gencive.at(300, 300)), 255);
}

void TestMasks::gumThresholdFollowsThePicture()
{
    // A reddish picture: mean a* 20.0 (200 tenths), largest 60.0, threshold
    // (200 + (600 - 200) / 2) x 850 / 1000 = 340.
    Lab lab;
    lab.fill(500, 200, 0);
    lab.set(0, 0, 500, 600, 0);
    lab.set(0, 1, 500, 200 - 400, 0); // keeps the sum at 200 x 160,000
    lab.set(50, 50, 500, 340, 0);
    // The two test pixels add 140 + 141 = 281 to the sum, far too little over 160,000 pixels to
    // move the threshold past either of them.
    lab.set(50, 51, 500, 341, 0);
    Plane<quint8> detourage(255), gencive(255);
    img.deleteGenciveAndDarkFromPicture(lab.data(), detourage.data(), gencive.data());
    QCOMPARE(int(gencive.at(50, 50)), 255);
    QCOMPARE(int(gencive.at(50, 51)), 0);
    QCOMPARE(int(gencive.at(0, 0)), 0);
    QCOMPARE(int(gencive.at(100, 100)), 255);
}

void TestMasks::automaticContourOfAnEllipse()
{
    Plane<quint8> outline;
    // The 7 must reach the engine as 255, which the check of mSnake.masque below confirms.
    ellipseMask(outline.data(), 7); // any non-zero value counts as tooth
    const resultSnake contour = *img.detectBorderFromPicture(outline.data());

    // The engine ran with the settings of the automatic contour on a 0/255 mask.
    QCOMPARE(int(mSnake.iterationsMax), 200);
    QCOMPARE(mSnake.poidsUniformite, 100);
    QCOMPARE(mSnake.poidsCourbure, 110);
    QCOMPARE(mSnake.poidsEloignement, 200);
    QCOMPARE(mSnake.poidsInertia, 200);
    QCOMPARE(int(mSnake.masque[200][200]), 255);
    QCOMPARE(int(mSnake.masque[5][5]), 0);
    // Compares the whole record byte by byte, including the slots beyond nbPixels.
    QCOMPARE(std::memcmp(&contour, &mResultSnake, sizeof contour), 0);

    QVERIFY2(contour.nbPixels >= 101, qPrintable(QString::number(contour.nbPixels)));
    // The filled contour covers the tooth.
    Plane<quint8> tooth;
    // getSnakeMask takes a non-const pointer, so it gets a copy of the const contour.
    resultSnake copy = contour;
    img.getSnakeMask(tooth.data(), &copy);
    int both = 0, either = 0;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            both += outline.at(x, y) && tooth.at(x, y);
            either += outline.at(x, y) || tooth.at(x, y);
        }
    // Shared area over combined area must reach 90 %. Cross-multiplying avoids division, and
    // 160,000 x 100 still fits an int.
    QVERIFY2(both * 100 >= either * 90, qPrintable(QStringLiteral("%1 / %2").arg(both).arg(either)));
}

void TestMasks::automaticContoursDoNotMix()
{
    // Two analysis objects contour different teeth on two threads at once; each gets its own.
    Plane<quint8> wide, narrow;
    // The two teeth differ in size and position, so a result from the wrong thread cannot pass for
    // the right one.
    ellipseMask(wide.data(), 255, 120, 150);
    ellipseMask(narrow.data(), 255, 50, 90, 180, 220);
    image a, b;
    // Each contour is first made without a rival thread and copied out of the returned pointer, to
    // serve as the reference for the parallel rounds.
    const resultSnake wideAlone = *a.detectBorderFromPicture(wide.data());
    const resultSnake narrowAlone = *b.detectBorderFromPicture(narrow.data());
    // If both contours were equal, the comparisons below could not detect a mix-up.
    QVERIFY(std::memcmp(&wideAlone, &narrowAlone, sizeof wideAlone) != 0);

    // Several rounds give the threads more chances to overlap; a single one could happen to run in
    // sequence.
    for (int round = 0; round < 4; ++round) {
        resultSnake r1{}, r2{};
        auto f1 = QtConcurrent::run([&] { r1 = *a.detectBorderFromPicture(wide.data()); });
        auto f2 = QtConcurrent::run([&] { r2 = *b.detectBorderFromPicture(narrow.data()); });
        // Both runs write to r1 and r2 by reference, so they must have finished before the results
        // are read or go out of scope.
        f1.waitForFinished();
        f2.waitForFinished();
        QCOMPARE(std::memcmp(&r1, &wideAlone, sizeof r1), 0);
        QCOMPARE(std::memcmp(&r2, &narrowAlone, sizeof r2), 0);
    }
}

void TestMasks::automaticContourWithTheEngineHeld()
{
    // The contour editor holds the engine while it asks for an automatic contour.
    Plane<quint8> outline;
    ellipseMask(outline.data(), 255);
    // Taken on the same thread that asks for the contour. The call must neither wait for this
    // lock, which would hang the test, nor release it, which the last check looks at.
    SnakeLock lock;
    const resultSnake *c = img.detectBorderFromPicture(outline.data());
    QVERIFY(c->nbPixels >= 101);
    QVERIFY(snakeLockHeld());
}

void TestMasks::snakeMaskShortContourIsEmpty()
{
    resultSnake c = maskfixtures::contourOf({{100, 100}, {100, 101}, {101, 101}, {101, 100}, {100, 99}});
    // The mask starts with 9, a value that is neither result, so a cell that getSnakeMask fails to
    // write shows up. A contour of five pixels must give an entirely empty mask.
    Plane<quint8> mask(9);
    img.getSnakeMask(mask.data(), &c);
    QCOMPARE(countValue(mask.data(), 0), Size * Size);
}

void TestMasks::snakeMaskFillsAClosedSquare()
{
    resultSnake c = maskfixtures::contourOf(maskfixtures::rectangleOutline(100, 150, 160, 230));
    Plane<quint8> mask(9);
    img.getSnakeMask(mask.data(), &c);
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            // The outline itself belongs to the filled area, hence the inclusive bounds.
            const bool inside = x >= 100 && x <= 160 && y >= 150 && y <= 230;
            QCOMPARE(int(mask.at(x, y)), inside ? 255 : 0);
        }
}

void TestMasks::snakeMaskIgnoresStrayPixels()
{
    // A damaged record: pixels off the map are skipped, an oversized count reads only the
    // record's 2000 slots.
    std::vector<snakePixel> px = maskfixtures::rectangleOutline(100, 150, 160, 230);
    // 400 is the first position off the map and 65535 the largest a ushort can hold; one is wrong
    // in x, the other in y.
    px.insert(px.begin() + 10, snakePixel{400, 20});
    px.insert(px.begin() + 20, snakePixel{30, 65535});
    resultSnake c = maskfixtures::contourOf(px);
    Plane<quint8> mask;
    img.getSnakeMask(mask.data(), &c);
    // Rows 100 to 160 and columns 150 to 230 make 61 x 81 pixels, the same area as without the
    // stray ones.
    QCOMPARE(countValue(mask.data(), 255), 61 * 81);

    c.nbPixels = 65535;
    img.getSnakeMask(mask.data(), &c);
    // None of the pixels put in the record has a coordinate of 399, so the search must run to its
    // end and return 65535, the value for no match.
    QCOMPARE(int(img.findSnakePoint(399, 0, false, true, false, true, &c)), 65535);
}

void TestMasks::fillSeedOffTheOldColour()
{
    Plane<quint8> pic(0);
    // A wall on data row 50 at column 80; the seed sits on it.
    pic.at(50, 80) = 200;
    for (int x = 0; x < Size; ++x)
        pic.at(x, 79) = 200; // keeps the fill right of column 79
    // The seed is not of the old colour 0, so the fill starts from its right neighbour (50, 81)
    // instead. The wall pixel under the seed keeps its 200.
    QCOMPARE(img.remplissage(pic.data(), 50, 80, 255, 0), 0);
    QCOMPARE(int(pic.at(50, 81)), 255);
    QCOMPARE(int(pic.at(50, 80)), 200);
    QCOMPARE(int(pic.at(10, 300)), 255);
    QCOMPARE(int(pic.at(10, 78)), 0);

    // Seed on a wall whose right neighbour is a wall too: nothing happens.
    Plane<quint8> walls(0);
    walls.at(5, 5) = 1;
    walls.at(5, 6) = 1;
    img.remplissage(walls.data(), 5, 5, 255, 0);
    QCOMPARE(countValue(walls.data(), 255), 0);
}

void TestMasks::fillStaysInsideWalls()
{
    // A walled rectangle with a two-pixel notch in its top wall, closed above; the fill is
    // 4-connected, so the notch's diagonal neighbours outside stay as they are.
    Plane<quint8> pic(0);
    for (const snakePixel &p : maskfixtures::rectangleOutline(20, 20, 60, 90))
        pic.at(p.x, p.y) = 255;
    pic.at(20, 49) = 0;
    pic.at(20, 50) = 0;
    // These two pixels close the notch from above. Their outer neighbours (19, 48) and (19, 51)
    // touch the filled notch only diagonally, so an 8-connected fill would leak out through them.
    pic.at(19, 49) = 255;
    pic.at(19, 50) = 255;
    img.remplissage(pic.data(), 40, 55, 128, 0);
    QCOMPARE(int(pic.at(21, 21)), 128);
    QCOMPARE(int(pic.at(59, 89)), 128);
    QCOMPARE(int(pic.at(20, 50)), 128);
    QCOMPARE(int(pic.at(19, 48)), 0);
    QCOMPARE(int(pic.at(19, 51)), 0);
    QCOMPARE(int(pic.at(200, 200)), 0);
    // The inside is rows 21 to 59 and columns 21 to 89, so 39 x 69 pixels, plus the two of the
    // notch.
    QCOMPARE(countValue(pic.data(), 128), 39 * 69 + 2);
}

void TestMasks::fillStackLimitMarksRowZero()
{
    // Full rows alternating with combs of single pixels: every full row pushes one seed per
    // comb pixel above and below, far more than the stack holds.
    Plane<quint8> pic(0);
    // Odd rows keep only their even columns open, which leaves 200 separate openings to each full
    // row next to them.
    for (int x = 1; x < Size; x += 2)
        for (int y = 1; y < Size; y += 2)
            pic.at(x, y) = 200;
    img.remplissage(pic.data(), 0, 0, 128, 0);
    // 255 is neither the fill colour 128, the old colour 0 nor the wall 200, so row 0 can only get
    // it as the mark for a full stack.
    for (int y = 0; y < Size; ++y)
        QCOMPARE(int(pic.at(0, y)), 255);
    QVERIFY(countValue(pic.data(), 0) > 0); // stopped part way
}

void TestMasks::findSnakePoint_data()
{
    QTest::addColumn<int>("xOrY");
    QTest::addColumn<uint>("pivot");
    QTest::addColumn<bool>("haut");
    QTest::addColumn<bool>("bas");
    QTest::addColumn<bool>("gauche");
    QTest::addColumn<bool>("droite");
    QTest::addColumn<int>("index");
    // Contour: 0 (10, 50), 1 (10, 5), 2 (30, 10), 3 (5, 10), 4 (10, 7), 5 (99, 99) beyond nbPixels.
    QTest::newRow("no pass") << 10 << 20u << false << false << false << false << 65535;
    // Both (10, 5) and (10, 7) match. The one that comes first in the contour is returned,
    // although the other is nearer to the pivot.
    QTest::newRow("haut") << 10 << 20u << true << false << false << false << 1;
    QTest::newRow("bas") << 10 << 20u << false << true << false << false << 0;
    QTest::newRow("haut before bas") << 10 << 20u << true << true << false << false << 1;
    // The pivot itself counts for bas: y = 50 is found with pivot 50.
    QTest::newRow("bas at the pivot") << 10 << 50u << false << true << false << false << 0;
    QTest::newRow("haut misses, bas finds") << 10 << 3u << true << true << false << false << 0;
    // Here xOrY is compared with y and the pivot with x: (5, 10) lies on column 10 and below 20.
    QTest::newRow("gauche") << 10 << 20u << false << false << true << false << 3;
    QTest::newRow("droite") << 10 << 20u << false << false << false << true << 2;
    QTest::newRow("row passes first") << 10 << 20u << false << true << true << true << 0;
    // No pixel with x = 10 has y of 60 or more, so bas misses. gauche then finds (30, 10) before
    // (5, 10), again by contour order.
    QTest::newRow("column passes when rows miss") << 10 << 60u << false << true << true << true << 2;
    QTest::newRow("pixel beyond the count") << 99 << 0u << false << true << false << true << 65535;
}

void TestMasks::findSnakePoint()
{
    QFETCH(int, xOrY);
    QFETCH(uint, pivot);
    QFETCH(bool, haut);
    QFETCH(bool, bas);
    QFETCH(bool, gauche);
    QFETCH(bool, droite);
    QFETCH(int, index);
    resultSnake c = maskfixtures::contourOf({{10, 50}, {10, 5}, {30, 10}, {5, 10}, {10, 7}, {99, 99}});
    // Leaves the sixth pixel in the record but outside the count, for the last data row.
    c.nbPixels = 5;
    QCOMPARE(int(img.findSnakePoint(ushort(xOrY), pivot, haut, bas, gauche, droite, &c)), index);
}

void TestMasks::dilationBorderBetweenRowsOnly()
{
    auto m = newMask();
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            m[x][y] = x < 200 ? 255 : 0;
    auto before = newMask();
    std::memcpy(before.get(), m.get(), sizeof(Mask));
    // Only neighbours along the second index are compared. Each row here holds a single value, so
    // there is no change and no square.
    img.dilatationFast(m.get(), 400, 400, 40);
    QCOMPARE(std::memcmp(before.get(), m.get(), sizeof(Mask)), 0);
}

void TestMasks::dilationSinglePixelDisappears()
{
    auto m = newMask();
    std::memset(m.get(), 0, sizeof(Mask));
    m[100][100] = 255;
    // The pixel causes two changes, at columns 99 and 100, and their squares cover the pixel
    // itself. As squares only ever write 0, nothing remains.
    img.dilatationFast(m.get(), 400, 400, 40);
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            QCOMPARE(int(m[x][y]), 0);
}

void TestMasks::dilationSquareAroundAHole()
{
    // Changes at (100, 99) and (100, 100): squares over rows 80-119 and columns 79-119.
    auto m = newMask();
    std::memset(m.get(), 255, sizeof(Mask));
    m[100][100] = 0;
    // A change left of the band (column 39/40, S = 40) lays nothing; one at 40/41 does.
    m[300][40] = 0;
    // Changes at columns 40 and 41 lay squares over columns 20 to 59 and 21 to 60, so this band is
    // one column wider than the one around (300, 40), where only the second change counts.
    m[200][41] = 0;
    img.dilatationFast(m.get(), 400, 400, 40);
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const bool hole = x >= 80 && x <= 119 && y >= 79 && y <= 119;
            const bool band = x >= 180 && x <= 219 && y >= 20 && y <= 60;
            const bool edge = x >= 280 && x <= 319 && y >= 20 && y <= 59;
            QCOMPARE(int(m[x][y]), hole || band || edge ? 0 : 255);
        }
}

void TestMasks::dilationMatchesOneSquarePerChange_data()
{
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("diam");
    QTest::addColumn<int>("noise"); // per mille of pixels flipped
    QTest::newRow("as the gum map uses it, noisy") << 400 << 400 << 40 << 300;
    QTest::newRow("as the gum map uses it, sparse") << 400 << 400 << 40 << 3;
    QTest::newRow("odd diameter") << 400 << 400 << 7 << 50;
    QTest::newRow("diameter below 2") << 400 << 400 << 1 << 50;
    // min(9, 30) / 3 = 3 replaces the diameter of 40, which gives squares of side 2.
    QTest::newRow("limited by a small size") << 9 << 30 << 40 << 50;
    // 5 / 3 = 1 gives half 0, so the mask must stay as it is.
    QTest::newRow("squares of nothing") << 5 << 400 << 40 << 50;
    // 1000 is cut to 400 / 3 = 133, which gives squares of side 132.
    QTest::newRow("huge diameter") << 400 << 400 << 1000 << 50;
}

void TestMasks::dilationMatchesOneSquarePerChange()
{
    QFETCH(int, h);
    QFETCH(int, w);
    QFETCH(int, diam);
    QFETCH(int, noise);
    std::mt19937 rng(42);
    auto m = newMask();
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            // A disc of radius 90 provides a long smooth border; the flipped pixels add isolated
            // changes on both sides of it.
            const bool blob = (x - 200) * (x - 200) + (y - 180) * (y - 180) < 90 * 90;
            const bool flip = int(rng() % 1000) < noise;
            m[x][y] = (blob != flip) ? 255 : 0;
        }
    auto expected = newMask();
    std::memcpy(expected.get(), m.get(), sizeof(Mask));
    // Starts from the same mask as the fast version, and so has to take its copy before that one
    // works in place.
    referenceDilation(expected.get(), h, w, diam);
    img.dilatationFast(m.get(), h, w, diam);
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            if (m[x][y] != expected[x][y])
                QFAIL(qPrintable(QStringLiteral("differs at (%1, %2)").arg(x).arg(y)));
}

// No fonts or painting are involved and QImage pixel access needs no GUI, so a core application is
// enough.
QTEST_GUILESS_MAIN(TestMasks)
#include "tst_masks.moc"
