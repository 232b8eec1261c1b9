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
#include <map>
#include <memory>
#include <vector>

using zoningfixtures::Gum;
using zoningfixtures::Mask;
using zoningfixtures::OwnedMap;
using zoningfixtures::RectTooth;

namespace {

using Analysis::Size;
using Bands = std::array<quint16, 6>;

const QVector<int> OneCode{11};
const QVector<int> ThreeCodes{11, 21, 31};
const QVector<int> NineCodes{11, 21, 31, 12, 22, 32, 13, 23, 33};

const QStringList Names{"A1", "A2", "A3", "B1", "B2", "B3", "C1", "C2", "D2", "D3", "3M2", "4R1.5"};
constexpr int CollarShade = 10; // "3M2"

const QString ErrorPath = QStringLiteral(":/Icon/icon/image_erreur.png");

QString templatePath(int tooth, int variant) // variant 0: plain, 1-3: levels 0-2
{
    const QString folder = QStringLiteral(":/maskExigenceDent/images/maskExigenceDent/%1/").arg(tooth);
    return variant == 0 ? folder + QStringLiteral("%1.png").arg(tooth)
                        : folder + QStringLiteral("%1-%2.png").arg(tooth).arg(variant);
}

QImage loadTemplate(int tooth, int variant)
{
    return QImage(templatePath(tooth, variant)).convertToFormat(QImage::Format_ARGB32);
}

QString reversed(const QString &s)
{
    QString r;
    for (int i = s.size() - 1; i >= 0; --i)
        r += s.at(i);
    return r;
}

// Old format: shade i has every band at 1000 + 500 i. New format: shade i tilts a flat spectrum
// of band sum 6000 by 100 i. A pixel of those bands matches shade i.
Bands bandsOf(int shade, bool newFormat)
{
    if (!newFormat) {
        const quint16 v = quint16(1000 + 500 * shade);
        return {v, v, v, v, v, v};
    }
    return {quint16(1000 + 100 * shade), 1000, 1000, 1000, 1000, quint16(1000 - 100 * shade)};
}

shade_guide guideOf(bool newFormat)
{
    shade_guide g;
    for (int i = 0; i < Names.size(); ++i) {
        shade_entry e;
        e.name = Names.at(i);
        const Bands b = bandsOf(i, newFormat);
        for (int k = 0; k < 6; ++k) {
            e.channels[k] = b[std::size_t(k)];
            e.rawChannels[k] = newFormat ? b[std::size_t(k)] : 0;
        }
        g.loadedShades << e;
    }
    g.shades = g.loadedShades;
    g.nbShades = g.shades.size();
    g.name = QStringLiteral("Guide");
    g.newFormat = newFormat;
    return g;
}

struct Map
{
    quint8 cells[Size][Size];
};

QStringList g_messages;
void captureMessages(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    g_messages << msg;
}

// The shade measured in each zone of a level: zone i of the nine-zone order gets shade i + 1,
// so every zone names a different shade; the collar gets CollarShade.
int plantedShade(int zone)
{
    return NineCodes.indexOf(zone) + 1;
}

const QVector<int> &codesOf(int level)
{
    return level == 0 ? OneCode : level == 1 ? ThreeCodes : NineCodes;
}

// One measured tooth with its masks, planes and gum data, and the maps the preview writes.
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
    // A tooth whose mask (the zones' input) leaves out the 20 rows at the gum, so that the
    // collar (cut from the contour) and the measured zones share no pixel and each names its
    // own planted shade.
    static std::unique_ptr<Scene> separated()
    {
        auto s = std::make_unique<Scene>(120, 80, 280, 320, Gum::AtSmallY);
        s->tooth.mask.fillRect(120, 80, 280, 99, 0);
        return s;
    }
    // Background shade 0; the measured tooth's collar CollarShade; the measured zones of the
    // level their planted shades, laid on the zones before they are shrunk (the one zone: the
    // whole filled contour) so that the shrunk zones lie well inside.
    void plant(image &a, int level, bool newFormat)
    {
        planes.fill(bandsOf(0, newFormat));
        OwnedMap filled(a.coupe1zonesV2(tooth.contour.get()));
        OwnedMap collar(a.coupeOrientable(filled.data(), tooth.contour.get(), 0, gumMask.data()));
        std::unique_ptr<OwnedMap> zones;
        if (level > 0)
            zones = std::make_unique<OwnedMap>(
                a.coupeOrientable(tooth.mask.data(), tooth.contour.get(), level == 1 ? 3 : 9, gumMask.data()));
        for (int x = 0; x < Size; ++x)
            for (int y = 0; y < Size; ++y) {
                const int zone = level == 0 ? filled.at(x, y) : zones->at(x, y);
                if (codesOf(level).contains(zone))
                    planes.set(x, y, bandsOf(plantedShade(zone), newFormat));
                if (collar.at(x, y) == 11)
                    planes.set(x, y, bandsOf(CollarShade, newFormat));
            }
    }

    RectTooth tooth;
    Mask gumMask;
    maskfixtures::Planes planes;
    std::vector<int> coef = std::vector<int>(std::size_t(Size) * Size, 0);
    std::vector<int *> coefRows = std::vector<int *>(Size);
    int gumVector[6] = {0, 0, 0, 0, 0, 0};
};

// What the preview of a template should be, worked out from the template itself.
struct Expected
{
    QImage picture;       // drawing with labels, before any translucency
    QVector<QRect> boxes; // label rectangles, collar first
    std::vector<quint8> zones = std::vector<quint8>(std::size_t(Size) * Size);
    std::vector<quint8> shades = std::vector<quint8>(std::size_t(Size) * Size);
};

// shadeOfTemplateZone: the shade each template zone names (collar under 111).
Expected expectedPreview(int tooth, int level, const std::map<int, int> &shadeOfTemplateZone)
{
    Expected e;
    const QImage t = loadTemplate(tooth, level + 1);
    e.picture = QImage(Size, Size, QImage::Format_RGB32);
    std::array<int, 256> shadeOf;
    shadeOf.fill(-1);
    for (const auto &[zone, shade] : shadeOfTemplateZone)
        shadeOf[std::size_t(zone)] = shade;
    std::array<std::array<qint64, 3>, 256> sums{};
    int top = Size, bottom = -1;
    for (int y = 0; y < Size; ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(t.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(e.picture.scanLine(y));
        for (int x = 0; x < Size; ++x) {
            const QRgb p = in[x];
            out[x] = p == qRgb(0, 0, 0) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            const int g = qGreen(p);
            int zone = 255;
            if (g == 111) {
                zone = 111;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            } else if ((level == 0 && g == 112) || (level > 0 && codesOf(level).contains(g))) {
                zone = g;
                auto &s = sums[std::size_t(level == 0 ? 11 : g)];
                s[0] += x;
                s[1] += y;
                ++s[2];
            }
            const std::size_t at = std::size_t(x) * Size + std::size_t(y);
            e.zones[at] = quint8(zone);
            e.shades[at] = zone == 255 ? 0 : quint8(shadeOf[std::size_t(zone == 112 ? 11 : zone)]);
        }
    }
    auto centre = [&](int zone) {
        const auto &s = sums[std::size_t(zone)];
        return s[2] ? QPoint(int(s[0] / s[2]), int(s[1] / s[2])) : QPoint(0, 0);
    };
    const int collarX = centre(level == 2 ? 12 : 11).x();
    e.boxes << QRect(collarX - 35, tooth < 30 ? top - 10 : bottom - 35, 70, 50);
    QStringList texts{reversed(Names.at(shadeOfTemplateZone.at(111)))};
    for (int zone : codesOf(level)) {
        const QPoint c = centre(zone);
        e.boxes << QRect(c.x() - 35, c.y() - 25, 70, 50);
        texts << reversed(Names.at(shadeOfTemplateZone.at(zone)));
    }
    QPainter p(&e.picture);
    p.setPen(QColor(50, 50, 50));
    p.setFont(QFont(QStringLiteral("backwards"), 15, 75));
    for (int i = 0; i < e.boxes.size(); ++i)
        p.drawText(e.boxes.at(i), Qt::AlignCenter, texts.at(i));
    return e;
}

// Shades shown by each template zone when the measured zones hold their planted shades.
std::map<int, int> shownShades(int level, int inversion, int collarShade = CollarShade)
{
    std::map<int, int> m{{111, collarShade}};
    const bool swap = level == 2 && (inversion == 2 || inversion == -1);
    for (int zone : codesOf(level)) {
        int measured = zone;
        if (swap && zone % 10 == 1)
            measured = zone + 2;
        else if (swap && zone % 10 == 3)
            measured = zone - 2;
        m[zone] = plantedShade(measured);
    }
    return m;
}

} // namespace

Q_DECLARE_METATYPE(Gum)

class TestPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void reveseString_data();
    void reveseString();
    void templates_data();
    void templates();
    void templateDrawings();
    void errorPictureResource();

    void previews_data();
    void previews();
    void columnSwap_data();
    void columnSwap();
    void errorPicture_data();
    void errorPicture();
    void oldFormatCollarWithoutPixels();
    void zeroBandSums();
    void translucency_data();
    void translucency();

private:
    QImage run(Scene &s, int tooth, int level, bool newFormat, int inversion = 1, int typeTranslu = 0,
               QImage *translu = nullptr);

    std::unique_ptr<image> analysis;
    std::unique_ptr<Map> zonesMap, shadesMap, shadeMap;
    QtMessageHandler previousHandler = nullptr;
};

void TestPreview::initTestCase()
{
    chromalyneInitResources();
    QVERIFY(Fonts::registerApplicationFonts());
    QCOMPARE(QFontInfo(QFont(QStringLiteral("backwards"), 15, 75)).family(), QStringLiteral("backwards"));
    analysis = std::make_unique<image>();
    // No gum-line distances: no pixel of the old-format map is corrected for the gum.
    for (auto &column : analysis->carteDistanceGencive)
        std::fill(std::begin(column), std::end(column), 0);
    zonesMap = std::make_unique<Map>();
    shadesMap = std::make_unique<Map>();
    shadeMap = std::make_unique<Map>();
    previousHandler = qInstallMessageHandler(captureMessages);
}

void TestPreview::init()
{
    g_messages.clear();
    std::memset(zonesMap->cells, 77, sizeof zonesMap->cells);
    std::memset(shadesMap->cells, 77, sizeof shadesMap->cells);
    std::memset(shadeMap->cells, 77, sizeof shadeMap->cells);
}

void TestPreview::cleanupTestCase()
{
    qInstallMessageHandler(previousHandler);
}

QImage TestPreview::run(Scene &s, int tooth, int level, bool newFormat, int inversion, int typeTranslu, QImage *translu)
{
    QImage plain = loadTemplate(tooth > 100 ? tooth - 100 : tooth, 0);
    return analysis->buildPreviewImage(quint8(tooth), quint8(level), quint8(typeTranslu), guideOf(newFormat),
                                       s.tooth.contour.get(), s.tooth.mask.data(), s.gumMask.data(),
                                       translu ? translu : &plain, s.planes.list(), zonesMap->cells, shadesMap->cells,
                                       shadeMap->cells, inversion, newFormat, s.gumVector, s.coefRows.data());
}

void TestPreview::reveseString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("two characters") << "A2"
                                    << "2A";
    QTest::newRow("three characters") << "3M2"
                                      << "2M3";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("one character") << "D"
                                   << "D";
    // 16-bit units, not characters: a pair outside the basic plane comes out swapped.
    QTest::newRow("surrogate pair") << QString::fromUtf16(u"a\U0001F600")
                                    << QString::fromUtf16(u"\xDE00\xD83D"
                                                          u"a");
}

void TestPreview::reveseString()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(analysis->reveseString(text), result);
    QCOMPARE(analysis->reveseString(text).size(), text.size());
}

void TestPreview::templates_data()
{
    QTest::addColumn<int>("tooth");
    for (int q = 1; q <= 4; ++q)
        for (int p = 1; p <= 8; ++p)
            QTest::addRow("%d", q * 10 + p) << q * 10 + p;
}

void TestPreview::templates()
{
    QFETCH(int, tooth);
    const bool upper = tooth < 30;
    const QImage plain = loadTemplate(tooth, 0);
    QCOMPARE(plain.size(), QSize(Size, Size));
    QCOMPARE(QImage(templatePath(tooth, 0)).hasAlphaChannel(), false);
    constexpr int Blue = 256, Black = 0, Other = 257;
    for (int level = 0; level <= 2; ++level) {
        const QImage t = loadTemplate(tooth, level + 1);
        QCOMPARE(t.size(), QSize(Size, Size));
        QCOMPARE(QImage(templatePath(tooth, level + 1)).hasAlphaChannel(), false);
        // Colours: blue, black, the cervical band and the zones of the level, nothing else.
        std::array<std::array<qint64, 3>, 258> seen{};
        int plainMismatches = 0;
        for (int y = 0; y < Size; ++y) {
            const auto *in = reinterpret_cast<const QRgb *>(t.constScanLine(y));
            const auto *tooth = reinterpret_cast<const QRgb *>(plain.constScanLine(y));
            for (int x = 0; x < Size; ++x) {
                const QRgb p = in[x];
                const int key = p == qRgb(0, 0, 255)                                                ? Blue
                                : qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qAlpha(p) == 255 ? qGreen(p)
                                                                                                    : Other;
                auto &s = seen[std::size_t(key)];
                s[0] += x;
                s[1] += y;
                ++s[2];
                // The plain template's tooth is every pixel the drawing does not leave blue.
                plainMismatches += (tooth[x] == qRgb(255, 255, 255)) != (key != Blue);
                plainMismatches += tooth[x] != qRgb(255, 255, 255) && tooth[x] != qRgb(0, 0, 255);
            }
        }
        QCOMPARE(plainMismatches, 0);
        QVector<int> greys{111};
        if (level == 0)
            greys << 112;
        else
            greys << codesOf(level);
        int colours = 0;
        for (const auto &s : seen)
            colours += s[2] > 0;
        QCOMPARE(colours, greys.size() + 2);
        QVERIFY(seen[Blue][2] > 0 && seen[Black][2] > 0);
        for (int g : greys)
            QVERIFY2(seen[std::size_t(g)][2] > 1000,
                     qPrintable(QStringLiteral("grey %1 missing at level %2").arg(g).arg(level)));
        auto centre = [&](int g) {
            const auto &s = seen[std::size_t(g)];
            return QPointF(double(s[0]) / s[2], double(s[1]) / s[2]);
        };
        // The cervical band at the top of an upper tooth, at the bottom of a lower one; the
        // thirds follow it; column 1 on the left of an upper tooth, on the right of a lower one.
        const double sign = upper ? 1.0 : -1.0;
        if (level == 0) {
            QVERIFY(sign * (centre(112).y() - centre(111).y()) > 50);
        } else {
            QVERIFY(sign * (centre(11).y() - centre(111).y()) > 20);
            QVERIFY(sign * (centre(21).y() - centre(11).y()) > 40);
            QVERIFY(sign * (centre(31).y() - centre(21).y()) > 40);
        }
        if (level == 2) {
            for (int row : {10, 20, 30}) {
                QVERIFY(sign * (centre(row + 2).x() - centre(row + 1).x()) > 40);
                QVERIFY(sign * (centre(row + 3).x() - centre(row + 2).x()) > 40);
            }
        }
    }
}

void TestPreview::templateDrawings()
{
    for (int p = 1; p <= 8; ++p) {
        for (int v = 0; v <= 3; ++v) {
            // Left and right counterparts share their drawing.
            QCOMPARE(loadTemplate(20 + p, v), loadTemplate(10 + p, v));
            QCOMPARE(loadTemplate(30 + p, v), loadTemplate(40 + p, v));
            // Lower teeth are the upper drawing turned by 180 degrees, but for the central
            // incisor, which has a drawing of its own.
            const QImage turned = loadTemplate(10 + p, v).mirrored(true, true);
            if (p == 1)
                QVERIFY(loadTemplate(41, v) != turned);
            else
                QCOMPARE(loadTemplate(40 + p, v), turned);
        }
    }
}

void TestPreview::errorPictureResource()
{
    const QImage error(ErrorPath);
    QVERIFY(!error.isNull());
    QCOMPARE(error.size(), QSize(Size, Size));
}

void TestPreview::previews_data()
{
    QTest::addColumn<bool>("newFormat");
    QTest::addColumn<int>("tooth");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("inversion");

    for (bool nf : {false, true}) {
        const char *f = nf ? "new" : "old";
        for (int level = 0; level <= 2; ++level) {
            QTest::addRow("%s, upper 11, level %d", f, level) << nf << 11 << level << 1;
            QTest::addRow("%s, lower 36, level %d", f, level) << nf << 36 << level << 1;
        }
        // The other mirror codes change nothing below nine zones.
        for (int level : {0, 1})
            for (int inv : {2, -1, -2})
                QTest::addRow("%s, upper 26, level %d, mirror %d", f, level, inv) << nf << 26 << level << inv;
        QTest::addRow("%s, 111 as 11, level 2", f) << nf << 111 << 2 << 1;
        QTest::addRow("%s, lower 41, level 2", f) << nf << 41 << 2 << -2;
    }
}

void TestPreview::previews()
{
    QFETCH(bool, newFormat);
    QFETCH(int, tooth);
    QFETCH(int, level);
    QFETCH(int, inversion);

    const auto scene = Scene::separated();
    Scene &s = *scene;
    s.plant(*analysis, level, newFormat);
    const QImage out = run(s, tooth, level, newFormat, inversion);
    const int t = tooth > 100 ? tooth - 100 : tooth;
    const Expected e = expectedPreview(t, level, shownShades(level, inversion));

    QCOMPARE(out.size(), QSize(Size, Size));
    QCOMPARE(out.format(), QImage::Format_RGB32);
    // Both maps are rewritten from the template: zone code (255 none) and its shade (0 none).
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const std::size_t at = std::size_t(x) * Size + std::size_t(y);
            if (zonesMap->cells[x][y] != e.zones[at] || shadesMap->cells[x][y] != e.shades[at])
                QFAIL(qPrintable(QStringLiteral("(%1, %2): zone %3 shade %4, expected %5 and %6")
                                     .arg(x)
                                     .arg(y)
                                     .arg(zonesMap->cells[x][y])
                                     .arg(shadesMap->cells[x][y])
                                     .arg(e.zones[at])
                                     .arg(e.shades[at])));
        }
    QCOMPARE(out, e.picture);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    if (tag == "new, upper 11, level 2" || tag == "old, lower 36, level 1" || tag == "new, upper 26, level 0, mirror 2")
        GOLDEN_COMPARE_WITH(out, "preview-" + GoldenImage::nameOf(tag), (GoldenImage::Options{2, 0}));

    // The labels' ink lies in their boxes, and every box holds ink: the collar's on the band.
    QVector<int> ink(e.boxes.size(), 0);
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            if (out.pixel(x, y) == qRgb(255, 255, 255) || out.pixel(x, y) == qRgb(0, 0, 0))
                continue;
            bool inside = false;
            for (int i = 0; i < e.boxes.size(); ++i)
                if (e.boxes.at(i).contains(x, y)) {
                    ++ink[i];
                    inside = true;
                }
            QVERIFY2(inside, qPrintable(QStringLiteral("ink outside the labels at (%1, %2)").arg(x).arg(y)));
        }
    for (int i = 0; i < ink.size(); ++i)
        QVERIFY2(ink.at(i) > 20, qPrintable(QStringLiteral("label %1 has no ink").arg(i)));
    // The collar's label sits beyond the zones' on the gum side.
    const int collarY = e.boxes.first().center().y();
    for (int i = 1; i < e.boxes.size(); ++i)
        QVERIFY(t < 30 ? collarY < e.boxes.at(i).center().y() : collarY > e.boxes.at(i).center().y());

    // The continuous map is the one of block size 4.
    Map expectedMap;
    std::memset(expectedMap.cells, 77, sizeof expectedMap.cells);
    if (newFormat)
        analysis->getCarteTeinteIntensity(expectedMap.cells, 4, guideOf(true), s.planes.list(), s.gumVector,
                                          s.coefRows.data());
    else
        analysis->getCarteTeinte(expectedMap.cells, 4, guideOf(false), s.planes.list());
    QVERIFY(std::memcmp(expectedMap.cells, shadeMap->cells, sizeof expectedMap.cells) == 0);
}

void TestPreview::columnSwap_data()
{
    QTest::addColumn<bool>("newFormat");
    QTest::addColumn<int>("tooth");
    QTest::addColumn<int>("inversion");
    QTest::addColumn<bool>("swapped");
    auto row = [](bool nf, int tooth, int inv) {
        QTest::addRow("%s, %d, mirror %d", nf ? "new" : "old", tooth, inv)
            << nf << tooth << inv << (inv == 2 || inv == -1);
    };
    for (int inv : {2, -1, 1, -2, 0, 3})
        row(false, 11, inv);
    for (int inv : {2, -1, -2})
        row(false, 46, inv);
    for (int inv : {2, 1})
        row(true, 21, inv);
}

void TestPreview::columnSwap()
{
    QFETCH(bool, newFormat);
    QFETCH(int, tooth);
    QFETCH(int, inversion);
    QFETCH(bool, swapped);

    const auto scene = Scene::separated();
    Scene &s = *scene;
    s.plant(*analysis, 2, newFormat);
    const QImage out = run(s, tooth, 2, newFormat, inversion);
    const std::map<int, int> shown = shownShades(2, swapped ? 2 : 1);
    // Template zone 11 names the shade of measured zone 13 when swapped, 23 that of 21, and the
    // middle column its own.
    QCOMPARE(shown.at(11), plantedShade(swapped ? 13 : 11));
    QCOMPARE(shown.at(23), plantedShade(swapped ? 21 : 23));
    QCOMPARE(shown.at(22), plantedShade(22));
    QCOMPARE(out, expectedPreview(tooth, 2, shown).picture);
    QVERIFY(out != expectedPreview(tooth, 2, shownShades(2, swapped ? 1 : 2)).picture);
    // Only the labels change places: the shade-per-zone map keeps each zone's own shade.
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            if (zonesMap->cells[x][y] == 31 && shadesMap->cells[x][y] != plantedShade(31))
                QFAIL("the shade map of template zone 31 names another zone's shade");
}

void TestPreview::errorPicture_data()
{
    QTest::addColumn<bool>("newFormat");
    QTest::addColumn<int>("level");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<Gum>("gum");
    QTest::addColumn<int>("contourPixels"); // -1: the rectangle's outline as it is
    QTest::addColumn<bool>("error");

    const QRect good(QPoint(120, 80), QPoint(280, 320));
    const QRect narrow(QPoint(140, 100), QPoint(156, 190)); // nine zones: the middle lane is empty
    const QRect noCollar(QPoint(120, 340), QPoint(280, 398));
    const QRect tiny(QPoint(150, 150), QPoint(155, 155)); // 20 contour pixels
    for (bool nf : {false, true}) {
        const char *f = nf ? "new" : "old";
        for (int level = 0; level <= 2; ++level)
            QTest::addRow("%s, level %d, good tooth", f, level) << nf << level << good << Gum::AtSmallY << -1 << false;
        QTest::addRow("%s, level 0, contour of 20 pixels", f) << nf << 0 << tiny << Gum::AtSmallY << -1 << true;
        QTest::addRow("%s, level 2, contour of 20 pixels", f) << nf << 2 << tiny << Gum::AtSmallY << -1 << true;
        QTest::addRow("%s, level 2, one of nine zones empty", f) << nf << 2 << narrow << Gum::AtSmallY << -1 << true;
        QTest::addRow("%s, level 1, narrow tooth", f) << nf << 1 << narrow << Gum::AtSmallY << -1 << false;
        QTest::addRow("%s, level 1, no contour", f) << nf << 1 << good << Gum::AtSmallY << 0 << true;
        // Only the new format needs a collar with pixels.
        for (int level : {0, 1})
            QTest::addRow("%s, level %d, no collar", f, level) << nf << level << noCollar << Gum::AtLargeY << -1 << nf;
    }
}

void TestPreview::errorPicture()
{
    QFETCH(bool, newFormat);
    QFETCH(int, level);
    QFETCH(QRect, rect);
    QFETCH(Gum, gum);
    QFETCH(int, contourPixels);
    QFETCH(bool, error);

    Scene s(rect.left(), rect.top(), rect.right(), rect.bottom(), gum, contourPixels);
    s.plant(*analysis, level, newFormat);
    const QImage out = run(s, 21, level, newFormat);
    const QImage errorPicture(ErrorPath);
    QCOMPARE(out == errorPicture, error);
    // The continuous map is refilled on every path.
    QVERIFY(shadeMap->cells[200][200] != 77 || shadeMap->cells[0][0] != 77);
    if (!error) {
        QCOMPARE(out.size(), QSize(Size, Size));
        return;
    }
    // On the error picture the shade-per-zone map is untouched; the zone map keeps the marks of
    // the measured zones in the old format (0, 11 on the collar, code + 100 on a zone) and is
    // untouched in the new format.
    OwnedMap filled(analysis->coupe1zonesV2(s.tooth.contour.get()));
    OwnedMap collar(analysis->coupeOrientable(filled.data(), s.tooth.contour.get(), 0, s.gumMask.data()));
    std::unique_ptr<OwnedMap> zones;
    if (level == 0) {
        resultSnake reduced = analysis->reduceResultSnake(s.tooth.contour.get(), 1.5f);
        zones = std::make_unique<OwnedMap>(analysis->coupe1zonesV2(&reduced));
    } else {
        zones = std::make_unique<OwnedMap>(analysis->coupeOrientable(s.tooth.mask.data(), s.tooth.contour.get(),
                                                                     level == 1 ? 3 : 9, s.gumMask.data()));
        analysis->ReduceZones(zones->data(), level == 1 ? 130 : 120);
    }
    int marked = 0;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            QCOMPARE(int(shadesMap->cells[x][y]), 77);
            int mark = 77;
            if (!newFormat) {
                const int z = zones->at(x, y);
                mark = codesOf(level).contains(z) ? z + 100 : collar.at(x, y) == 11 ? 11 : 0;
            }
            marked += mark > 0 && mark != 77;
            if (zonesMap->cells[x][y] != mark)
                QFAIL(qPrintable(
                    QStringLiteral("(%1, %2): %3, expected %4").arg(x).arg(y).arg(zonesMap->cells[x][y]).arg(mark)));
        }
    if (!newFormat && contourPixels != 0 && rect.width() > 10)
        QVERIFY(marked > 100);
}

void TestPreview::oldFormatCollarWithoutPixels()
{
    // The old format makes the picture without a collar: the cervical band names shade 0.
    Scene s(120, 340, 280, 398, Gum::AtLargeY);
    s.plant(*analysis, 1, false);
    const QImage out = run(s, 13, 1, false);
    const Expected e = expectedPreview(13, 1, shownShades(1, 1, 0));
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const std::size_t at = std::size_t(x) * Size + std::size_t(y);
            if (zonesMap->cells[x][y] != e.zones[at] || shadesMap->cells[x][y] != e.shades[at])
                QFAIL(qPrintable(QStringLiteral("(%1, %2): zone %3 shade %4, expected %5 and %6")
                                     .arg(x)
                                     .arg(y)
                                     .arg(zonesMap->cells[x][y])
                                     .arg(shadesMap->cells[x][y])
                                     .arg(e.zones[at])
                                     .arg(e.shades[at])));
        }
    QCOMPARE(out, e.picture);
}

void TestPreview::zeroBandSums()
{
    // New format: every pixel whose six bands are 0 counts with divisor 1, whatever its zone
    // and the level; one summary line per call gives their number.
    for (int level = 0; level <= 2; ++level) {
        const auto scene = Scene::separated();
        Scene &s = *scene;
        s.plant(*analysis, level, true);
        int zeros = 0;
        for (int x = 0; x < Size; ++x)
            for (int y = 0; y < Size; ++y)
                if (!s.tooth.contains(x, y) && (x + y) % 3 == 0) {
                    s.planes.set(x, y, {0, 0, 0, 0, 0, 0});
                    ++zeros;
                }
        g_messages.clear();
        const QImage out = run(s, 11, level, true);
        QCOMPARE(out, expectedPreview(11, level, shownShades(level, 1)).picture);
        const QString line = QStringLiteral("Divisor is zero at %1 pixels of the zone shades").arg(zeros);
        QCOMPARE(int(std::count(g_messages.begin(), g_messages.end(), line)), 1);
    }
}

void TestPreview::translucency_data()
{
    QTest::addColumn<int>("typeTranslu");
    QTest::addColumn<QString>("overlay"); // "plain", "grey", "mixed"
    QTest::newRow("off, grey overlay") << 0 << "grey";
    QTest::newRow("on, plain template") << 255 << "plain";
    QTest::newRow("on, grey overlay") << 255 << "grey";
    QTest::newRow("on (1), mixed overlay") << 1 << "mixed";
}

void TestPreview::translucency()
{
    QFETCH(int, typeTranslu);
    QFETCH(QString, overlay);

    const auto scene = Scene::separated();
    Scene &s = *scene;
    s.plant(*analysis, 1, true);
    const QImage drawing = expectedPreview(16, 1, shownShades(1, 1)).picture;

    QImage translu;
    if (overlay == "plain") {
        translu = loadTemplate(16, 0);
    } else if (overlay == "grey") {
        translu = QImage(Size, Size, QImage::Format_RGB32);
        translu.fill(qRgb(80, 80, 80));
    } else {
        // Opaque white and opaque pure blue are left out; anything else goes in, even a blue
        // that is not quite pure or white that is not quite opaque.
        translu = QImage(Size, Size, QImage::Format_ARGB32);
        for (int x = 0; x < Size; ++x)
            for (int y = 0; y < Size; ++y) {
                const QRgb c[] = {qRgb(255, 255, 255), qRgb(0, 0, 255), qRgb(0, 0, 254), qRgb(160, 160, 160),
                                  qRgba(0, 0, 255, 254)};
                translu.setPixel(x, y, c[(x + 2 * y) % 5]);
            }
    }
    const QImage out = run(s, 16, 1, true, 1, typeTranslu, &translu);
    QCOMPARE(out.format(), QImage::Format_RGB32);
    if (typeTranslu == 0 || overlay == "plain") {
        QCOMPARE(out, drawing);
        return;
    }
    int replaced = 0, kept = 0;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const QRgb d = drawing.pixel(x, y);
            const QRgb t = translu.pixel(x, y);
            const bool skipped = t == qRgb(255, 255, 255) || t == qRgb(0, 0, 255);
            // Black borders and the dark parts of the letters (green 200 or below) stay.
            const QRgb expected = !skipped && qGreen(d) > 200 ? (t | 0xFF000000u) : d;
            if (out.pixel(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("(%1, %2): %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(out.pixel(x, y), 8, 16)
                                     .arg(expected, 8, 16)));
            if (!skipped)
                (qGreen(d) > 200 ? replaced : kept) += 1;
        }
    QVERIFY(replaced > 10000);
    QVERIFY(kept > 1000); // borders and label ink
    GOLDEN_COMPARE_WITH(out, "preview-translucency-" + GoldenImage::nameOf(QTest::currentDataTag()),
                        (GoldenImage::Options{2, 0}));
}

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
