/*
 * Renders slider gauges and a Delta E bar into small images and checks them pixel by pixel. The
 * gauge helper gives the L, A, B, C and H renderers one call signature, so the same rows can run
 * on all five. columnsOf and rowsOf turn an image into the list of positions holding an exact
 * colour, which is compared with a list or with range. Because the match is exact, the test
 * colours must differ from the ramp colours around them.
 */
#include "sliderimage.h"

#include <QtTest>

#include <functional>

namespace {

// Test colours are written as ARGB with full alpha, because comparisons include the alpha byte.
constexpr QRgb kCentre = 0xff112233;
constexpr QRgb kMarker = 0xfffe00fe; // on no ramp
constexpr QRgb kClear = 0x00000000;

using Gauge = std::function<QImage(int, int, int, uint, uint, quint16, quint16)>;

// The renderers take value, minimum, maximum, centre colour, marker colour, width and height, in
// that order.
Gauge gauge(const QString& name)
{
    // Static because the returned function keeps a pointer to it and is called after this helper
    // has returned.
    static const SliderImage s;
    using namespace std::placeholders;
    if (name == "L")
        return std::bind(&SliderImage::getSliderImageL, &s, _1, _2, _3, _4, _5, _6, _7);
    if (name == "A")
        return std::bind(&SliderImage::getSliderImageA, &s, _1, _2, _3, _4, _5, _6, _7);
    if (name == "B")
        return std::bind(&SliderImage::getSliderImageB, &s, _1, _2, _3, _4, _5, _6, _7);
    if (name == "C")
        return std::bind(&SliderImage::getSliderImageC, &s, _1, _2, _3, _4, _5, _6, _7);
    // Any name other than L, A, B or C ends up here, so a misspelt name would test the H gauge.
    return std::bind(&SliderImage::getSliderImageH, &s, _1, _2, _3, _4, _5, _6, _7);
}

// Columns [x0, x1) of `row` that hold `colour`.
QList<int> columnsOf(const QImage& img, int row, QRgb colour)
{
    QList<int> xs;
    for (int x = 0; x < img.width(); ++x)
        if (img.pixel(x, row) == colour)
            xs << x;
    return xs;
}

// Counterpart of columnsOf for one column. Positions come out in ascending order, so the result
// can be compared directly with range().
QList<int> rowsOf(const QImage& img, int column, QRgb colour)
{
    QList<int> ys;
    for (int y = 0; y < img.height(); ++y)
        if (img.pixel(column, y) == colour)
            ys << y;
    return ys;
}

// Both ends are included: range(1, 17) has 17 entries. With from above to the list is empty.
QList<int> range(int from, int to) // inclusive
{
    QList<int> l;
    for (int i = from; i <= to; ++i)
        l << i;
    return l;
}

} // namespace

class TestSliderImage : public QObject
{
    Q_OBJECT
private slots:
    void lightnessGaugeLayout()
    {
        // The value 0 is halfway between -25 and 25, which puts the marker right over the centre
        // band and shows which of the two is drawn last.
        const QImage img = SliderImage().getSliderImageL(0, -25, 25, kCentre, kMarker, 100, 20);
        QCOMPARE(img.size(), QSize(100, 20));
        QCOMPARE(img.format(), QImage::Format_ARGB32);
        // Ramp rows 2 to 16 opaque, the rows above and below transparent (outside the band).
        QCOMPARE(rowsOf(img, 10, kClear), QList<int>() << 0 << 1 << 17 << 18 << 19);
        for (int y = 2; y <= 16; ++y)
            QCOMPARE(qAlpha(img.pixel(30, y)), 255);
        // Centre band on columns 49 and 50, covered by the marker on rows 1 to 17.
        QCOMPARE(columnsOf(img, 0, kCentre), QList<int>() << 49 << 50);
        // The marker stops at row 17, so the band shows again on rows 18 and 19.
        QCOMPARE(columnsOf(img, 19, kCentre), QList<int>() << 49 << 50);
        QCOMPARE(columnsOf(img, 18, kCentre), QList<int>() << 49 << 50);
        QCOMPARE(rowsOf(img, 49, kMarker), range(1, 17));
        QCOMPARE(rowsOf(img, 50, kMarker), range(1, 17));
        QCOMPARE(columnsOf(img, 1, kMarker), QList<int>() << 49 << 50);
    }

    void markerPosition_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<QList<int>>("columns");
        // On 199 columns, the middle is 99.5 and the marker takes columns 98 and 99.
        QTest::newRow("centre") << 0 << -25 << 25 << (QList<int>() << 98 << 99);
        // -10 lies a quarter of the way from -20 to 20: 199 / 4 = 49.75, hence columns 48 and 49.
        QTest::newRow("quarter") << -10 << -20 << 20 << (QList<int>() << 48 << 49);
        // Values outside the range stop at the edge, with both marker columns still inside the
        // picture.
        QTest::newRow("beyond max") << 40 << -25 << 25 << (QList<int>() << 197 << 198);
        QTest::newRow("at max") << 25 << -25 << 25 << (QList<int>() << 197 << 198);
        QTest::newRow("below min") << -90 << -25 << 25 << (QList<int>() << 0 << 1);
        // The span 0 - INT_MIN does not fit in an int, so the position has to be worked out in a
        // wider type or clamped first.
        QTest::newRow("huge") << INT_MAX << INT_MIN << 0 << (QList<int>() << 197 << 198);
        // With no span there is nothing to scale by, so no marker is drawn. A reversed range is
        // treated the same way.
        QTest::newRow("empty range") << 0 << 5 << 5 << QList<int>();
        QTest::newRow("reversed range") << 0 << 25 << -25 << QList<int>();
    }
    void markerPosition()
    {
        QFETCH(int, value);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(QList<int>, columns);
        for (const QString name : {"L", "A", "B", "C", "H"}) {
            const QImage img = gauge(name)(value, min, max, kCentre, kMarker, 199, 32);
            QVERIFY2(columnsOf(img, 10, kMarker) == columns, qPrintable(name));
            // Rows 2 to 29 carry the marker; the band is there whatever the range.
            if (!columns.isEmpty())
                QCOMPARE(rowsOf(img, columns.first(), kMarker), range(2, 29));
            // Row 0 lies above the marker, so the band can be seen there even when the marker
            // covers the centre.
            QCOMPARE(columnsOf(img, 0, kCentre), QList<int>() << 98 << 99);
        }
    }

    // Probes of the ramps, on the middle row of a 600 x 16 gauge.
    void rampProbes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("x");
        QTest::addColumn<QRgb>("expected");
        // The left half climbs faster than the right: 90 levels over the first 150 columns, but
        // only 73 between columns 306 and 599.
        QTest::newRow("L left") << "L" << 0 << qRgb(0, 0, 0);
        QTest::newRow("L quarter") << "L" << 150 << qRgb(90, 90, 90);
        QTest::newRow("L right of centre") << "L" << 306 << qRgb(181, 181, 181);
        QTest::newRow("L right") << "L" << 599 << qRgb(254, 254, 254);
        QTest::newRow("A left") << "A" << 0 << qRgb(4, 250, 81);
        QTest::newRow("A quarter") << "A" << 150 << qRgb(65, 188, 104);
        QTest::newRow("A three quarters") << "A" << 450 << qRgb(191, 64, 64);
        QTest::newRow("A right") << "A" << 599 << qRgb(254, 1, 1);
        QTest::newRow("B left") << "B" << 0 << qRgb(3, 176, 239);
        QTest::newRow("B three quarters") << "B" << 450 << qRgb(185, 185, 64);
        QTest::newRow("B right") << "B" << 599 << qRgb(243, 243, 1);
        QTest::newRow("C left") << "C" << 0 << qRgb(125, 125, 125);
        // This ramp goes from grey 125 to the centre colour passed in, here 17, 34, 51. A quarter
        // of the way, red is 125 - 108 / 4 = 98.
        QTest::newRow("C middle") << "C" << 150 << qRgb(98, 102, 106);
        QTest::newRow("C right") << "C" << 599 << qRgb(17, 34, 51);
        QTest::newRow("H 0") << "H" << 0 << qRgb(158, 21, 249);
        // Halfway between the probes at 0 and 100: red is (158 + 51) / 2, truncated to 104.
        QTest::newRow("H 50") << "H" << 50 << qRgb(104, 35, 226);
        QTest::newRow("H 100") << "H" << 100 << qRgb(51, 50, 203);
        QTest::newRow("H 200") << "H" << 200 << qRgb(22, 204, 251);
        QTest::newRow("H 350") << "H" << 350 << qRgb(125, 227, 59);
        QTest::newRow("H 400") << "H" << 400 << qRgb(250, 250, 66);
        QTest::newRow("H 500") << "H" << 500 << qRgb(250, 158, 21);
        QTest::newRow("H 599") << "H" << 599 << qRgb(253, 1, 0);
    }
    void rampProbes()
    {
        QFETCH(QString, name);
        QFETCH(int, x);
        QFETCH(QRgb, expected);
        // Equal minimum and maximum suppress the marker, which could otherwise cover a probe. The
        // centre band remains, and no probe falls on columns 299 or 300.
        const QImage img = gauge(name)(0, 0, 0, kCentre, kMarker, 600, 16);
        // Compared as hexadecimal text so that a failure prints readable colours.
        QCOMPARE(QString::number(img.pixel(x, 8), 16), QString::number(expected, 16));
        QCOMPARE(img.pixel(x, 1), kClear);
        QCOMPARE(img.pixel(x, 14), kClear);
    }

    void narrowGaugeHasNoBandNorMarker()
    {
        // One column less than in the layout test: at 99 only the ramp is drawn, while at 100 the
        // band and marker appear.
        const QImage img = SliderImage().getSliderImageL(0, -25, 25, kCentre, kMarker, 99, 16);
        QVERIFY(columnsOf(img, 8, kCentre).isEmpty());
        QVERIFY(columnsOf(img, 8, kMarker).isEmpty());
        QCOMPARE(img.pixel(49, 0), kClear);
        QCOMPARE(qAlpha(img.pixel(49, 8)), 255);
    }

    void degenerateSizes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("one column") << 1 << 8;
        QTest::newRow("five columns") << 5 << 8;
        QTest::newRow("one row") << 120 << 1;
    }
    void degenerateSizes()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        for (const QString name : {"L", "A", "B", "C", "H"}) {
            const QImage img = gauge(name)(3, -25, 25, kCentre, kMarker, quint16(width), quint16(height));
            QCOMPARE(img.size(), QSize(width, height));
            // An empty QImage is null and has no ARGB format, so the format is checked only when
            // there are pixels.
            if (width > 0 && height > 0)
                QCOMPARE(img.format(), QImage::Format_ARGB32);
            // No ramp without a column to spread it over: one-column L, A, B and H gauges and
            // H gauges narrower than six columns stay transparent.
            const bool blank = (width == 1 && name != "C") || (width < 6 && name == "H");
            // The flag is part of the loop condition, so gauges that do have a ramp skip the
            // check.
            for (int x = 0; blank && x < width; ++x)
                for (int y = 0; y < height; ++y)
                    QVERIFY2(qAlpha(img.pixel(x, y)) == 0, qPrintable(name));
        }
        // The bar must also accept these sizes; percentages of 0 keep the height limit out of the
        // way.
        const QImage bar = SliderImage().getSliderImageDeltaE(0, 3, 20, kMarker, quint16(width), quint16(height), 0, 0);
        QCOMPARE(bar.size(), QSize(width, height));
    }

    void deltaEBar()
    {
        // Arguments run minimum, value, maximum, unlike the gauges. The last two are where green
        // and orange end, in percent; on 100 rows they equal row numbers, so green covers rows 0
        // to 25.
        const QImage img = SliderImage().getSliderImageDeltaE(0, 26, 20, kMarker, 15, 100, 26, 49);
        QCOMPARE(img.size(), QSize(15, 100));
        QCOMPARE(img.format(), QImage::Format_ARGB32);
        const QRgb green = qRgb(0, 255, 0), orange = qRgb(255, 201, 14), red = qRgb(255, 0, 0);
        QCOMPARE(rowsOf(img, 6, green), range(0, 25));
        QCOMPARE(rowsOf(img, 6, orange), range(26, 48));
        QCOMPARE(rowsOf(img, 6, red), range(49, 97)); // 98 and 99 under the marker
        // The bar leaves a transparent margin, one column on the left and two on the right.
        QCOMPARE(columnsOf(img, 60, red), range(1, 12));
        QCOMPARE(columnsOf(img, 60, kClear), QList<int>() << 0 << 13 << 14);
        // Value 26 of 0..20 gives row 130, lowered to 99: the marker covers rows 98 and 99 on
        // columns 0 to 13.
        QCOMPARE(rowsOf(img, 0, kMarker), QList<int>() << 98 << 99);
        QCOMPARE(columnsOf(img, 98, kMarker), range(0, 13));
        QCOMPARE(img.pixel(14, 98), kClear);
    }

    void deltaEMarker_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("zero") << 0 << 0 << 20 << range(0, 3);
        // 10 of 20 on 200 rows gives row 100, and the marker spans the four rows around it.
        QTest::newRow("middle") << 10 << 0 << 20 << range(98, 101);
        // Below the minimum the marker sits where zero puts it, entirely inside the picture.
        QTest::newRow("negative") << -4 << 0 << 20 << range(0, 3);
        QTest::newRow("empty range") << 10 << 20 << 20 << QList<int>();
    }
    void deltaEMarker()
    {
        QFETCH(int, value);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(QList<int>, rows);
        const QImage img = SliderImage().getSliderImageDeltaE(min, value, max, kMarker, 16, 200, 26, 49);
        QCOMPARE(rowsOf(img, 8, kMarker), rows);
        QVERIFY(rowsOf(img, 0, kMarker).isEmpty()); // columns 1 to 14 only
    }

    void deltaERefusedPercentages_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("orange");
        QTest::newRow("green above orange") << 100 << 50 << 40;
        // The orange limit is compared with the height in pixels: 60 is refused on 50 rows
        // although it is below 100.
        QTest::newRow("orange above height") << 50 << 20 << 60;
    }
    void deltaERefusedPercentages()
    {
        QFETCH(int, height);
        QFETCH(int, green);
        QFETCH(int, orange);
        const QImage img =
            SliderImage().getSliderImageDeltaE(0, 5, 20, kMarker, 15, quint16(height), quint16(green), quint16(orange));
        QCOMPARE(img.size(), QSize(15, height));
        // A refusal leaves the whole picture transparent, marker included, even though the value 5
        // fits its range.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 15; ++x)
                QCOMPARE(img.pixel(x, y), kClear);
    }

    // On a bar taller than 100 pixels the percentages may pass 100: the bands stop at the
    // bottom of the picture.
    void deltaEBandsClippedToPicture()
    {
        // 90 percent of 200 rows is row 180, and 150 percent would be row 300. The empty range
        // keeps the marker from hiding any band.
        const QImage img = SliderImage().getSliderImageDeltaE(0, 0, 0, kMarker, 8, 200, 90, 150);
        QCOMPARE(rowsOf(img, 4, qRgb(0, 255, 0)), range(0, 179));
        QCOMPARE(rowsOf(img, 4, qRgb(255, 201, 14)), range(180, 199));
    }
};

// Creates a GUI application object when the Gui or Widgets module is linked, then runs the slots.
QTEST_MAIN(TestSliderImage)
#include "tst_sliderimage.moc"
