/*
 * Checks the three legend pictures drawn by the image class: the shade scale, the translucency
 * scale and the transparent scale. The tests build small guides with guideOf, ask the shared image
 * object for a scale and compare size, alpha and single pixels with values worked out by hand.
 * Where text is drawn, the expected picture is painted again with QPainter and must match exactly,
 * and most results are also compared with golden pictures. initTestCase has to succeed first,
 * because the painted names depend on the registered font.
 */
#include <QtTest>

#include "fonts.h"
#include "goldenimage.h"
#include "image.h"
#include "resources_init.h"

#include <QFontInfo>
#include <QPainter>

namespace {

// Builds a guide of count shades named S0, S1 and so on. Both shade lists start equal; the name
// tests then change entries of shades only, so the drawn names must come from that list.
shade_guide guideOf(int count, const QString &name, bool newFormat)
{
    shade_guide g;
    for (int i = 0; i < count; ++i) {
        shade_entry e;
        e.name = QStringLiteral("S%1").arg(i);
        g.loadedShades << e;
    }
    g.shades = g.loadedShades;
    g.nbShades = count;
    g.name = name;
    g.newFormat = newFormat;
    return g;
}

// Sets alpha to 255, because QImage::pixel returns all four channels and a colour without alpha
// would never compare equal to an opaque pixel.
QRgb opaque(QRgb c)
{
    return c | 0xFF000000u;
}

// First pixel of the rectangle that is not exactly the colour, or an empty text.
QString firstOther(const QImage &picture, const QRect &r, QRgb colour)
{
    // QRect::right() and bottom() are the last column and row inside the rectangle, hence the
    // inclusive bounds.
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (picture.pixel(x, y) != colour)
                return QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(picture.pixel(x, y), 8, 16);
    return QString();
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot with a matching _data slot
// runs once per row of that table.
class TestLegends : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shadeScaleLayout_data();
    void shadeScaleLayout();
    void shadeScaleWithoutShadesIsNull();
    void shadeScaleNames();
    void shadeScaleNameColour_data();
    void shadeScaleNameColour();
    void translucencyScale();
    void transparentScale();

private:
    // One object serves all the tests and is not rebuilt between rows, so a scale must not depend
    // on the guide drawn before it.
    image analysis;
};

void TestLegends::initTestCase()
{
    chromalyneInitResources();
    QVERIFY(Fonts::registerApplicationFonts());
    // QFont would simply repeat the requested family; QFontInfo reports the one really matched, so
    // a silent font substitution fails here. A failure in this slot stops the remaining tests from
    // running.
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Gotham"), 13)).family(), QStringLiteral("Gotham"));
}

void TestLegends::shadeScaleLayout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("newFormat");
    QTest::addColumn<int>("count");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("firstShade");  // shade shown in the first cell
    QTest::addColumn<int>("firstColour"); // its colour position

    QTest::newRow("16 shades") << "Guide" << true << 16 << QSize(60, 320) << 0 << 0;
    QTest::newRow("21 shades: one column") << "Guide" << true << 21 << QSize(60, 420) << 0 << 0;
    QTest::newRow("22 shades: two columns") << "Guide" << true << 22 << QSize(120, 420) << 0 << 0;
    // 42 shades fill exactly two columns of 21, yet the expected width is 42 / 21 + 1 = 3 columns
    // of 60. The third column holds no cell and must be transparent.
    QTest::newRow("42 shades: width by the formula") << "Guide" << false << 28 + 14 << QSize(180, 420) << 0 << 0;
    // The new format leaves out the first three shades: 19 - 3 = 16 cells of 20 rows make 320.
    QTest::newRow("Vita classical 19, new format") << "Vita classical" << true << 19 << QSize(60, 320) << 3 << 3;
    QTest::newRow("Vita classical 24, new format") << "Vita classical" << true << 24 << QSize(60, 420) << 3 << 3;
    // In the old format no shade is left out, but the colours still start at position 3, so shade
    // 0 takes colour 3.
    QTest::newRow("Vita classical 16, old format") << "Vita classical" << false << 16 << QSize(60, 320) << 0 << 3;
    QTest::newRow("name is case-sensitive") << "vita classical" << true << 19 << QSize(60, 380) << 0 << 0;
    // Past the 29 colours of the list the cells take the fallback colour.
    QTest::newRow("30 shades") << "Guide" << false << 30 << QSize(120, 420) << 0 << 0;
    // 27 cells starting at colour 3 end at position 29, so the last one takes the fallback colour
    // too.
    QTest::newRow("Vita classical 27, old format") << "Vita classical" << false << 27 << QSize(120, 420) << 0 << 3;
}

void TestLegends::shadeScaleLayout()
{
    QFETCH(QString, name);
    QFETCH(bool, newFormat);
    QFETCH(int, count);
    QFETCH(QSize, size);
    QFETCH(int, firstShade);
    QFETCH(int, firstColour);

    const QImage scale = analysis.generationEchelleTeinte(guideOf(count, name, newFormat));
    // QCOMPARE leaves the function on failure, so the cell loops below can rely on this size when
    // they index the covered array.
    QCOMPARE(scale.size(), size);
    QVERIFY(scale.hasAlphaChannel());

    const int shown = count - firstShade;
    QVector<bool> covered(scale.width() * scale.height(), false);
    for (int p = 0; p < shown; ++p) {
        // Cells run down a column of 21 before the next one starts: p = 22 gives column 1, row 1,
        // so the cell begins at (60, 20).
        const QRect cell(60 * (p / 21), 20 * (p % 21), 60, 20);
        const QRgb colour = opaque(shade_guide::echelleCouleur(firstColour + p));
        // Outline opaque white, inside the scale colour (the corners of the inside stay clear of
        // the centred name).
        for (const QRect &edge : {QRect(cell.left(), cell.top(), 60, 1), QRect(cell.left(), cell.bottom(), 60, 1),
                                  QRect(cell.left(), cell.top(), 1, 20), QRect(cell.right(), cell.top(), 1, 20)}) {
            const QString other = firstOther(scale, edge, qRgb(255, 255, 255));
            QVERIFY2(other.isEmpty(), qPrintable(QStringLiteral("cell %1: %2").arg(p).arg(other)));
        }
        for (const QPoint &corner : {cell.topLeft() + QPoint(2, 2), cell.topRight() + QPoint(-2, 2),
                                     cell.bottomLeft() + QPoint(2, -2), cell.bottomRight() + QPoint(-2, -2)})
            QCOMPARE(scale.pixel(corner), colour);
        for (int x = cell.left(); x <= cell.right(); ++x)
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                covered[y * scale.width() + x] = true;
    }
    // Whatever no cell covered must be fully transparent. With 22 shades that is columns 60 to 119
    // from row 20 down.
    for (int x = 0; x < scale.width(); ++x)
        for (int y = 0; y < scale.height(); ++y)
            if (!covered[y * scale.width() + x])
                QCOMPARE(qAlpha(scale.pixel(x, y)), 0);
    // Cell 29, the thirtieth, sits in column 1, row 8 (29 = 21 + 8); two pixels in from its corner
    // is clear of outline and name.
    if (count == 30)
        QCOMPARE(scale.pixel(60 + 2, 8 * 20 + 2), opaque(shade_guide::ECHELLE_FALLBACK));
    // The golden picture is named after the data tag, so renaming a row changes the picture it is
    // compared with.
    GOLDEN_COMPARE_WITH(scale, "shade-scale-" + GoldenImage::nameOf(QTest::currentDataTag()),
                        (GoldenImage::Options{2, 0}));
}

// A guide with nothing to show gives a null image. The second guide has shades, but the three left
// out for this name and format exceed its two.
void TestLegends::shadeScaleWithoutShadesIsNull()
{
    QVERIFY(analysis.generationEchelleTeinte(guideOf(0, "Guide", true)).isNull());
    QVERIFY(analysis.generationEchelleTeinte(guideOf(2, "Vita classical", true)).isNull());
}

void TestLegends::shadeScaleNames()
{
    // Each name in "Gotham" 13 points (1.3 times the application's 10), weight 63, centred in
    // its cell; Vita classical in the new format starts with its fourth shade.
    shade_guide guide = guideOf(5, "Vita classical", true);
    // Of the five shades only numbers 3 and 4 are shown, which makes two cells and a height of 40.
    guide.shades[3].name = QStringLiteral("A1");
    guide.shades[4].name = QStringLiteral("3M2");
    const QImage scale = analysis.generationEchelleTeinte(guide);
    QCOMPARE(scale.size(), QSize(60, 40));

    // QImage equality includes the format, so this must be the format of the scale itself.
    QImage expected(60, 40, QImage::Format_ARGB32);
    expected.fill(Qt::transparent);
    {
        // The inner block ends the painter before the picture is compared or copied.
        QPainter p(&expected);
        QFont font(QStringLiteral("Gotham"), 13);
        font.setWeight(63);
        p.setFont(font);
        for (int i = 0; i < 2; ++i) {
            const QRect cell(0, 20 * i, 60, 20);
            const QColor colour(shade_guide::echelleCouleur(3 + i));
            p.fillRect(cell, Qt::white);
            // The white fill shows through as a one-pixel outline around this 58 x 18 inside.
            p.fillRect(cell.adjusted(1, 1, -1, -1), colour);
            p.setPen(colour.lightness() > 127 ? Qt::black : Qt::white);
            p.drawText(cell, Qt::AlignCenter, guide.shades[3 + i].name);
        }
    }
    QCOMPARE(scale, expected);
    GOLDEN_COMPARE_WITH(scale, "shade-scale-names", (GoldenImage::Options{2, 0}));

    // The names are really there: without them the cells would be plain.
    QImage plain = expected;
    {
        // Repaints only the insides, which wipes the names and keeps the outlines. If the font
        // drew nothing, scale and expected would still agree, and only this comparison would
        // notice.
        QPainter p(&plain);
        for (int i = 0; i < 2; ++i)
            p.fillRect(QRect(1, 20 * i + 1, 58, 18), QColor(shade_guide::echelleCouleur(3 + i)));
    }
    QVERIFY(scale != plain);
}

void TestLegends::shadeScaleNameColour_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QRgb>("pen");
    // Lightness below 128: white names; otherwise black.
    QTest::newRow("blue (lightness 128)") << 5 << qRgb(0, 0, 0);
    QTest::newRow("dark green (lightness 75)") << 16 << qRgb(255, 255, 255);
    QTest::newRow("dark red") << 18 << qRgb(255, 255, 255);
    QTest::newRow("light grey") << 0 << qRgb(0, 0, 0);
    QTest::newRow("yellow") << 6 << qRgb(0, 0, 0);
}

void TestLegends::shadeScaleNameColour()
{
    QFETCH(int, position);
    QFETCH(QRgb, pen);
    // The shade under test is the last of the guide. The positions stay below 21, so its cell is
    // in the first column at row 20 x position.
    shade_guide guide = guideOf(position + 1, "Guide", true);
    guide.shades[position].name = QStringLiteral("HIH");
    const QImage scale = analysis.generationEchelleTeinte(guide);
    // The outline is left out on purpose: it is white, so a white pen would otherwise be found
    // even without any name.
    const QRect inside(1, 20 * position + 1, 58, 18);
    // The vertical stems of the name are solid pen colour.
    bool found = false;
    for (int x = inside.left(); x <= inside.right() && !found; ++x)
        for (int y = inside.top(); y <= inside.bottom() && !found; ++y)
            found = scale.pixel(x, y) == opaque(pen);
    QVERIFY(found);
}

void TestLegends::translucencyScale()
{
    const QImage scale = analysis.generationEchelleTranslu();
    QCOMPARE(scale.size(), QSize(40, 260));
    QVERIFY(!scale.hasAlphaChannel());

    // Row 100 lies in the third band, rows 86 to 128.
    QCOMPARE(scale.pixel(20, 100), qRgb(160, 160, 160));
    QCOMPARE(scale.pixel(0, 100), qRgb(0, 0, 0));
    for (int x = 0; x < 40; ++x)
        for (int y : {0, 258, 259})
            QCOMPARE(scale.pixel(x, y), qRgb(0, 0, 0));
    for (int y = 0; y < 260; ++y) {
        QCOMPARE(scale.pixel(0, y), qRgb(0, 0, 0));
        QCOMPARE(scale.pixel(39, y), qRgb(0, 0, 0));
    }
    // The six levels, 43 rows each, checked on rows clear of the two texts.
    const int levels[6] = {255, 195, 160, 80, 40, 0};
    // Six bands of 43 rows end at row 257; row 0, the last two rows and both side columns form the
    // black frame.
    for (int b = 0; b < 6; ++b) {
        const int g = levels[b];
        // The first band is checked from row 31, below the \"0\" drawn in rows 5 to 30. The limit
        // of 215 leaves out the last band, which holds the other text.
        for (int y = 43 * b + (b == 0 ? 31 : 0); y <= 43 * b + 42 && y < 215; ++y)
            for (int x = 1; x < 39; ++x)
                QCOMPARE(scale.pixel(x, y), qRgb(g, g, g));
    }
    QCOMPARE(scale.pixel(1, 42), qRgb(255, 255, 255));
    QCOMPARE(scale.pixel(1, 43), qRgb(195, 195, 195));
    QCOMPARE(scale.pixel(1, 257), qRgb(0, 0, 0));

    // "0" in black over the white band, "100" and "%" in white over the black one.
    auto darkest = [&](const QRect &r) {
        int v = 255;
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                v = std::min(v, qRed(scale.pixel(x, y)));
        return v;
    };
    auto lightest = [&](const QRect &r) {
        int v = 0;
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                v = std::max(v, qRed(scale.pixel(x, y)));
        return v;
    };
    // The rectangle stays inside the frame, whose black would satisfy the check without any text.
    QCOMPARE(darkest(QRect(1, 1, 38, 30)), 0);
    QCOMPARE(lightest(QRect(1, 215, 38, 43)), 255);
    // Two lines of text: white both above and below the band's middle row.
    QVERIFY(lightest(QRect(1, 215, 38, 21)) > 128);
    // The halves are rows 215 to 235 and 237 to 257, so a single line of text on row 236 alone
    // would not pass.
    QVERIFY(lightest(QRect(1, 237, 38, 21)) > 128);

    // Nine points (one less than the application font), weight 63.
    QImage expected(40, 260, QImage::Format_RGB32);
    expected.fill(Qt::black);
    {
        QPainter p(&expected);
        for (int b = 0; b < 6; ++b)
            p.fillRect(QRect(1, 43 * b + (b == 0 ? 1 : 0), 38, b == 0 ? 42 : 43),
                       QColor(levels[b], levels[b], levels[b]));
        QFont font(QStringLiteral("Gotham"), 9);
        font.setWeight(63);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 5, 40, 26), Qt::AlignCenter, QStringLiteral("0"));
        p.setPen(Qt::white);
        // This rectangle runs to row 270, beyond the picture, so the two lines are centred around
        // row 243 and not in the middle of the band.
        p.drawText(QRect(0, 215, 40, 56), Qt::AlignCenter, QStringLiteral("100\n%"));
    }
    QCOMPARE(scale, expected);
    GOLDEN_COMPARE_WITH(scale, "translucency-scale", (GoldenImage::Options{2, 0}));
}

void TestLegends::transparentScale()
{
    const QImage scale = analysis.generationEchelleTransparent();
    QCOMPARE(scale.size(), QSize(40, 350));
    QVERIFY(scale.hasAlphaChannel());
    // The whole value must be 0, so the colour channels are checked along with alpha.
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 350; ++y)
            QCOMPARE(scale.pixel(x, y), QRgb(0));
}

// The fonts and text painting need a GUI application object, which this macro creates.
QTEST_MAIN(TestLegends)
#include "tst_legends.moc"
