#include <QtTest>

#include "fonts.h"
#include "goldenimage.h"
#include "image.h"
#include "maskfixtures.h"
#include "resources_init.h"
#include "zoningfixtures.h"

#include <QFontInfo>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

using zoningfixtures::Gum;
using zoningfixtures::Mask;
using zoningfixtures::OwnedMap;
using zoningfixtures::RectTooth;

namespace {

using Analysis::Size;
using Bands = std::array<quint16, 6>;

const QVector<int> ThreeCodes{11, 21, 31};
const QVector<int> NineCodes{11, 21, 31, 12, 22, 32, 13, 23, 33};

const QStringList Names{"A1", "A2", "A3", "B1", "B2", "C1", "C2", "D2", "D3", "3M2"};

QString nameOf(int i)
{
    return i < Names.size() ? Names.at(i) : QStringLiteral("S%1").arg(i);
}

// Old format: shade i has every band at 1000 + 500 i. New format: shade i tilts a flat spectrum
// of band sum 6000 by 100 i (raw and normalised alike). A pixel of those bands matches shade i.
Bands bandsOf(int shade, bool newFormat)
{
    if (!newFormat) {
        const quint16 v = quint16(1000 + 500 * shade);
        return {v, v, v, v, v, v};
    }
    return {quint16(1000 + 100 * shade), 1000, 1000, 1000, 1000, quint16(1000 - 100 * shade)};
}

shade_guide guideOf(int count, bool newFormat, const QString &name = QStringLiteral("Guide"))
{
    shade_guide g;
    for (int i = 0; i < count; ++i) {
        shade_entry e;
        e.name = nameOf(i);
        const Bands b = bandsOf(i, newFormat);
        for (int k = 0; k < 6; ++k) {
            e.channels[k] = b[std::size_t(k)];
            e.rawChannels[k] = newFormat ? b[std::size_t(k)] : 0;
        }
        g.loadedShades << e;
    }
    g.shades = g.loadedShades;
    g.nbShades = count;
    g.name = name;
    g.newFormat = newFormat;
    return g;
}

struct ShadeMap
{
    quint8 cells[Size][Size];
};

// A picture that shows whether the result is a copy of it.
QImage toothPicture()
{
    QImage p(Size, Size, QImage::Format_RGB32);
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            p.setPixel(x, y, qRgb(x % 256, y % 256, 200));
    return p;
}

// The expected picture: the labels painted independently of the code under test.
QImage withLabels(const QImage &base, const QList<image::ZoneLabel> &labels)
{
    QImage out = base.copy();
    QPainter p(&out);
    p.setPen(Qt::black);
    QFont font(QStringLiteral("backwards"), 13, 75);
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    for (const auto &l : labels)
        p.drawText(l.baseline, l.text);
    return out;
}

QStringList g_messages;
void captureMessages(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    g_messages << msg;
}

int linesStartingWith(const QString &prefix)
{
    return int(
        std::count_if(g_messages.begin(), g_messages.end(), [&](const QString &m) { return m.startsWith(prefix); }));
}

// One measured tooth: contour, tooth and gum masks, planes, gum data, and the maps it gets.
struct Scene
{
    Scene(int x0, int y0, int x1, int y1, Gum gum, int contourPixels = -1) : tooth(x0, y0, x1, y1)
    {
        zoningfixtures::layGum(gumMask, gum, y0, y1);
        if (contourPixels >= 0)
            tooth.contour->nbPixels = quint16(contourPixels);
        for (int x = 0; x < Size; ++x)
            coefRows[std::size_t(x)] = coef.data() + std::ptrdiff_t(x) * Size;
    }

    // Every pixel gets the bands of shade background; the pixels of each listed zone of the
    // zone map (codes) get the bands of their shade.
    void paint(bool newFormat, int background, quint8 **zones = nullptr, const QVector<int> &codes = {},
               const QVector<int> &shades = {})
    {
        planes.fill(bandsOf(background, newFormat));
        if (!zones)
            return;
        for (int x = 0; x < Size; ++x)
            for (int y = 0; y < Size; ++y) {
                const int i = codes.indexOf(zones[x][y]);
                if (i >= 0)
                    planes.set(x, y, bandsOf(shades.at(i), newFormat));
            }
    }

    RectTooth tooth;
    Mask gumMask;
    maskfixtures::Planes planes;
    std::vector<int> coef = std::vector<int>(std::size_t(Size) * Size, 0);
    std::vector<int *> coefRows = std::vector<int *>(Size);
    int gumVector[6] = {0, 0, 0, 0, 0, 0};
};

} // namespace

Q_DECLARE_METATYPE(Gum)

class TestShadeMap : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void maxValue_data();
    void maxValue();
    void labelBaseline();
    void resultAndLabels_data();
    void resultAndLabels();
    void labelsAreReversedInTheMirrorFont();
    void tieGoesToTheLowerShade();
    void multiZoneColours_data();
    void multiZoneColours();
    void newFormatZeroBandSums();
    void zeroBandPixelAddsMinusItsShift();
    void nullReturnPicture();
    void blockSizeBelowOne();

private:
    bool run(Scene &s, int nbZones, bool newFormat, const shade_guide &guide, QImage *result, int moyennage = 4);

    std::unique_ptr<image> analysis;
    std::unique_ptr<ShadeMap> map;
    QImage picture;
    QtMessageHandler previousHandler = nullptr;
};

void TestShadeMap::initTestCase()
{
    chromalyneInitResources();
    QVERIFY(Fonts::registerApplicationFonts());
    QCOMPARE(QFontInfo(QFont(QStringLiteral("backwards"), 13, 75)).family(), QStringLiteral("backwards"));
    analysis = std::make_unique<image>();
    // A fresh object has no gum-line distances: no pixel is corrected for the gum.
    for (auto &column : analysis->carteDistanceGencive)
        std::fill(std::begin(column), std::end(column), 0);
    map = std::make_unique<ShadeMap>();
    picture = toothPicture();
    previousHandler = qInstallMessageHandler(captureMessages);
}

void TestShadeMap::init()
{
    g_messages.clear();
    std::memset(map->cells, 77, sizeof map->cells);
}

void TestShadeMap::cleanupTestCase()
{
    qInstallMessageHandler(previousHandler);
}

bool TestShadeMap::run(Scene &s, int nbZones, bool newFormat, const shade_guide &guide, QImage *result, int moyennage)
{
    return analysis->carteTeinteDiscretes(map->cells, guide, nbZones, s.tooth.contour.get(), &picture,
                                          s.tooth.mask.data(), s.gumMask.data(), result, s.planes.list(), moyennage,
                                          newFormat, s.gumVector, s.coefRows.data());
}

void TestShadeMap::maxValue_data()
{
    QTest::addColumn<QVector<int>>("values");
    QTest::addColumn<int>("index");
    QTest::newRow("first of two equal largest") << QVector<int>{3, 7, 7, 2} << 1;
    QTest::newRow("all zero") << QVector<int>{0, 0} << 0;
    QTest::newRow("all negative") << QVector<int>{-5, -1} << 0;
    QTest::newRow("empty") << QVector<int>{} << 0;
    QTest::newRow("largest last") << QVector<int>{0, 1, 4} << 2;
}

void TestShadeMap::maxValue()
{
    QFETCH(QVector<int>, values);
    QFETCH(int, index);
    QCOMPARE(analysis->maxValue(values), index);
}

void TestShadeMap::labelBaseline()
{
    // Half of 13 points a character to the left of the centroid, on its row.
    QCOMPARE(image::discreteLabelBaseline(QPoint(200, 150), 4), QPoint(174, 150));
    QCOMPARE(image::discreteLabelBaseline(QPoint(200, 150), 3), QPoint(181, 150));
    QCOMPARE(image::mirroredLabelText(QStringLiteral("3M2")), QStringLiteral("2M3"));
    QCOMPARE(image::mirroredLabelText(QString()), QString());
}

void TestShadeMap::resultAndLabels_data()
{
    QTest::addColumn<bool>("newFormat");
    QTest::addColumn<int>("nbZones");
    QTest::addColumn<QRect>("rect"); // tooth rectangle (x0, y0, x1, y1 as a QRect of corners)
    QTest::addColumn<Gum>("gum");
    QTest::addColumn<int>("contourPixels"); // -1: the rectangle's outline as it is
    QTest::addColumn<bool>("result");
    QTest::addColumn<QVector<int>>("zones"); // label zone codes, in drawing order

    const QRect good(QPoint(120, 80), QPoint(280, 320));
    const QRect narrow(QPoint(140, 100), QPoint(156, 190));
    const QRect noCollar(QPoint(120, 340), QPoint(280, 398));
    const QRect tiny(QPoint(150, 150), QPoint(155, 155)); // 20 contour pixels
    const QVector<int> none;

    for (bool nf : {false, true}) {
        const char *f = nf ? "new" : "old";
        QTest::addRow("%s, one zone", f) << nf << 0 << good << Gum::AtSmallY << -1 << true << QVector<int>{11};
        QTest::addRow("%s, three zones", f) << nf << 2 << good << Gum::AtSmallY << -1 << true << ThreeCodes;
        QTest::addRow("%s, three zones, gum at the other end", f)
            << nf << 2 << good << Gum::AtLargeY << -1 << true << ThreeCodes;
        QTest::addRow("%s, nine zones", f) << nf << 5 << good << Gum::AtSmallY << -1 << true << NineCodes;
        QTest::addRow("%s, multi-zone", f) << nf << 6 << good << Gum::AtSmallY << -1 << true << none;
        for (int other : {1, 3, 4, 7, -1})
            QTest::addRow("%s, mode %d", f, other) << nf << other << good << Gum::AtSmallY << -1 << true << none;
        // The middle lane of nine zones is too narrow: that zoning fails as a whole.
        QTest::addRow("%s, narrow tooth, nine zones", f) << nf << 5 << narrow << Gum::AtSmallY << -1 << false << none;
        QTest::addRow("%s, narrow tooth, three zones", f)
            << nf << 2 << narrow << Gum::AtSmallY << -1 << true << ThreeCodes;
        // Only the old format asks for a collar.
        QTest::addRow("%s, no collar, one zone", f)
            << nf << 0 << noCollar << Gum::AtLargeY << -1 << nf << (nf ? QVector<int>{11} : none);
        QTest::addRow("%s, no collar, three zones", f)
            << nf << 2 << noCollar << Gum::AtLargeY << -1 << nf << (nf ? ThreeCodes : none);
        for (int mode : {0, 2, 5})
            QTest::addRow("%s, contour of 20 pixels, mode %d", f, mode)
                << nf << mode << tiny << Gum::AtSmallY << -1 << false << none;
        QTest::addRow("%s, contour of 20 pixels, multi-zone", f)
            << nf << 6 << tiny << Gum::AtSmallY << -1 << true << none;
        for (int mode : {0, 2})
            QTest::addRow("%s, no contour, mode %d", f, mode)
                << nf << mode << good << Gum::AtSmallY << 0 << false << none;
        QTest::addRow("%s, no contour, multi-zone", f) << nf << 6 << good << Gum::AtSmallY << 0 << true << none;
    }
}

void TestShadeMap::resultAndLabels()
{
    QFETCH(bool, newFormat);
    QFETCH(int, nbZones);
    QFETCH(QRect, rect);
    QFETCH(Gum, gum);
    QFETCH(int, contourPixels);
    QFETCH(bool, result);
    QFETCH(QVector<int>, zones);

    Scene s(rect.left(), rect.top(), rect.right(), rect.bottom(), gum, contourPixels);
    const shade_guide guide = guideOf(10, newFormat);

    // The zones as the zoning makes them; each gets its own shade (1, 2, ... in label order),
    // planted on the zone before it is shrunk so the shrunk zone lies well inside it.
    std::unique_ptr<OwnedMap> planted, measured;
    if (nbZones == 0) {
        resultSnake reduced = analysis->reduceResultSnake(s.tooth.contour.get(), 1.5f);
        measured = std::make_unique<OwnedMap>(analysis->coupe1zonesV2(&reduced));
        planted = std::make_unique<OwnedMap>(analysis->coupe1zonesV2(s.tooth.contour.get()));
    } else if (nbZones == 2 || nbZones == 5) {
        const int cut = nbZones == 2 ? 3 : 9;
        planted = std::make_unique<OwnedMap>(
            analysis->coupeOrientable(s.tooth.mask.data(), s.tooth.contour.get(), cut, s.gumMask.data()));
        measured = std::make_unique<OwnedMap>(
            analysis->coupeOrientable(s.tooth.mask.data(), s.tooth.contour.get(), cut, s.gumMask.data()));
        analysis->ReduceZones(measured->data(), nbZones == 2 ? 130 : 120);
    }
    QVector<int> shades;
    for (int i = 0; i < zones.size(); ++i)
        shades << i + 1;
    s.paint(newFormat, 0, planted ? planted->data() : nullptr, zones, shades);

    QImage out(Size, Size, QImage::Format_RGB32);
    out.fill(Qt::red);
    QCOMPARE(run(s, nbZones, newFormat, guide, &out), result);

    // The labels: zone by zone, the planted shade, its name reversed, at the zone's centroid.
    QList<image::ZoneLabel> labels;
    QCOMPARE(analysis->discreteZoneLabels(map->cells, guide, nbZones, s.tooth.contour.get(), s.tooth.mask.data(),
                                          s.gumMask.data(), s.planes.list(), newFormat, s.gumVector, s.coefRows.data(),
                                          &labels),
             result);
    QCOMPARE(labels.size(), zones.size());
    for (int i = 0; i < zones.size(); ++i) {
        const image::ZoneLabel &l = labels.at(i);
        QCOMPARE(int(l.zone), zones.at(i));
        QCOMPARE(l.shade, shades.at(i));
        QCOMPARE(l.text, image::mirroredLabelText(nameOf(shades.at(i))));
        qint64 sx = 0, sy = 0, n = 0;
        for (int x = 0; x < Size; ++x)
            for (int y = 0; y < Size; ++y)
                if (measured->at(x, y) == zones.at(i)) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        QVERIFY(n > 0);
        QCOMPARE(l.baseline, QPoint(int(sx / n) - 13 * l.text.size() / 2, int(sy / n)));
    }

    // The picture: a copy of the tooth picture with exactly those labels (multi-zone: below).
    if (nbZones != 6 || contourPixels == 0 || rect.width() < 10)
        QCOMPARE(out, withLabels(picture, labels));
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    if (QStringList{"old, one zone", "new, three zones", "new, nine zones", "old, multi-zone"}.contains(tag))
        GOLDEN_COMPARE_WITH(out, "shademap-" + GoldenImage::nameOf(tag), (GoldenImage::Options{2, 0}));
    // Old format: the continuous map is refilled whatever the mode; new format: only multi-zone.
    const bool refilled = !newFormat || nbZones == 6;
    QCOMPARE(map->cells[200][200] != 77, refilled);
}

void TestShadeMap::labelsAreReversedInTheMirrorFont()
{
    // Zones 11, 21 and 31 named "3M2", "A1" and "C1": drawn as "2M3", "1A", "1C" in "backwards";
    // the picture would differ with the names unreversed or in "Gotham".
    Scene s(120, 80, 280, 320, Gum::AtSmallY);
    shade_guide guide = guideOf(10, true);
    OwnedMap zones(analysis->coupeOrientable(s.tooth.mask.data(), s.tooth.contour.get(), 3, s.gumMask.data()));
    s.paint(true, 0, zones.data(), ThreeCodes, {9, 0, 5});
    QImage out(Size, Size, QImage::Format_RGB32);
    QVERIFY(run(s, 2, true, guide, &out));

    QList<image::ZoneLabel> labels;
    QVERIFY(analysis->discreteZoneLabels(map->cells, guide, 2, s.tooth.contour.get(), s.tooth.mask.data(),
                                         s.gumMask.data(), s.planes.list(), true, s.gumVector, s.coefRows.data(),
                                         &labels));
    QStringList texts;
    for (const auto &l : labels)
        texts << l.text;
    QCOMPARE(texts, (QStringList{"2M3", "1A", "1C"}));
    QCOMPARE(out, withLabels(picture, labels));
    QVERIFY(out != picture);

    QList<image::ZoneLabel> forwards = labels;
    for (auto &l : forwards)
        l.text = image::mirroredLabelText(l.text);
    QVERIFY(out != withLabels(picture, forwards));

    QImage gotham = picture.copy();
    {
        QPainter p(&gotham);
        p.setPen(Qt::black);
        QFont font(QStringLiteral("Gotham"), 13, 75);
        font.setStyleStrategy(QFont::NoAntialias);
        p.setFont(font);
        for (const auto &l : labels)
            p.drawText(l.baseline, l.text);
    }
    QVERIFY(out != gotham);

    // Without antialiasing every label pixel is pure black; the letters sit on their baseline,
    // above the centroid row and starting at the baseline's x.
    const image::ZoneLabel &first = labels.first();
    int minX = Size, maxY = -1;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            if (out.pixel(x, y) == picture.pixel(x, y))
                continue;
            QCOMPARE(out.pixel(x, y), qRgb(0, 0, 0));
            if (std::abs(y - first.baseline.y()) < 20 && std::abs(x - first.baseline.x()) < 40) {
                minX = std::min(minX, x);
                maxY = std::max(maxY, y);
            }
        }
    QVERIFY(maxY <= first.baseline.y());
    QVERIFY(maxY >= first.baseline.y() - 3);
    QVERIFY(minX >= first.baseline.x() - 2 && minX <= first.baseline.x() + 4);
}

void TestShadeMap::tieGoesToTheLowerShade()
{
    // Old format, three zones, from a given continuous map: zone 21 holds shades 4 and 2 equally
    // often; the lower index names it. An odd pixel out holds 255 (no shade), which has no
    // counter.
    Scene s(120, 80, 280, 320, Gum::AtSmallY);
    const shade_guide guide = guideOf(10, false);
    OwnedMap zones(analysis->coupeOrientable(s.tooth.mask.data(), s.tooth.contour.get(), 3, s.gumMask.data()));
    analysis->ReduceZones(zones.data(), 130);
    std::vector<std::pair<int, int>> middle;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const int code = zones.at(x, y);
            map->cells[x][y] = code == 11 ? 1 : code == 31 ? 3 : 0;
            if (code == 21)
                middle.emplace_back(x, y);
        }
    QVERIFY(middle.size() > 100);
    const std::size_t half = middle.size() / 2;
    for (std::size_t i = 0; i < middle.size(); ++i)
        map->cells[middle[i].first][middle[i].second] = i < half ? 4 : i < 2 * half ? 2 : 255;

    auto labelsNow = [&] {
        QList<image::ZoneLabel> labels;
        const bool ok = analysis->discreteZoneLabels(map->cells, guide, 2, s.tooth.contour.get(), s.tooth.mask.data(),
                                                     s.gumMask.data(), s.planes.list(), false, s.gumVector,
                                                     s.coefRows.data(), &labels);
        return ok ? labels : QList<image::ZoneLabel>();
    };
    QList<image::ZoneLabel> labels = labelsNow();
    QCOMPARE(labels.size(), 3);
    QCOMPARE(labels.at(0).shade, 1);
    QCOMPARE(labels.at(1).shade, 2);
    QCOMPARE(labels.at(1).text, QStringLiteral("3A"));
    QCOMPARE(labels.at(2).shade, 3);

    // One more pixel of 4 and it wins.
    map->cells[middle[half].first][middle[half].second] = 4;
    labels = labelsNow();
    QCOMPARE(labels.size(), 3);
    QCOMPARE(labels.at(1).shade, 4);
}

void TestShadeMap::multiZoneColours_data()
{
    QTest::addColumn<bool>("newFormat");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("shadeCount");
    QTest::addColumn<int>("planted");
    QTest::addColumn<int>("position"); // scale colour position of the tooth pixels, -1: fallback

    QTest::newRow("old format") << false << "Guide" << 10 << 2 << 2;
    QTest::newRow("old format, Vita classical, shade 0") << false << "Vita classical" << 10 << 0 << 3;
    QTest::newRow("old format, Vita classical, shade 5") << false << "Vita classical" << 10 << 5 << 8;
    QTest::newRow("old format, vita classical (other name)") << false << "vita classical" << 10 << 0 << 0;
    // The new format takes the shade's own position, whatever the guide.
    QTest::newRow("new format") << true << "Guide" << 10 << 0 << 0;
    QTest::newRow("new format, Vita classical") << true << "Vita classical" << 10 << 4 << 4;
    // Past the 29 colours of the list.
    QTest::newRow("old format, shade 29") << false << "Guide" << 30 << 29 << -1;
    QTest::newRow("old format, Vita classical, shade 26") << false << "Vita classical" << 27 << 26 << -1;
}

void TestShadeMap::multiZoneColours()
{
    QFETCH(bool, newFormat);
    QFETCH(QString, name);
    QFETCH(int, shadeCount);
    QFETCH(int, planted);
    QFETCH(int, position);

    Scene s(120, 80, 280, 320, Gum::AtSmallY);
    s.paint(newFormat, planted);
    QImage out(Size, Size, QImage::Format_RGB32);
    QVERIFY(run(s, 6, newFormat, guideOf(shadeCount, newFormat, name), &out));

    const QRgb expected = position < 0 ? shade_guide::ECHELLE_FALLBACK : shade_guide::m_echelleCouleur.at(position);
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            if (s.tooth.contains(x, y)) {
                QCOMPARE(int(map->cells[x][y]), planted);
                if (out.pixel(x, y) != (expected | 0xFF000000u))
                    QFAIL(qPrintable(QStringLiteral("(%1, %2): %3").arg(x).arg(y).arg(out.pixel(x, y), 8, 16)));
            } else if (out.pixel(x, y) != picture.pixel(x, y)) {
                QFAIL(qPrintable(QStringLiteral("(%1, %2) outside the tooth changed").arg(x).arg(y)));
            }
        }
}

void TestShadeMap::newFormatZeroBandSums()
{
    // Bands all 0 outside the tooth: the three-zone mode measures every pixel of the picture and
    // reports those in one summary line; the one-zone mode measures only its region.
    Scene s(120, 80, 280, 320, Gum::AtSmallY);
    s.planes.fill({0, 0, 0, 0, 0, 0});
    for (int x = 120; x <= 280; ++x)
        for (int y = 80; y <= 320; ++y)
            s.planes.set(x, y, bandsOf(3, true));
    const shade_guide guide = guideOf(10, true);
    QImage out(Size, Size, QImage::Format_RGB32);

    QVERIFY(run(s, 2, true, guide, &out));
    const QString zero = QStringLiteral("Divisor is zero at");
    QCOMPARE(linesStartingWith(zero), 1);
    const int outside = Size * Size - 161 * 241;
    QCOMPARE(g_messages.filter(zero).first(), QStringLiteral("Divisor is zero at %1 pixels").arg(outside));
    QCOMPARE(g_messages.filter(QStringLiteral("at pixel")).size(), 0);

    g_messages.clear();
    QVERIFY(run(s, 0, true, guide, &out));
    QCOMPARE(linesStartingWith(zero), 0);
}

void TestShadeMap::zeroBandPixelAddsMinusItsShift()
{
    // A zone pixel with all six bands 0 counts with divisor 1 and adds minus its gum shifts.
    Scene s(120, 80, 280, 320, Gum::AtSmallY);
    s.planes.fill(bandsOf(0, true));
    Mask zones;
    zones.at(10, 20) = 11;
    zones.at(30, 40) = 11;
    s.planes.set(10, 20, {0, 0, 0, 0, 0, 0});
    int gum[6] = {3000, 1000, 1000, 1000, 1000, 1000};
    s.coefRows[10][20] = 600000;
    int shift[6];
    analysis->traitement_decalage_courbe_gencive(600000, gum, shift);
    QVERIFY(shift[0] != 0);

    qint64 zeroSums = 0;
    const QVector<image::ZoneTally> t =
        analysis->tallyZones(zones.data(), {11}, map->cells, guideOf(3, true), s.planes.list(), true, gum,
                             s.coefRows.data(), false, &zeroSums);
    QCOMPARE(t.size(), 1);
    QCOMPARE(zeroSums, qint64(1));
    QCOMPARE(t[0].count, 2u);
    QCOMPARE(t[0].centroid(), QPoint(20, 30));
    const Bands other = bandsOf(0, true);
    for (int k = 0; k < 6; ++k) {
        QCOMPARE(t[0].raw[k], qint64(other[std::size_t(k)]));
        QCOMPARE(t[0].corrected[k], qint64(other[std::size_t(k)]) - shift[k]);
    }
}

void TestShadeMap::nullReturnPicture()
{
    // The case window's printing hands over a null picture: the error line, then the complete
    // picture as for a 400 x 400 one.
    Scene s(120, 80, 280, 320, Gum::AtSmallY);
    s.paint(false, 4);
    const shade_guide guide = guideOf(10, false);
    QImage sized(Size, Size, QImage::Format_RGB32);
    QVERIFY(run(s, 2, false, guide, &sized));
    QCOMPARE(linesStartingWith(QStringLiteral("Error image::carteTeinteDiscrete()")), 0);

    QImage null;
    QVERIFY(run(s, 2, false, guide, &null));
    QCOMPARE(g_messages
                 .filter(QStringLiteral("Error image::carteTeinteDiscrete() : returnImage give in "
                                        "argument is not 400*400"))
                 .size(),
             1);
    QCOMPARE(null, sized);
    QVERIFY(null != picture);

    // No picture to draw on at all is a failure, not a crash.
    QVERIFY(!run(s, 2, false, guide, nullptr));
}

void TestShadeMap::blockSizeBelowOne()
{
    // Block size 0 or negative: the continuous map is made with blocks of 1.
    Scene s(120, 80, 280, 320, Gum::AtSmallY);
    s.paint(false, 1);
    // A square on odd edges: blocks of 2 straddle its border, blocks of 1 do not.
    for (int x = 101; x <= 300; ++x)
        for (int y = 101; y <= 300; ++y)
            s.planes.set(x, y, bandsOf(6, false));
    const shade_guide guide = guideOf(10, false);
    auto reference = std::make_unique<ShadeMap>();
    analysis->getCarteTeinte(reference->cells, 1, guide, s.planes.list());
    QImage out(Size, Size, QImage::Format_RGB32);
    for (int m : {0, -3}) {
        QVERIFY(run(s, 3, false, guide, &out, m));
        QVERIFY(std::memcmp(map->cells, reference->cells, sizeof map->cells) == 0);
        QCOMPARE(out, picture);
    }
    analysis->getCarteTeinte(reference->cells, 2, guide, s.planes.list());
    QVERIFY(std::memcmp(map->cells, reference->cells, sizeof map->cells) != 0);
}

QTEST_MAIN(TestShadeMap)
#include "tst_shademap.moc"
