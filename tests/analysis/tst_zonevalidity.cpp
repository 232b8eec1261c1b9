#include <QtTest>

#include "image.h"
#include "zoningfixtures.h"

#include <algorithm>
#include <vector>

using namespace zoningfixtures;

namespace {

constexpr int NineCodes[] = {11, 21, 31, 12, 22, 32, 13, 23, 33};

int countOf(quint8 **map, int value)
{
    int n = 0;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            n += map[x][y] == value;
    return n;
}

// First pixel where the map differs from value inside the square lo..hi and from 0 outside it.
QString squareMismatch(Mask &map, int lo, int hi, quint8 value)
{
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const bool in = x >= lo && x <= hi && y >= lo && y <= hi;
            const quint8 want = in ? value : 0;
            if (map.at(x, y) != want)
                return QStringLiteral("(%1, %2): %3, expected %4").arg(x).arg(y).arg(map.at(x, y)).arg(want);
        }
    return QString();
}

// The collar the validity test looks for, computed the way it does.
int collarPixels(image &analysis, resultSnake *snake, Mask &gum)
{
    OwnedMap filled(analysis.coupe1zonesV2(snake));
    OwnedMap collar(analysis.coupeOrientable(filled.data(), snake, 0, gum.data()));
    return countOf(collar.data(), 11);
}

} // namespace

Q_DECLARE_METATYPE(Gum)

class TestZoneValidity : public QObject
{
    Q_OBJECT

private slots:
    void squareShrinks_data();
    void squareShrinks();
    void factor100ClearsTheRest();
    void mapWithoutZonesBecomesZeros();
    void nineZonesShrinkInsideTheirCut();
    void concaveZoneFillsAroundItsCentre();

    void validity_data();
    void validity();
    void contourLosingPixelsWhenShrunkIsInvalid();

private:
    image analysis;
};

void TestZoneValidity::squareShrinks_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("lo");
    QTest::addColumn<int>("hi");
    // The square 100-140 has its outline on its border ring and its centre at (120, 120):
    // distance 20 becomes 20 x 100 / zoom, truncated.
    QTest::newRow("three-zone factor 130") << 130 << 105 << 135;
    QTest::newRow("nine-zone factor 120") << 120 << 104 << 136;
    QTest::newRow("factor 100 redraws in place") << 100 << 100 << 140;
    QTest::newRow("factor 200") << 200 << 110 << 130;
}

void TestZoneValidity::squareShrinks()
{
    QFETCH(int, zoom);
    QFETCH(int, lo);
    QFETCH(int, hi);

    Mask map;
    map.fillRect(100, 100, 140, 140, 11);
    QVERIFY(analysis.ReduceZones(map.data(), zoom));
    const QString mismatch = squareMismatch(map, lo, hi, 11);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestZoneValidity::factor100ClearsTheRest()
{
    // Tooth pixels that no zone reached (255) and values that are no zone code disappear.
    Mask map;
    map.fillRect(200, 50, 300, 300, 255);
    map.fillRect(100, 100, 140, 140, 11);
    map.fillRect(20, 200, 60, 220, 40);
    QVERIFY(analysis.ReduceZones(map.data(), 100));
    const QString mismatch = squareMismatch(map, 100, 140, 11);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestZoneValidity::mapWithoutZonesBecomesZeros()
{
    Mask map(255);
    map.fillRect(10, 10, 80, 80, 14);
    QVERIFY(analysis.ReduceZones(map.data(), 130));
    QCOMPARE(countOf(map.data(), 0), Size * Size);
}

void TestZoneValidity::nineZonesShrinkInsideTheirCut()
{
    // A nine-zone cut of a rectangular tooth: every zone survives the shrinking, keeps only pixels
    // of its own zone, and is cut off from the cut lines and from the outline by a gap.
    RectTooth tooth(120, 80, 280, 320);
    Mask gum;
    layGum(gum, Gum::AtSmallY, tooth.y0, tooth.y1);
    OwnedMap cut(analysis.coupeOrientable(tooth.mask.data(), tooth.contour.get(), 9, gum.data()));
    Mask shrunk;
    for (int x = 0; x < Size; ++x)
        std::copy_n(cut.data()[x], Size, shrunk[x]);
    QVERIFY(analysis.ReduceZones(shrunk.data(), 120));

    for (int code : NineCodes) {
        const int before = countOf(cut.data(), code);
        const int after = countOf(shrunk.data(), code);
        QVERIFY2(before > 0, qPrintable(QString::number(code)));
        // The area scales by about (100 / 120)^2.
        QVERIFY2(after > before * 6 / 10 && after < before * 75 / 100,
                 qPrintable(QStringLiteral("%1: %2 of %3").arg(code).arg(after).arg(before)));
    }
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const int v = shrunk.at(x, y);
            if (v == 0)
                continue;
            QVERIFY2(v == cut.at(x, y),
                     qPrintable(QStringLiteral("(%1, %2): %3 was %4").arg(x).arg(y).arg(v).arg(cut.at(x, y))));
            // No zone pixel touches another zone or the outside.
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int n = shrunk.at(x + dx, y + dy);
                QVERIFY2(n == 0 || n == v, qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
            }
            QVERIFY(cut.at(x - 2, y) == v && cut.at(x + 2, y) == v && cut.at(x, y - 2) == v && cut.at(x, y + 2) == v);
        }
    QCOMPARE(countOf(shrunk.data(), 255), 0);
}

void TestZoneValidity::concaveZoneFillsAroundItsCentre()
{
    // A U-shaped zone 21 whose outline centre lies in its opening: the fill from the centre
    // covers the opening and the whole map around, flowing round the zone 11 drawn before it,
    // and leaves the U itself empty.
    Mask map;
    map.fillRect(20, 20, 40, 40, 11);
    map.fillRect(100, 100, 300, 130, 21);
    map.fillRect(100, 100, 130, 300, 21);
    map.fillRect(270, 100, 300, 300, 21);
    QVERIFY(analysis.ReduceZones(map.data(), 130));
    QCOMPARE(map.at(30, 30), quint8(11));
    QCOMPARE(map.at(200, 200), quint8(21));
    QCOMPARE(map.at(5, 390), quint8(21));
    // The shrunk U itself, enclosed by its moved outline, is what stays empty.
    QCOMPARE(map.at(135, 200), quint8(0));
    QCOMPARE(map.at(265, 200), quint8(0));
    QCOMPARE(map.at(200, 132), quint8(0));
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            if (map.at(x, y) == 0)
                QVERIFY2(x > 100 && x < 300 && y > 100 && y < 300,
                         qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
}

void TestZoneValidity::validity_data()
{
    QTest::addColumn<int>("x0");
    QTest::addColumn<int>("y0");
    QTest::addColumn<int>("x1");
    QTest::addColumn<int>("y1");
    QTest::addColumn<Gum>("gum");
    QTest::addColumn<QList<bool>>("expected");
    // What the cuts give on their own: a collar, and the three zones of the three-zone cut.
    QTest::addColumn<bool>("collar");
    QTest::addColumn<bool>("threeZones");

    const QList<bool> none{false, false, false, false};
    QTest::newRow("good tooth") << 120 << 80 << 280 << 320 << Gum::AtSmallY << QList<bool>{true, true, true, true}
                                << true << true;
    QTest::newRow("good tooth, gum at the other end")
        << 120 << 80 << 280 << 320 << Gum::AtLargeY << QList<bool>{true, true, true, true} << true << true;
    // The middle lane of nine zones is too narrow for a seed; three zones are complete.
    QTest::newRow("narrow tooth: no nine zones")
        << 140 << 100 << 156 << 190 << Gum::AtSmallY << QList<bool>{true, true, false, true} << true << true;
    // A 6 x 6 outline has 20 pixels, one short of a filled mask: no collar.
    QTest::newRow("contour of 20 pixels") << 150 << 150 << 155 << 155 << Gum::AtSmallY << none << false << false;
    // Band 1 at the end on the picture's last rows: the collar's seed falls outside 3-396 even
    // though the three- and nine-zone cuts are there.
    QTest::newRow("no collar") << 120 << 340 << 280 << 398 << Gum::AtLargeY << none << false << true;
}

void TestZoneValidity::validity()
{
    QFETCH(int, x0);
    QFETCH(int, y0);
    QFETCH(int, x1);
    QFETCH(int, y1);
    QFETCH(Gum, gum);
    QFETCH(QList<bool>, expected);
    QFETCH(bool, collar);
    QFETCH(bool, threeZones);

    RectTooth tooth(x0, y0, x1, y1);
    Mask gumMask;
    layGum(gumMask, gum, y0, y1);
    QCOMPARE(collarPixels(analysis, tooth.contour.get(), gumMask) > 0, collar);
    OwnedMap three(analysis.coupeOrientable(tooth.mask.data(), tooth.contour.get(), 3, gumMask.data()));
    QCOMPARE(countOf(three.data(), 11) > 0 && countOf(three.data(), 21) > 0 && countOf(three.data(), 31) > 0,
             threeZones);
    QCOMPARE(analysis.getZonageValide(tooth.contour.get(), tooth.mask.data(), gumMask.data()), expected);
    // Nothing it is given changes.
    QCOMPARE(countOf(tooth.mask.data(), 255), (x1 - x0 + 1) * (y1 - y0 + 1));
}

void TestZoneValidity::contourLosingPixelsWhenShrunkIsInvalid()
{
    // A 7 x 6 outline has 22 pixels, enough for a filled mask and a collar, but shrunk by 1.5
    // about its centroid it keeps fewer than 21 distinct pixels: no one-zone map, so nothing.
    RectTooth tooth(150, 150, 156, 155);
    Mask gumMask;
    layGum(gumMask, Gum::AtLargeY, tooth.y0, tooth.y1);
    QCOMPARE(int(tooth.contour->nbPixels), 22);
    QVERIFY(collarPixels(analysis, tooth.contour.get(), gumMask) > 0);
    QVERIFY(analysis.reduceResultSnake(tooth.contour.get(), 1.5f).nbPixels < 21);
    QCOMPARE(analysis.getZonageValide(tooth.contour.get(), tooth.mask.data(), gumMask.data()),
             (QList<bool>{false, false, false, false}));
}

QTEST_GUILESS_MAIN(TestZoneValidity)
#include "tst_zonevalidity.moc"
