#include <QtTest>

#include "image.h"
#include "zoningfixtures.h"

#include <algorithm>
#include <array>
#include <vector>

using namespace zoningfixtures;

namespace {

// The axis slope value the zoning uses for its vertical axis.
constexpr float AxisSlope = -202.041f;

// The zone code the rectangle x0..x1, y0..y1 should hold at (x, y) once cut at the given band
// lines (y values) and lane lines (x values), for the orientation sense (0 or 2).
int expectedCode(const RectTooth &t, const std::vector<int> &bandLines, const std::vector<int> &laneLines, int sense,
                 int x, int y)
{
    if (!t.contains(x, y))
        return 0;
    if (std::count(bandLines.begin(), bandLines.end(), y) || std::count(laneLines.begin(), laneLines.end(), x))
        return 0;
    int band = 1 + int(std::count_if(bandLines.begin(), bandLines.end(), [y](int l) { return l < y; }));
    int lane = 1 + int(std::count_if(laneLines.begin(), laneLines.end(), [x](int l) { return l < x; }));
    if (sense == 2) {
        band = int(bandLines.size()) + 2 - band;
        lane = int(laneLines.size()) + 2 - lane;
    }
    return 10 * band + lane;
}

// First pixel where the map and the expected layout differ, or an empty string.
QString firstMismatch(const OwnedMap &map, const RectTooth &t, const std::vector<int> &bandLines,
                      const std::vector<int> &laneLines, int sense)
{
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const int want = expectedCode(t, bandLines, laneLines, sense, x, y);
            if (map.at(x, y) != want)
                return QStringLiteral("(%1, %2): %3, expected %4").arg(x).arg(y).arg(map.at(x, y)).arg(want);
        }
    return QString();
}

// Lines of 400 {x, y} points as the cuts take them.
struct PointLine
{
    PointLine()
    {
        for (int i = 0; i < Size; ++i)
            rows[std::size_t(i)] = points[std::size_t(i)].data();
    }
    int **data() { return rows.data(); }
    std::array<std::array<int, 2>, Size> points{};
    std::array<int *, Size> rows{};
};

struct Extent
{
    int minX = Size, maxX = -1, minY = Size, maxY = -1;
    int count = 0;
};

Extent extentOf(const OwnedMap &map, quint8 value)
{
    Extent e;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            if (map.at(x, y) == value) {
                e.minX = std::min(e.minX, x);
                e.maxX = std::max(e.maxX, x);
                e.minY = std::min(e.minY, y);
                e.maxY = std::max(e.maxY, y);
                ++e.count;
            }
    return e;
}

} // namespace

Q_DECLARE_METATYPE(Gum)
Q_DECLARE_METATYPE(std::vector<int>)

class TestZoning : public QObject
{
    Q_OBJECT
private slots:
    void layouts_data();
    void layouts();
    void thinMiddleBandLosesItsCode();
    void narrowMiddleLaneLosesItsCodes();
    void splitBandTakesTwoCodes();
    void otherModesGiveTheBorderedCopy_data();
    void otherModesGiveTheBorderedCopy();
    void axisWithoutToothFillsNothing_data();
    void axisWithoutToothFillsNothing();
    void emptyContourGivesZeros();
    void orientationCountsGumOnBothCrossingLines_data();
    void orientationCountsGumOnBothCrossingLines();
    void collarDepth_data();
    void collarDepth();
    void collarStopsAtCapLine_data();
    void collarStopsAtCapLine();
    void filledContourMask();
    void shrunkContour();

private:
    image analysis;
};

// Rectangle x 140-260, y 100-190: the axis is x = 200, L = 90, so a third is 30 and half 45;
// the contour spans 120 in x, so the nine-zone lanes lie 20 either side of the axis.
void TestZoning::layouts_data()
{
    QTest::addColumn<int>("nbzones");
    QTest::addColumn<Gum>("gum");
    QTest::addColumn<int>("sense");
    QTest::addColumn<std::vector<int>>("bandLines");
    QTest::addColumn<std::vector<int>>("laneLines");

    const std::vector<int> thirds{130, 160}, half{145}, none{}, axis{200}, lanes9{180, 220};
    const struct
    {
        int nbzones;
        std::vector<int> bands, lanes;
    } layouts[] = {{2, half, none}, {3, thirds, none}, {4, half, axis}, {6, thirds, axis}, {9, thirds, lanes9}};
    for (const auto &l : layouts) {
        QTest::addRow("%d zones, gum at first end", l.nbzones) << l.nbzones << Gum::AtSmallY << 0 << l.bands << l.lanes;
        QTest::addRow("%d zones, gum at last end", l.nbzones) << l.nbzones << Gum::AtLargeY << 2 << l.bands << l.lanes;
        QTest::addRow("%d zones, no gum (tie)", l.nbzones) << l.nbzones << Gum::None << 2 << l.bands << l.lanes;
    }
}

void TestZoning::layouts()
{
    QFETCH(int, nbzones);
    QFETCH(Gum, gum);
    QFETCH(int, sense);
    QFETCH(std::vector<int>, bandLines);
    QFETCH(std::vector<int>, laneLines);

    RectTooth tooth(140, 100, 260, 190);
    Mask gumMask;
    layGum(gumMask, gum, tooth.y0, tooth.y1);
    OwnedMap map(analysis.coupeOrientable(tooth.mask.data(), tooth.contour.get(), nbzones, gumMask.data()));
    const QString mismatch = firstMismatch(map, tooth, bandLines, laneLines, sense);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestZoning::thinMiddleBandLosesItsCode()
{
    // L = 11: a third is 3, so the lines lie at y = 103 and 106 and the middle band has two rows.
    RectTooth tooth(140, 100, 260, 111);
    Mask gumMask;
    layGum(gumMask, Gum::AtSmallY, tooth.y0, tooth.y1);
    OwnedMap map(analysis.coupeOrientable(tooth.mask.data(), tooth.contour.get(), 3, gumMask.data()));

    QCOMPARE(map.at(200, 101), quint8(11));
    QCOMPARE(map.at(200, 103), quint8(0));
    QCOMPARE(map.at(200, 104), quint8(255));
    QCOMPARE(map.at(200, 105), quint8(255));
    QCOMPARE(map.at(200, 106), quint8(0));
    // The lane's next code goes to the next band it meets; the last code is never handed out.
    QCOMPARE(map.at(200, 109), quint8(21));
    QCOMPARE(map.values(), (std::vector<int>{0, 11, 21, 255}));
}

void TestZoning::narrowMiddleLaneLosesItsCodes()
{
    // The contour spans 16 in x: the lanes lie 2 either side of the axis x = 148, and the middle
    // lane (x 147-149) is too narrow for a seed.
    RectTooth tooth(140, 100, 156, 190);
    Mask gumMask;
    layGum(gumMask, Gum::AtSmallY, tooth.y0, tooth.y1);
    OwnedMap map(analysis.coupeOrientable(tooth.mask.data(), tooth.contour.get(), 9, gumMask.data()));

    QCOMPARE(map.values(), (std::vector<int>{0, 11, 13, 21, 23, 31, 33, 255}));
    for (int y : {101, 145, 180})
        for (int x = 147; x <= 149; ++x)
            QCOMPARE(map.at(x, y), quint8(255));
    QCOMPARE(map.at(146, 145), quint8(0));
    QCOMPARE(map.at(150, 145), quint8(0));
    QCOMPARE(map.at(142, 145), quint8(21));
    QCOMPARE(map.at(154, 175), quint8(33));
}

void TestZoning::splitBandTakesTwoCodes()
{
    // A notch across the tooth at y 110-114 splits band 1: the seed line meets two regions there
    // and gives them two successive codes, so the following bands take the next ones.
    RectTooth tooth(140, 100, 260, 190);
    tooth.mask.fillRect(140, 110, 260, 114, 0);
    Mask gumMask;
    layGum(gumMask, Gum::AtSmallY, tooth.y0, tooth.y1);
    OwnedMap map(analysis.coupeOrientable(tooth.mask.data(), tooth.contour.get(), 3, gumMask.data()));
    QCOMPARE(map.at(200, 105), quint8(11));
    QCOMPARE(map.at(200, 120), quint8(21));
    QCOMPARE(map.at(200, 145), quint8(31));
    QCOMPARE(map.at(200, 175), quint8(255));
    QCOMPARE(map.values(), (std::vector<int>{0, 11, 21, 31, 255}));
}

void TestZoning::otherModesGiveTheBorderedCopy_data()
{
    QTest::addColumn<int>("nbzones");
    for (int n : {-1, 1, 5, 7, 8, 10})
        QTest::addRow("%d", n) << n;
}

void TestZoning::otherModesGiveTheBorderedCopy()
{
    QFETCH(int, nbzones);
    RectTooth tooth(140, 100, 260, 190);
    // Tooth pixels on the outermost rows and columns are not copied.
    tooth.mask.fillRect(0, 50, 0, 60, 255);
    tooth.mask.fillRect(300, 399, 310, 399, 255);
    tooth.mask.at(399, 0) = 255;
    tooth.mask.at(1, 1) = 7;
    Mask gumMask;
    layGum(gumMask, Gum::AtSmallY, tooth.y0, tooth.y1);
    OwnedMap map(analysis.coupeOrientable(tooth.mask.data(), tooth.contour.get(), nbzones, gumMask.data()));
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const bool border = x == 0 || y == 0 || x == Size - 1 || y == Size - 1;
            QCOMPARE(map.at(x, y), border ? quint8(0) : tooth.mask.at(x, y));
        }
}

void TestZoning::axisWithoutToothFillsNothing_data()
{
    QTest::addColumn<int>("nbzones");
    for (int n : {0, 2, 3, 4, 6, 9})
        QTest::addRow("%d", n) << n;
}

void TestZoning::axisWithoutToothFillsNothing()
{
    QFETCH(int, nbzones);
    Mask gumMask;
    layGum(gumMask, Gum::AtSmallY, 100, 190);

    // An empty tooth mask: every mode gives zeros.
    RectTooth empty(140, 100, 260, 190);
    std::fill(empty.mask.begin(), empty.mask.end(), quint8(0));
    OwnedMap none(analysis.coupeOrientable(empty.mask.data(), empty.contour.get(), nbzones, gumMask.data()));
    QCOMPARE(none.values(), std::vector<int>{0});

    // A contour whose centroid column is the border, beside a tooth: the ends stay on the border
    // row and no cut fills anything (the collar, which starts from zeros, is empty).
    RectTooth tooth(140, 100, 260, 190);
    auto offAxis = contourOf(rectangleOutline(399, 100, 399, 190));
    OwnedMap map(analysis.coupeOrientable(tooth.mask.data(), offAxis.get(), nbzones, gumMask.data()));
    if (nbzones == 0)
        QCOMPARE(map.values(), std::vector<int>{0});
    else
        QCOMPARE(map.values(), (std::vector<int>{0, 255}));
}

void TestZoning::emptyContourGivesZeros()
{
    RectTooth tooth(140, 100, 260, 190);
    tooth.contour->nbPixels = 0;
    Mask gumMask;
    layGum(gumMask, Gum::AtSmallY, tooth.y0, tooth.y1);
    OwnedMap map(analysis.coupeOrientable(tooth.mask.data(), tooth.contour.get(), 3, gumMask.data()));
    QCOMPARE(map.values(), std::vector<int>{0});
}

void TestZoning::orientationCountsGumOnBothCrossingLines_data()
{
    QTest::addColumn<int>("gumAtFirst");
    QTest::addColumn<int>("gumAtLast");
    QTest::addColumn<int>("sense");
    QTest::newRow("more at first end") << 11 << 10 << 0;
    QTest::newRow("more at last end") << 10 << 11 << 2;
    QTest::newRow("equal") << 10 << 10 << 2;
    QTest::newRow("none") << 0 << 0 << 2;
    QTest::newRow("only at first end") << 1 << 0 << 0;
}

void TestZoning::orientationCountsGumOnBothCrossingLines()
{
    QFETCH(int, gumAtFirst);
    QFETCH(int, gumAtLast);
    QFETCH(int, sense);

    // Ends (200, 100) and (200, 190): the crossing lines are y = 100 and y = 190, over the whole
    // width of the picture. Gum just off those lines does not count.
    Mask gumMask(255);
    for (int x = 0; x < gumAtFirst; ++x)
        gumMask.at(x * 30, 100) = 0;
    for (int x = 0; x < gumAtLast; ++x)
        gumMask.at(399 - x * 30, 190) = 0;
    gumMask.fillRect(0, 99, 399, 99, 0);
    gumMask.fillRect(0, 191, 399, 191, 0);
    PointLine across;
    for (int i = 0; i < Size; ++i)
        across.points[std::size_t(i)] = {i, 100};
    QCOMPARE(analysis.detectionSensDent(200, 100, 200, 190, AxisSlope, across.data(), true, gumMask.data()), sense);
}

void TestZoning::collarDepth_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<Gum>("gum");
    QTest::addColumn<int>("depth"); // -1: no collar

    // Depth L / 16 rounded down, one less for a multiple of 16; a depth below 2 puts the seed on
    // the end itself, outside the tooth's inner pixels, and no collar is found.
    QTest::newRow("L 32") << 32 << Gum::AtSmallY << -1;
    QTest::newRow("L 48") << 48 << Gum::AtSmallY << 2;
    QTest::newRow("L 49") << 49 << Gum::AtSmallY << 3;
    QTest::newRow("L 90") << 90 << Gum::AtSmallY << 5;
    QTest::newRow("L 48, last end") << 48 << Gum::AtLargeY << 2;
    QTest::newRow("L 90, last end") << 90 << Gum::AtLargeY << 5;
    QTest::newRow("L 300, last end") << 300 << Gum::AtLargeY << 18;
}

void TestZoning::collarDepth()
{
    QFETCH(int, length);
    QFETCH(Gum, gum);
    QFETCH(int, depth);

    RectTooth tooth(140, 50, 260, 50 + length);
    OwnedMap filled(analysis.coupe1zonesV2(tooth.contour.get()));
    Mask gumMask;
    layGum(gumMask, gum, tooth.y0, tooth.y1);
    OwnedMap collar(analysis.coupeOrientable(filled.data(), tooth.contour.get(), 0, gumMask.data()));

    if (depth < 0) {
        QCOMPARE(collar.values(), std::vector<int>{0});
        return;
    }
    QCOMPARE(collar.values(), (std::vector<int>{0, 11}));
    // The band inside the walls, widened by one pixel onto them: depth + 1 rows across the tooth.
    const Extent e = extentOf(collar, 11);
    QCOMPARE(e.minX, tooth.x0);
    QCOMPARE(e.maxX, tooth.x1);
    if (gum == Gum::AtSmallY) {
        QCOMPARE(e.minY, tooth.y0);
        QCOMPARE(e.maxY, tooth.y0 + depth);
    } else {
        QCOMPARE(e.minY, tooth.y1 - depth);
        QCOMPARE(e.maxY, tooth.y1);
    }
    QCOMPARE(e.count, (tooth.x1 - tooth.x0 + 1) * (depth + 1));
}

void TestZoning::collarStopsAtCapLine_data()
{
    QTest::addColumn<Gum>("gum");
    QTest::newRow("first end") << Gum::AtSmallY;
    QTest::newRow("last end") << Gum::AtLargeY;
}

void TestZoning::collarStopsAtCapLine()
{
    QFETCH(Gum, gum);
    // A trapezoid narrow at the band-1 end, sides at 45 degrees, ends at y 100 and 190 on the
    // axis x = 200: along the slanted sides the collar runs down between the outline and its
    // moved copy until the cap line, a third of the tooth (y 130) from the first end or two
    // thirds (y 160) for the last end.
    const bool first = gum == Gum::AtSmallY;
    const QList<QPoint> vertices = first ? QList<QPoint>{{160, 100}, {240, 100}, {330, 190}, {70, 190}}
                                         : QList<QPoint>{{70, 100}, {330, 100}, {240, 190}, {160, 190}};
    auto contour = contourOf(warpfixtures::polygonOutline(vertices));
    OwnedMap filled(analysis.coupe1zonesV2(contour.get()));
    QCOMPARE(filled.at(200, 100), quint8(11));
    QCOMPARE(filled.at(200, 190), quint8(11));
    QCOMPARE(filled.at(200, 191), quint8(0));
    Mask gumMask;
    layGum(gumMask, gum, 100, 190);
    OwnedMap collar(analysis.coupeOrientable(filled.data(), contour.get(), 0, gumMask.data()));

    const Extent e = extentOf(collar, 11);
    QVERIFY(e.count > 0);
    if (first) {
        QCOMPARE(e.minY, 100);
        QCOMPARE(e.maxY, 130);
        // On the axis: five rows of depth and the row under them.
        QCOMPARE(collar.at(200, 105), quint8(11));
        QCOMPARE(collar.at(200, 106), quint8(0));
    } else {
        QCOMPARE(e.minY, 160);
        QCOMPARE(e.maxY, 190);
        QCOMPARE(collar.at(200, 185), quint8(11));
        QCOMPARE(collar.at(200, 184), quint8(0));
    }
}

void TestZoning::filledContourMask()
{
    RectTooth tooth(140, 100, 260, 190);
    OwnedMap map(analysis.coupe1zonesV2(tooth.contour.get()));
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            QCOMPARE(map.at(x, y), tooth.contains(x, y) ? quint8(11) : quint8(0));

    // A 6 x 6 outline has 20 pixels: too short. The same with one pixel repeated fills.
    QList<QPoint> small = rectangleOutline(10, 10, 15, 15);
    QCOMPARE(small.size(), 20);
    auto shortContour = contourOf(small);
    OwnedMap none(analysis.coupe1zonesV2(shortContour.get()));
    QCOMPARE(none.values(), std::vector<int>{0});
    small.append(small.first());
    auto longer = contourOf(small);
    OwnedMap filled(analysis.coupe1zonesV2(longer.get()));
    const Extent e = extentOf(filled, 11);
    QCOMPARE(e.count, 36);
    QCOMPARE(e.minX, 10);
    QCOMPARE(e.maxY, 15);
}

void TestZoning::shrunkContour()
{
    // Centroid (11, 11), the means 11.5 truncated.
    auto square = contourOf({{10, 10}, {13, 10}, {13, 13}, {10, 13}});
    resultSnake r = analysis.reduceResultSnake(square.get(), 1.5f);
    QCOMPARE(int(r.nbPixels), 4);
    const QList<QPoint> want{{10, 10}, {12, 10}, {12, 12}, {10, 12}};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(QPoint(r.points[i].x, r.points[i].y), want.at(i));

    // A ring around (11, 11): pixels that meet after shrinking appear once, in first-seen order.
    auto ring = contourOf({{10, 10}, {11, 10}, {12, 10}, {12, 11}, {12, 12}, {11, 12}, {10, 12}, {10, 11}});
    r = analysis.reduceResultSnake(ring.get(), 1.5f);
    const QList<QPoint> merged{{10, 10}, {11, 10}, {11, 11}, {10, 11}};
    QCOMPARE(int(r.nbPixels), merged.size());
    for (int i = 0; i < merged.size(); ++i)
        QCOMPARE(QPoint(r.points[i].x, r.points[i].y), merged.at(i));

    // The rectangle's contour drawn in by 1.5 about (200, 145).
    RectTooth tooth(140, 100, 260, 190);
    r = analysis.reduceResultSnake(tooth.contour.get(), 1.5f);
    QVERIFY(r.nbPixels > 0 && r.nbPixels < tooth.contour->nbPixels);
    int minX = Size, maxX = 0, minY = Size, maxY = 0;
    for (int i = 0; i < r.nbPixels; ++i) {
        minX = std::min<int>(minX, r.points[i].x);
        maxX = std::max<int>(maxX, r.points[i].x);
        minY = std::min<int>(minY, r.points[i].y);
        maxY = std::max<int>(maxY, r.points[i].y);
    }
    QCOMPARE(minX, 160);
    QCOMPARE(maxX, 240);
    QCOMPARE(minY, 115);
    QCOMPARE(maxY, 175);

    resultSnake emptySnake{};
    QCOMPARE(int(analysis.reduceResultSnake(&emptySnake, 1.5f).nbPixels), 0);
}

QTEST_GUILESS_MAIN(TestZoning)
#include "tst_zoning.moc"
