#include <QtTest>

#include "image.h"
#include "zoningfixtures.h"

#include <QImage>

#include <cmath>
#include <functional>
#include <vector>

using namespace zoningfixtures;

namespace {

QImage picture(QRgb fill)
{
    QImage p(Size, Size, QImage::Format_RGB32);
    p.fill(fill);
    return p;
}

// Red and blue of a uniform block that scores w (red x red x 3 / blue); green plays no part.
bool colourForScore(int w, QRgb &colour)
{
    for (int blue = 255; blue >= 1; --blue)
        for (int red = 1; red <= 255; ++red)
            if (red * red * 3 / blue == w) {
                colour = qRgb(red, 77, blue);
                return true;
            }
    return false;
}

// A tooth made of scored blocks: each block is the centre of a uniform 10 x 10 cell, so the
// blur leaves it as it is, and only its top-left pixel is in the mask. Cells left over are black
// and outside the mask.
struct ScoredTooth
{
    static constexpr int Cell = 10;
    static constexpr int PerRow = Size / Cell;

    // Adds a block scoring w and returns its top-left pixel.
    QPoint add(int w)
    {
        QRgb colour = 0;
        if (!colourForScore(w, colour))
            qFatal("no colour scores %d", w);
        const int i = count++;
        const int cx = (i % PerRow) * Cell, cy = (i / PerRow) * Cell;
        for (int x = cx; x < cx + Cell; ++x)
            for (int y = cy; y < cy + Cell; ++y)
                photo.setPixel(x, y, colour);
        const QPoint block(cx + 4, cy + 4);
        mask.at(block.x(), block.y()) = 255;
        sum += w;
        return block;
    }

    // Adds blocks scoring 1200, then one block, so that the scores' mean is exactly mean.
    void completeMean(int mean)
    {
        while (qint64(mean) * (count + 1) - sum > 1200)
            add(1200);
        add(int(qint64(mean) * (count + 1) - sum));
    }

    QImage photo = picture(qRgb(0, 0, 0));
    Mask mask;
    int count = 0;
    qint64 sum = 0;
};

// The grey of the block at p, or -1 when its four pixels differ or are not opaque greys.
int blockGrey(const QImage &out, QPoint p)
{
    const QRgb v = out.pixel(p);
    if (qAlpha(v) != 255 || qRed(v) != qGreen(v) || qRed(v) != qBlue(v))
        return -1;
    for (QPoint d : {QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)})
        if (out.pixel(p + d) != v)
            return -1;
    return qRed(v);
}

int countNotWhite(const QImage &out)
{
    int n = 0;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            n += out.pixel(x, y) != qRgb(255, 255, 255);
    return n;
}

// Applies the mirror of a code to the pixel (x, y).
QPoint mirror(int code, QPoint p)
{
    switch (code) {
    case -2:
        return QPoint(399 - p.x(), 399 - p.y());
    case -1:
        return QPoint(p.x(), 399 - p.y());
    case 2:
        return QPoint(399 - p.x(), p.y());
    default:
        return p;
    }
}

} // namespace

class TestTranslucency : public QObject
{
    Q_OBJECT

private slots:
    void threshold_data();
    void threshold();
    void levels_data();
    void levels();
    void greysAtThreshold800();
    void neutralOutcomes_data();
    void neutralOutcomes();
    void onlyTopLeftPixelsCount();

    void darkEdges_data();
    void darkEdges();
    void brightNeighbourKeepsDarkEdge();
    void uniformPictureRemovesNothing();

    void borderOfSquare();
    void borderAtThePictureEdge();
    void borderNeedsExactly255();

    void mirrorCodes_data();
    void mirrorCodes();
    void emptyOutlineLeavesSourceUntouched_data();
    void emptyOutlineLeavesSourceUntouched();
    void failedWarpTurnsSourceWhite();

private:
    image analysis;
};

void TestTranslucency::threshold_data()
{
    QTest::addColumn<double>("seuil");
    QTest::addColumn<int>("expected");
    // Smallest score 600, mean 900.
    QTest::newRow("0") << 0.0 << 800;
    QTest::newRow("-0.3") << -0.3 << 766;
    QTest::newRow("-0.1") << -0.1 << 787;
    QTest::newRow("0.1") << 0.1 << 814;
    QTest::newRow("0.3") << 0.3 << 850;
}

void TestTranslucency::threshold()
{
    // Two probes pin the threshold d: w := the smallest score with w x 255 / d >= 236 ends
    // white, w - 1 ends in the palest grey, which holds for a single d here.
    QFETCH(double, seuil);
    QFETCH(int, expected);
    const int white = (236 * expected + 254) / 255;

    ScoredTooth tooth;
    // red 200 and blue 100 score 1200; red 100 and blue 50 score 600.
    tooth.photo.fill(qRgb(200, 10, 100));
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y)
            tooth.photo.setPixel(x, y, qRgb(100, 10, 50));
    tooth.mask.at(4, 4) = 255;
    tooth.mask.at(14, 4) = 255;
    tooth.count = 2;
    tooth.sum = 1800;
    // Each probe has a partner on the other side of 900, so the mean stays 900.
    const QPoint whiteProbe = tooth.add(white);
    tooth.add(1800 - white);
    const QPoint greyProbe = tooth.add(white - 1);
    tooth.add(1801 - white);

    QImage out = picture(qRgb(1, 2, 3));
    analysis.toIntensity(seuil, &tooth.photo, tooth.mask.data(), &out);
    QCOMPARE(blockGrey(out, whiteProbe), 255);
    QCOMPARE(blockGrey(out, greyProbe), 195);
    // 600 x 255 / d lies in 180 to 199 for all of them.
    QCOMPARE(blockGrey(out, QPoint(4, 4)), expected <= 805 ? 160 : 80);
    QCOMPARE(blockGrey(out, QPoint(14, 4)), 255);
    QCOMPARE(countNotWhite(out), 8);
}

void TestTranslucency::levels_data()
{
    QTest::addColumn<int>("grey");
    QTest::addColumn<int>("level");
    QTest::newRow("60") << 60 << 0;
    QTest::newRow("61") << 61 << 40;
    QTest::newRow("160") << 160 << 40;
    QTest::newRow("161") << 161 << 80;
    QTest::newRow("190") << 190 << 80;
    QTest::newRow("191") << 191 << 160;
    QTest::newRow("220") << 220 << 160;
    QTest::newRow("221") << 221 << 195;
    QTest::newRow("235") << 235 << 195;
    QTest::newRow("236") << 236 << 255;
    QTest::newRow("254") << 254 << 255;
}

void TestTranslucency::levels()
{
    // Smallest 60 and mean 353 give the threshold 255, so a block's grey is its score.
    QFETCH(int, grey);
    QFETCH(int, level);
    ScoredTooth tooth;
    const QPoint smallest = tooth.add(60);
    const QPoint probe = tooth.add(grey);
    tooth.completeMean(353);

    QImage out = picture(qRgb(0, 0, 0));
    analysis.toIntensity(0.0, &tooth.photo, tooth.mask.data(), &out);
    QCOMPARE(blockGrey(out, probe), level);
    QCOMPARE(blockGrey(out, smallest), 0);
}

void TestTranslucency::greysAtThreshold800()
{
    // Smallest 400 and mean 1000 give 800: 700 -> 223 -> 195, 400 -> 127 -> 40, 790 -> 251
    // -> white, 800 -> white.
    ScoredTooth tooth;
    const QPoint b700 = tooth.add(700);
    const QPoint b400 = tooth.add(400);
    const QPoint b790 = tooth.add(790);
    const QPoint b800 = tooth.add(800);
    tooth.completeMean(1000);

    QImage out = picture(qRgb(0, 0, 0));
    analysis.toIntensity(0.0, &tooth.photo, tooth.mask.data(), &out);
    QCOMPARE(blockGrey(out, b700), 195);
    QCOMPARE(blockGrey(out, b400), 40);
    QCOMPARE(blockGrey(out, b790), 255);
    QCOMPARE(blockGrey(out, b800), 255);
    QCOMPARE(countNotWhite(out), 8);
}

void TestTranslucency::neutralOutcomes_data()
{
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<bool>("inMask");
    QTest::addColumn<double>("seuil");
    QTest::newRow("empty mask") << qRgb(120, 90, 80) << false << 0.0;
    // Every score 0: the threshold is 0 and nothing is divided by it.
    QTest::newRow("black tooth") << qRgb(0, 0, 0) << true << 0.0;
    // Blue below 1 in every pixel: the blue mean counts as 1, all scores equal, threshold equal
    // to them, nothing below it.
    QTest::newRow("no blue") << qRgb(100, 50, 0) << true << 0.0;
    // The setting cancels the threshold's divisor.
    QTest::newRow("setting 1.5") << qRgb(120, 90, 80) << true << 1.5;
}

void TestTranslucency::neutralOutcomes()
{
    QFETCH(QRgb, colour);
    QFETCH(bool, inMask);
    QFETCH(double, seuil);
    QImage photo = picture(colour);
    // A little variation, so that the scores are not all equal.
    if (colour != qRgb(0, 0, 0) && qBlue(colour) != 0)
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                photo.setPixel(x, y, qRgb(60, 90, 80));
    Mask mask(inMask ? 255 : 0);
    QImage out = picture(qRgb(1, 2, 3));
    analysis.toIntensity(seuil, &photo, mask.data(), &out);
    QCOMPARE(countNotWhite(out), 0);
}

void TestTranslucency::onlyTopLeftPixelsCount()
{
    // A mask set only at odd x holds no block's top-left pixel.
    QImage photo = picture(qRgb(150, 90, 80));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            photo.setPixel(x, y, qRgb(60, 90, 120));
    Mask mask;
    for (int x = 1; x < Size; x += 2)
        for (int y = 0; y < Size; ++y)
            mask.at(x, y) = 255;
    QImage out = picture(qRgb(0, 0, 0));
    analysis.toIntensity(0.0, &photo, mask.data(), &out);
    QCOMPARE(countNotWhite(out), 0);

    // The same picture with the mask at even x: the darker, less red quarter is greyed.
    for (int x = 0; x < Size; x += 2)
        for (int y = 0; y < Size; ++y)
            mask.at(x, y) = 1;
    analysis.toIntensity(0.0, &photo, mask.data(), &out);
    QCOMPARE(blockGrey(out, QPoint(50, 50)), 0);
    QCOMPARE(blockGrey(out, QPoint(300, 300)), 255);
}

void TestTranslucency::darkEdges_data()
{
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("removed");
    QTest::newRow("grey 100") << qRgb(100, 100, 100) << 22 << true;
    QTest::newRow("grey 50") << qRgb(50, 50, 50) << 22 << true;
    // Grey is the truncated mean of the three channels.
    QTest::newRow("grey 109 (90, 100, 137)") << qRgb(90, 100, 137) << 22 << true;
    QTest::newRow("grey 110 (90, 100, 140)") << qRgb(90, 100, 140) << 22 << false;
    QTest::newRow("grey 150") << qRgb(150, 150, 150) << 22 << false;
    // The cut is the sharpest edge itself, which nothing exceeds.
    QTest::newRow("grey 100, step 100") << qRgb(100, 100, 100) << 100 << false;
}

void TestTranslucency::darkEdges()
{
    // A square of the colour on black, with a white patch elsewhere that lifts the bright limit.
    QFETCH(QRgb, colour);
    QFETCH(int, step);
    QFETCH(bool, removed);
    QImage photo = picture(qRgb(0, 0, 0));
    for (int y = 150; y < 250; ++y)
        for (int x = 150; x < 250; ++x)
            photo.setPixel(x, y, colour);
    for (int y = 20; y < 40; ++y)
        for (int x = 20; x < 40; ++x)
            photo.setPixel(x, y, qRgb(255, 255, 255));
    Mask mask(200);
    analysis.deleteGradient(&photo, mask.data(), step);

    // On the square's edge, inside it.
    QCOMPARE(mask.at(150, 200) == 0, removed);
    QCOMPARE(mask.at(200, 249) == 0, removed);
    // The black side of the same edge is dark whatever the square's grey, unless nothing is cut.
    QCOMPARE(mask.at(149, 200) == 0, step < 100);
    // Inside the square and far from any edge: no gradient.
    QCOMPARE(mask.at(200, 200), quint8(200));
    QCOMPARE(mask.at(100, 300), quint8(200));
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            QVERIFY(mask.at(x, y) == 0 || mask.at(x, y) == 200);
}

void TestTranslucency::brightNeighbourKeepsDarkEdge()
{
    // The white patch's edge is four times sharper than the grey square's but lies next to
    // bright pixels: it neither sets the cut nor loses its black side.
    QImage photo = picture(qRgb(0, 0, 0));
    for (int y = 150; y < 250; ++y)
        for (int x = 150; x < 250; ++x)
            photo.setPixel(x, y, qRgb(50, 50, 50));
    for (int y = 20; y < 60; ++y)
        for (int x = 20; x < 60; ++x)
            photo.setPixel(x, y, qRgb(255, 255, 255));
    Mask mask(255);
    analysis.deleteGradient(&photo, mask.data(), 22);
    QCOMPARE(mask.at(19, 40), quint8(255));
    QCOMPARE(mask.at(40, 60), quint8(255));
    QCOMPARE(mask.at(150, 200), quint8(0));
    QCOMPARE(mask.at(149, 200), quint8(0));
}

void TestTranslucency::uniformPictureRemovesNothing()
{
    for (QRgb colour : {qRgb(0, 0, 0), qRgb(80, 80, 80), qRgb(255, 255, 255)}) {
        QImage photo = picture(colour);
        Mask mask(255);
        analysis.deleteGradient(&photo, mask.data(), 22);
        QCOMPARE(std::count(mask.begin(), mask.end(), quint8(255)), qint64(Size) * Size);
    }
}

void TestTranslucency::borderOfSquare()
{
    Mask mask;
    mask.fillRect(100, 100, 199, 199, 255);
    QList<QPoint> expected;
    for (int x = 100; x <= 199; ++x)
        for (int y = 100; y <= 199; ++y)
            if (x == 100 || x == 199 || y == 100 || y == 199)
                expected.append(QPoint(x, y));
    const QList<QPoint> points = analysis.getSnakePoints(mask.data());
    QCOMPARE(points.size(), 396);
    QCOMPARE(points.mid(0, 3), (QList<QPoint>{{100, 100}, {100, 101}, {100, 102}}));
    QCOMPARE(points.mid(99, 4), (QList<QPoint>{{100, 199}, {101, 100}, {101, 199}, {102, 100}}));
    QCOMPARE(points, expected);
}

void TestTranslucency::borderAtThePictureEdge()
{
    // The outermost rows and columns count as outside: the border runs along x = 398 and y = 1.
    Mask mask;
    mask.fillRect(300, 0, 399, 50, 255);
    const QList<QPoint> points = analysis.getSnakePoints(mask.data());
    QList<QPoint> expected;
    for (int x = 300; x <= 398; ++x)
        for (int y = 1; y <= 50; ++y)
            if (x == 300 || x == 398 || y == 1 || y == 50)
                expected.append(QPoint(x, y));
    QCOMPARE(points, expected);
}

void TestTranslucency::borderNeedsExactly255()
{
    Mask mask;
    mask.fillRect(100, 100, 199, 199, 254);
    QVERIFY(analysis.getSnakePoints(mask.data()).isEmpty());
    QVERIFY(analysis.getSnakePoints(Mask(0).data()).isEmpty());
}

void TestTranslucency::mirrorCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("-2: both axes") << -2;
    QTest::newRow("-1: y flipped") << -1;
    QTest::newRow("2: x flipped") << 2;
    QTest::newRow("1: unchanged") << 1;
    QTest::newRow("0: unchanged") << 0;
    QTest::newRow("5: unchanged") << 5;
}

void TestTranslucency::mirrorCodes()
{
    // The standard tooth is the rectangle A; the measured contour and its translucency picture lie
    // at A's mirror image, so that, once both are mirrored by the code, the warp carries A onto
    // itself and the result reads the reference through the mirror. A's four quarters hold four
    // greys, so a missing or wrong mirror of either the picture or the contour shows.
    QFETCH(int, code);
    const int x0 = 60, y0 = 80, x1 = 219, y1 = 239;
    auto quarterGrey = [&](QPoint p) {
        if (p.x() < x0 || p.x() > x1 || p.y() < y0 || p.y() > y1)
            return 255;
        return (p.x() < 140 ? 0 : 80) + (p.y() < 160 ? 0 : 40);
    };

    Mask target;
    target.fillRect(x0, y0, x1, y1, 255);
    QList<QPoint> outline;
    for (const QPoint &p : rectangleOutline(x0, y0, x1, y1))
        outline.append(mirror(code, p));
    auto contour = contourOf(outline);
    QImage reference = picture(qRgb(255, 255, 255));
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const int g = quarterGrey(mirror(code, QPoint(x, y)));
            reference.setPixel(x, y, qRgb(g, g, g));
        }

    QImage out = picture(qRgb(1, 2, 3));
    analysis.generateCustomTransluMap(&out, &reference, contour.get(), target.data(), code);
    for (QPoint p :
         {QPoint(100, 120), QPoint(100, 200), QPoint(180, 120), QPoint(180, 200), QPoint(70, 90), QPoint(210, 230)})
        QVERIFY2(out.pixel(p) == qRgb(quarterGrey(p), quarterGrey(p), quarterGrey(p)),
                 qPrintable(QStringLiteral("(%1, %2): %3").arg(p.x()).arg(p.y()).arg(qRed(out.pixel(p)))));
    // Nothing lands outside A.
    for (QPoint p : {QPoint(30, 30), QPoint(300, 300), QPoint(250, 150), QPoint(140, 260), QPoint(339, 150)})
        QCOMPARE(out.pixel(p), qRgb(255, 255, 255));
}

void TestTranslucency::emptyOutlineLeavesSourceUntouched_data()
{
    QTest::addColumn<bool>("withContour");
    QTest::addColumn<quint8>("maskValue");
    QTest::addColumn<int>("referenceSize");
    QTest::newRow("contour without pixels") << false << quint8(255) << Size;
    QTest::newRow("standard mask without 255") << true << quint8(254) << Size;
    QTest::newRow("empty standard mask") << true << quint8(0) << Size;
    QTest::newRow("reference of another size") << true << quint8(255) << 200;
}

void TestTranslucency::emptyOutlineLeavesSourceUntouched()
{
    QFETCH(bool, withContour);
    QFETCH(quint8, maskValue);
    QFETCH(int, referenceSize);
    Mask target;
    target.fillRect(100, 100, 250, 300, maskValue);
    auto contour = contourOf(withContour ? rectangleOutline(120, 110, 260, 290) : QList<QPoint>());
    QImage reference(referenceSize, referenceSize, QImage::Format_RGB32);
    reference.fill(qRgb(40, 40, 40));

    QImage out = picture(qRgb(1, 2, 3));
    analysis.generateCustomTransluMap(&out, &reference, contour.get(), target.data(), 1);
    QCOMPARE(out, picture(qRgb(1, 2, 3)));
}

void TestTranslucency::failedWarpTurnsSourceWhite()
{
    // An open contour cannot be traced: the warp yields nothing, and the result is all white.
    QList<QPoint> open;
    for (const QPoint &p : rectangleOutline(120, 110, 260, 290))
        if (p.x() >= 190)
            open.append(p);
    auto contour = contourOf(open);
    Mask target;
    target.fillRect(100, 100, 250, 300, 255);
    QImage reference = picture(qRgb(40, 40, 40));

    QImage out = picture(qRgb(1, 2, 3));
    analysis.generateCustomTransluMap(&out, &reference, contour.get(), target.data(), 1);
    QCOMPARE(out, picture(qRgb(255, 255, 255)));
}

QTEST_GUILESS_MAIN(TestTranslucency)
#include "tst_translucency.moc"
