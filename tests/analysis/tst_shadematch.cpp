#include <QtTest>

#include "image.h"
#include "shadeguidewriter.h"

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Analysis::Size;
constexpr int Bands = 6;

using Six = std::array<int, Bands>;

Six flat(int v)
{
    return {v, v, v, v, v, v};
}

shade_entry entry(const Six &channels, const Six &raw = flat(0), int weight = 1000)
{
    shade_entry e;
    for (int k = 0; k < Bands; ++k) {
        e.channels[k] = channels[std::size_t(k)];
        e.rawChannels[k] = raw[std::size_t(k)];
    }
    e.weight = weight;
    return e;
}

shade_guide guideOf(const QVector<shade_entry> &shades, const QString &name = QStringLiteral("Test"),
                    bool newFormat = true)
{
    shade_guide g;
    g.loadedShades = shades;
    g.shades = shades;
    g.nbShades = shades.size();
    g.name = name;
    g.newFormat = newFormat;
    return g;
}

// A guide whose shade i has every channel (normalised and raw) at i * 1000: a uniform block of
// value i * 1000 matches shade i in either format.
shade_guide steppedGuide(int count, const QString &name = QStringLiteral("Steps"))
{
    QVector<shade_entry> shades;
    for (int i = 0; i < count; ++i)
        shades << entry(flat(i * 1000), flat(i * 1000));
    return guideOf(shades, name, false);
}

// Six 400 x 400 band planes with row pointers, as the analysis hands them around.
struct Planes
{
    Planes()
        : cells(Bands, std::vector<quint16>(std::size_t(Size) * Size, 0))
        , rows(Bands, std::vector<quint16 *>(Size))
    {
        for (int k = 0; k < Bands; ++k)
            for (int x = 0; x < Size; ++x)
                rows[std::size_t(k)][std::size_t(x)] = cells[std::size_t(k)].data() + std::ptrdiff_t(x) * Size;
    }
    Planes(const Planes &) = delete;
    Planes &operator=(const Planes &) = delete;

    void fill(const std::function<Six(int x, int y)> &value)
    {
        for (int x = 0; x < Size; ++x)
            for (int y = 0; y < Size; ++y) {
                const Six v = value(x, y);
                for (int k = 0; k < Bands; ++k)
                    rows[std::size_t(k)][std::size_t(x)][y] = quint16(v[std::size_t(k)]);
            }
    }
    QList<quint16 **> list()
    {
        QList<quint16 **> l;
        for (auto &r : rows)
            l << r.data();
        return l;
    }

    std::vector<std::vector<quint16>> cells;
    std::vector<std::vector<quint16 *>> rows;
};

struct CoefMap
{
    explicit CoefMap(int fill) : cells(std::size_t(Size) * Size, fill), rows(Size)
    {
        for (int x = 0; x < Size; ++x)
            rows[std::size_t(x)] = cells.data() + std::ptrdiff_t(x) * Size;
    }
    int **data() { return rows.data(); }
    std::vector<int> cells;
    std::vector<int *> rows;
};

struct ShadeMap
{
    quint8 cells[Size][Size];
};

// Messages of the current test, so the summary lines can be counted.
QStringList g_messages;
void captureMessages(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    g_messages << msg;
}

int linesStartingWith(const QString &prefix)
{
    int n = 0;
    for (const QString &m : g_messages)
        n += m.startsWith(prefix) ? 1 : 0;
    return n;
}

} // namespace

Q_DECLARE_METATYPE(Six)
Q_DECLARE_METATYPE(shade_entry)

class TestShadeMatch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void oldMatcher_data();
    void oldMatcher();

    void newMatcher_data();
    void newMatcher();
    void newMatcherVitaClassical_data();
    void newMatcherVitaClassical();
    void newMatcherVitaClassicalLoadedFromFile();
    void newMatcherShortVectors();

    void gumShift_data();
    void gumShift();

    void oldMapGumCorrection_data();
    void oldMapGumCorrection();
    void oldMapDenominatorNotPositive();

    void blockGridSize4();
    void blockGridSize3();
    void blockGridSize200();
    void smoothingReadsPreviousPassOnly();
    void majorityTieTakesLowestIndex();
    void degenerateGuides_data();
    void degenerateGuides();
    void blockSizeBelowOne();
    void missingPlanes();

    void newMapSingleBlock_data();
    void newMapSingleBlock();
    void newMapZeroPixelsOneSummaryLine();
    void newMapVitaClassical();

private:
    // Old-format map of planes whose every block (m x m) holds the value of its shade, as set
    // by shadeOfBlock, over the stepped guide.
    void oldMapOfBlocks(int m, int shadeCount, const std::function<int(int bx, int by)> &shadeOfBlock);

    std::unique_ptr<image> img;
    std::unique_ptr<Planes> planes;
    std::unique_ptr<ShadeMap> map;
    QtMessageHandler previousHandler = nullptr;
};

void TestShadeMatch::init()
{
    img = std::make_unique<image>();
    // Neutral proximity tables and no gum line: nothing is corrected unless a test says so.
    for (QVector<int> *t : {&img->tableGencive1, &img->tableGencive2, &img->tableGencive3, &img->tableGencive4,
                            &img->tableGencive5, &img->tableGencive6})
        *t = QVector<int>(141, 1000);
    img->referenceGencive.clear();
    for (auto &column : img->carteDistanceGencive)
        std::fill(std::begin(column), std::end(column), 0);
    planes = std::make_unique<Planes>();
    map = std::make_unique<ShadeMap>();
    std::memset(map->cells, 0xAB, sizeof map->cells);
    g_messages.clear();
    previousHandler = qInstallMessageHandler(captureMessages);
}

void TestShadeMatch::cleanup()
{
    qInstallMessageHandler(previousHandler);
}

void TestShadeMatch::oldMatcher_data()
{
    QTest::addColumn<QVector<shade_entry>>("shades");
    QTest::addColumn<Six>("bands");
    QTest::addColumn<int>("expected");

    const Six at1000 = flat(1000);
    // Two shades at the same distance (60 each): the earlier one.
    QTest::newRow("tie keeps earlier") << QVector<shade_entry>{entry(flat(990)), entry(flat(1010))} << at1000 << 0;
    QTest::newRow("strictly nearer later") << QVector<shade_entry>{entry(flat(990)), entry(flat(1009))} << at1000 << 1;
    // Weight 800 at distance 250 counts 200 and beats a neutral shade at distance 210.
    QTest::newRow("weight 800 beats nearer neutral")
        << QVector<shade_entry>{entry({1210, 1000, 1000, 1000, 1000, 1000}),
                                entry({1250, 1000, 1000, 1000, 1000, 1000}, flat(0), 800)}
        << at1000 << 1;
    // Weight 1200 at distance 200 counts 240 and loses to 210.
    QTest::newRow("weight 1200 loses") << QVector<shade_entry>{entry({1210, 1000, 1000, 1000, 1000, 1000}),
                                                               entry({1200, 1000, 1000, 1000, 1000, 1000}, flat(0),
                                                                     1200)}
                                       << at1000 << 0;
    // The weighted distance truncates toward zero: 7 x 999 / 1000 = 6 beats 7.
    QTest::newRow("weighted distance truncates")
        << QVector<shade_entry>{entry({1007, 1000, 1000, 1000, 1000, 1000}),
                                entry({1007, 1000, 1000, 1000, 1000, 1000}, flat(0), 999)}
        << at1000 << 1;
    QTest::newRow("every band counts") << QVector<shade_entry>{entry({1000, 1000, 1000, 1000, 1000, 1100}),
                                                               entry({1010, 1010, 1010, 1010, 1010, 1010})}
                                       << at1000 << 1;
    QTest::newRow("no shade") << QVector<shade_entry>{} << at1000 << 0;
    QTest::newRow("one shade") << QVector<shade_entry>{entry(flat(5))} << at1000 << 0;
    QTest::newRow("identical shades") << QVector<shade_entry>{entry(flat(7)), entry(flat(7)), entry(flat(7))} << at1000
                                      << 0;
}

void TestShadeMatch::oldMatcher()
{
    QFETCH(QVector<shade_entry>, shades);
    QFETCH(Six, bands);
    QFETCH(int, expected);
    const shade_guide g = guideOf(shades, QStringLiteral("Old"), false);
    QCOMPARE(img->selectBestPoudre(g, quint16(bands[0]), quint16(bands[1]), quint16(bands[2]), quint16(bands[3]),
                                   quint16(bands[4]), quint16(bands[5])),
             expected);
}

void TestShadeMatch::newMatcher_data()
{
    QTest::addColumn<QVector<shade_entry>>("shades");
    QTest::addColumn<int>("expected");

    // Measured: plain 1000 in every band, normalised 1000 in every band. Distances are made
    // on band 1 alone: dN = |channel 1 - 1000|, dR = |raw 1 - 1000|.
    auto at = [](int dN, int dR, int weight = 1000) {
        return entry({1000 + dN, 1000, 1000, 1000, 1000, 1000}, {1000 + dR, 1000, 1000, 1000, 1000, 1000}, weight);
    };
    // dN 100, 200, 300 and dR 300, 100, 200: scores 100, 500, 1050.
    QTest::newRow("example") << QVector<shade_entry>{at(100, 300), at(200, 100), at(300, 200)} << 0;
    // dN 100, 100, 300 and dR 300, 100, 200: scores 100, 0, 1050: the raw tenth decides.
    QTest::newRow("raw part breaks equal dN") << QVector<shade_entry>{at(100, 300), at(100, 100), at(300, 200)} << 1;
    // Scores 100 and 100 (0 + 1000 x 0.1, 100 + 0): the first one.
    QTest::newRow("equal scores keep first") << QVector<shade_entry>{at(0, 1000), at(100, 0), at(1000, 500)} << 0;
    // Scores 9 (1 + 89 x 0.1 = 9.9, truncated) and 10: truncation makes the first win.
    QTest::newRow("score truncates") << QVector<shade_entry>{at(1, 89), at(10, 0), at(1000, 1000)} << 0;
    // Weights play no part here.
    QTest::newRow("weights ignored") << QVector<shade_entry>{at(0, 0, 100000), at(50, 50, 1)} << 0;
    // Same dN everywhere: the normalised term ranks nothing, the raw one decides.
    QTest::newRow("equal dN") << QVector<shade_entry>{at(40, 300), at(40, 100), at(40, 200)} << 1;
    // Same dR everywhere: the normalised term decides.
    QTest::newRow("equal dR") << QVector<shade_entry>{at(300, 7), at(100, 7), at(200, 7)} << 1;
    QTest::newRow("one shade") << QVector<shade_entry>{at(123, 456)} << 0;
    QTest::newRow("identical shades") << QVector<shade_entry>{at(5, 5), at(5, 5), at(5, 5)} << 0;
    QTest::newRow("no shade") << QVector<shade_entry>{} << 0;
}

void TestShadeMatch::newMatcher()
{
    QFETCH(QVector<shade_entry>, shades);
    QFETCH(int, expected);
    QCOMPARE(img->selectBestPoudreAvance1(guideOf(shades), QVector<int>(6, 1000), QVector<int>(6, 1000)), expected);
}

void TestShadeMatch::newMatcherVitaClassical_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("newFormat");
    QTest::addColumn<int>("shadeCount");
    QTest::addColumn<int>("expected");

    QTest::newRow("new format skips three") << QStringLiteral("Vita classical") << true << 5 << 4;
    QTest::newRow("old format starts at 0") << QStringLiteral("Vita classical") << false << 5 << 0;
    QTest::newRow("letter case differs") << QStringLiteral("vita classical") << true << 5 << 0;
    QTest::newRow("other name") << QStringLiteral("Vita classical 2") << true << 5 << 0;
    QTest::newRow("no candidate left") << QStringLiteral("Vita classical") << true << 3 << 0;
}

void TestShadeMatch::newMatcherVitaClassical()
{
    QFETCH(QString, name);
    QFETCH(bool, newFormat);
    QFETCH(int, shadeCount);
    QFETCH(int, expected);

    auto at = [](int dN, int dR) {
        return entry({1000 + dN, 1000, 1000, 1000, 1000, 1000}, {1000 + dR, 1000, 1000, 1000, 1000, 1000});
    };
    // Shade 0 is the exact match and shade 1 sets both maxima. Over the whole guide, shade 3
    // scores 100 + 100 and shade 4 scores 150 + 0; were the ranges taken over shades 3 and 4
    // alone, shade 3 would score 0 + 100 and shade 4 1000 + 0.
    QVector<shade_entry> shades{at(0, 0), at(1000, 1000), at(0, 0), at(100, 1000), at(150, 0)};
    shades.resize(shadeCount);
    QCOMPARE(
        img->selectBestPoudreAvance1(guideOf(shades, name, newFormat), QVector<int>(6, 1000), QVector<int>(6, 1000)),
        expected);
}

void TestShadeMatch::newMatcherVitaClassicalLoadedFromFile()
{
    // Five shades whose first one is the exact match of the measured values: loaded in the new
    // format the guide never returns shades 0 to 2; loaded in the old format it returns 0.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("vita.shade_TOVIK"));
    QVector<ShadeGuideWriter::Shade> shades;
    for (quint32 i = 0; i < 5; ++i)
        shades << ShadeGuideWriter::shade(QStringLiteral("S%1").arg(i), {1000 + 50 * i, 1000, 1000, 1000, 1000, 1000},
                                          70, 0, 15);
    QVERIFY(ShadeGuideWriter::writeGuideFile(path, QStringLiteral("Vita classical"), QStringLiteral("x"),
                                             QDate(2024, 1, 1), shades));

    shade_guide newGuide;
    QCOMPARE(newGuide.loadShadeGuide(path, true), 1);
    const QVector<int> raw(6, 1000);
    QVector<int> normalised;
    for (int k = 0; k < Bands; ++k)
        normalised << newGuide.shades.at(0).channels[k];
    QCOMPARE(img->selectBestPoudreAvance1(newGuide, raw, normalised), 3);

    shade_guide oldGuide;
    QCOMPARE(oldGuide.loadShadeGuide(path, false), 1);
    QCOMPARE(img->selectBestPoudreAvance1(oldGuide, raw, raw), 0);
}

void TestShadeMatch::newMatcherShortVectors()
{
    const shade_guide g = steppedGuide(3);
    QCOMPARE(img->selectBestPoudreAvance1(g, QVector<int>(5, 1000), QVector<int>(6, 1000)), 0);
    QCOMPARE(img->selectBestPoudreAvance1(g, QVector<int>(6, 2000), QVector<int>{}), 0);
    QCOMPARE(linesStartingWith(QStringLiteral("selectBestPoudreAvance1: six band values expected")), 2);
}

void TestShadeMatch::gumShift_data()
{
    QTest::addColumn<int>("coef");
    QTest::addColumn<Six>("gum");
    QTest::addColumn<Six>("expected");

    QTest::newRow("example") << 5000 << Six{100, 100, 100, 100, 100, 160} << Six{-1, -1, -1, -1, -1, 5};
    // Mean 115, deviations -15 x 4, 15, 45: shifts in proportion to the largest.
    QTest::newRow("proportional") << 9000 << Six{100, 100, 100, 100, 130, 160} << Six{-3, -3, -3, -3, 3, 9};
    // The mean truncates (1003 / 6 = 167), each quotient truncates toward zero.
    QTest::newRow("truncation") << 1000 << Six{0, 0, 0, 0, 1, 1002} << Six{0, 0, 0, 0, 0, 1};
    QTest::newRow("negative coefficient") << -5000 << Six{100, 100, 100, 100, 100, 160} << Six{1, 1, 1, 1, 1, -5};
    QTest::newRow("zeros") << 5000 << Six{0, 0, 0, 0, 0, 0} << flat(0);
    QTest::newRow("zero sum") << 5000 << Six{100, -100, 0, 0, 0, 0} << flat(0);
    // A flat gum spectrum has no deviation to divide by: neutral.
    QTest::newRow("six equal values") << 5000 << flat(777) << flat(0);
    // The product of a large coefficient and deviation does not fit 32 bits.
    QTest::newRow("large product") << INT_MAX << Six{0, 0, 0, 0, 0, 2000000000}
                                   << Six{-429496, -429496, -429496, -429496, -429496, 2147483};
}

void TestShadeMatch::gumShift()
{
    QFETCH(int, coef);
    QFETCH(Six, gum);
    QFETCH(Six, expected);
    Six out = flat(12345);
    img->traitement_decalage_courbe_gencive(coef, gum.data(), out.data());
    QCOMPARE(out, expected);

    out = flat(12345);
    img->traitement_decalage_courbe_gencive(coef, nullptr, out.data());
    QCOMPARE(out, flat(0));
}

void TestShadeMatch::oldMapGumCorrection_data()
{
    QTest::addColumn<QVector<int>>("reference");
    QTest::addColumn<int>("distance");
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("expected");

    // g1 + g2 = 3000: strength 126, so 1000 x 1000 / (1000 - 126) = 1144.
    const QVector<int> g3000{1500, 1500, 10, 10, 10, 10};
    QTest::newRow("distance 1") << g3000 << 1 << 1000 << 1144;
    QTest::newRow("distance 70") << g3000 << 70 << 1000 << 1144;
    QTest::newRow("distance 140") << g3000 << 140 << 1000 << 1144;
    QTest::newRow("distance 0") << g3000 << 0 << 1000 << 1000;
    QTest::newRow("distance 141") << g3000 << 141 << 1000 << 1000;
    QTest::newRow("distance 5000") << g3000 << 5000 << 1000 << 1000;
    QTest::newRow("negative distance") << g3000 << -3 << 1000 << 1000;
    // Only the first two gum values count.
    QTest::newRow("bands 3-6 ignored") << QVector<int>{1500, 1500, 90000, 90000, 90000, 90000} << 70 << 1000 << 1144;
    // Empty reference: strength -558, 1000 x 1000 / (1000 + 558) = 641.
    QTest::newRow("empty reference") << QVector<int>{} << 70 << 1000 << 641;
    // 65535 x 1000 / 874 = 74983 does not fit 16 bits: it stays at the top, not wrapped to 9447.
    QTest::newRow("bright sample saturates") << g3000 << 70 << 65535 << 65535;
}

void TestShadeMatch::oldMapGumCorrection()
{
    QFETCH(QVector<int>, reference);
    QFETCH(int, distance);
    QFETCH(int, band);
    QFETCH(int, expected);

    img->referenceGencive = reference;
    for (QVector<int> *t : {&img->tableGencive1, &img->tableGencive2, &img->tableGencive3, &img->tableGencive4,
                            &img->tableGencive5, &img->tableGencive6})
        *t = QVector<int>(141, 900);
    for (auto &column : img->carteDistanceGencive)
        std::fill(std::begin(column), std::end(column), distance);
    planes->fill([&](int, int) { return flat(band); });

    // One block of the whole picture (no smoothing): its mean is the corrected sample.
    QVector<shade_entry> shades;
    for (int v : {expected - 1, expected, expected + 1, band, 9447})
        shades << entry(flat(v));
    shades.first().channels[0] = expected - 1;
    img->getCarteTeinte(map->cells, 400, guideOf(shades, QStringLiteral("Old"), false), planes->list());
    QCOMPARE(int(map->cells[0][0]), 1);
    QCOMPARE(int(map->cells[399][399]), 1);
    QCOMPARE(linesStartingWith(QStringLiteral("getCarteTeinte:")), 0);
}

void TestShadeMatch::oldMapDenominatorNotPositive()
{
    // Strength 1000 makes the table entry 900 cancel the denominator; strength 1722 makes it
    // negative. Both leave the samples as measured, with one summary line for the call.
    for (const QVector<int> &reference : {QVector<int>{3417, 3417}, QVector<int>{5000, 5000}}) {
        g_messages.clear();
        img->referenceGencive = reference;
        img->tableGencive3 = QVector<int>(141, 900);
        for (auto &column : img->carteDistanceGencive)
            std::fill(std::begin(column), std::end(column), 10);
        planes->fill([](int, int) { return flat(1000); });
        img->getCarteTeinte(map->cells, 4, steppedGuide(3), planes->list());
        QCOMPARE(int(map->cells[200][200]), 1);
        QCOMPARE(linesStartingWith(QStringLiteral("getCarteTeinte: gum correction out of range")), 1);
        QVERIFY(g_messages.last().endsWith(QStringLiteral(" 160000")));
    }
}

void TestShadeMatch::oldMapOfBlocks(int m, int shadeCount, const std::function<int(int, int)> &shadeOfBlock)
{
    planes->fill([&](int x, int y) { return flat(shadeOfBlock(x / m, y / m) * 1000); });
    img->getCarteTeinte(map->cells, m, steppedGuide(shadeCount), planes->list());
}

void TestShadeMatch::blockGridSize4()
{
    // 100 x 100 blocks; single blocks of shade 1 vanish inside the frame (blocks 1 to 98) and
    // stay on it. Block (2, 70) is used to check the map's [x][y] order.
    oldMapOfBlocks(4, 2, [](int bx, int by) {
        return (bx == 0 && by == 50) || (bx == 99 && by == 30) || (bx == 40 && by == 0) || (bx == 1 && by == 50)
                       || (bx == 98 && by == 98) || (bx == 50 && by == 50) || (bx == 2 && by == 70)
                   ? 1
                   : 0;
    });
    auto shadeAt = [&](int bx, int by) {
        // Every pixel of the block carries the block's shade.
        const int s = map->cells[bx * 4][by * 4];
        for (int x = bx * 4; x < bx * 4 + 4; ++x)
            for (int y = by * 4; y < by * 4 + 4; ++y)
                if (map->cells[x][y] != s)
                    return -1;
        return s;
    };
    QCOMPARE(shadeAt(0, 50), 1);
    QCOMPARE(shadeAt(99, 30), 1);
    QCOMPARE(shadeAt(40, 0), 1);
    QCOMPARE(shadeAt(1, 50), 0);
    QCOMPARE(shadeAt(98, 98), 0);
    QCOMPARE(shadeAt(50, 50), 0);
    QCOMPARE(shadeAt(2, 70), 0);
    QCOMPARE(shadeAt(70, 2), 0);

    // Without smoothing in the way (frame row), a block's pixels follow [x][y].
    oldMapOfBlocks(4, 2, [](int bx, int by) { return bx == 20 && by == 0 ? 1 : 0; });
    QCOMPARE(int(map->cells[81][2]), 1);
    QCOMPARE(int(map->cells[2][81]), 0);
}

void TestShadeMatch::blockGridSize3()
{
    // 134 x 134 blocks: 0 to 132 of 3 x 3 pixels and 133 of the last pixel row or column alone.
    // Blocks 1 to 131 are smoothed; 132 (the frame) and 133 (partial) keep their shade.
    oldMapOfBlocks(3, 2, [](int bx, int by) {
        return (bx == 131 && by == 60) || (bx == 132 && by == 20) || (bx == 133 && by == 40) || (bx == 80 && by == 133)
                   ? 1
                   : 0;
    });
    for (int x = 393; x < 396; ++x)
        for (int y = 180; y < 183; ++y)
            QCOMPARE(int(map->cells[x][y]), 0);
    for (int x = 396; x < 399; ++x)
        for (int y = 60; y < 63; ++y)
            QCOMPARE(int(map->cells[x][y]), 1);
    // Block (133, 40) is pixel row 399 alone, y 120 to 122.
    for (int y = 120; y < 123; ++y) {
        QCOMPARE(int(map->cells[399][y]), 1);
        QCOMPARE(int(map->cells[398][y]), 0);
    }
    // Block (80, 133) is pixel column 399 alone, x 240 to 242.
    for (int x = 240; x < 243; ++x) {
        QCOMPARE(int(map->cells[x][399]), 1);
        QCOMPARE(int(map->cells[x][398]), 0);
    }

    // The partial block is matched on its own pixels: a value only in pixel row 399.
    planes->fill([](int x, int) { return flat(x == 399 ? 1000 : 0); });
    img->getCarteTeinte(map->cells, 3, steppedGuide(2), planes->list());
    for (int y = 0; y < Size; ++y) {
        QCOMPARE(int(map->cells[399][y]), 1);
        QCOMPARE(int(map->cells[398][y]), 0);
    }
}

void TestShadeMatch::blockGridSize200()
{
    // 2 x 2 blocks: nothing is smoothed, each quadrant keeps its own shade.
    oldMapOfBlocks(200, 4, [](int bx, int by) { return bx * 2 + by; });
    QCOMPARE(int(map->cells[0][0]), 0);
    QCOMPARE(int(map->cells[199][399]), 1);
    QCOMPARE(int(map->cells[200][0]), 2);
    QCOMPARE(int(map->cells[399][399]), 3);
    QCOMPARE(int(map->cells[199][200]), 1);
}

void TestShadeMatch::smoothingReadsPreviousPassOnly()
{
    // A band two blocks thick along x (blocks 10 to 39): each pass takes one block off each end,
    // so ten passes leave blocks 20 to 29. A pass that read its own results would wipe it out.
    oldMapOfBlocks(4, 2, [](int bx, int by) { return bx >= 10 && bx <= 39 && (by == 50 || by == 51) ? 1 : 0; });
    for (int bx = 0; bx < 100; ++bx) {
        const int expected = bx >= 20 && bx <= 29 ? 1 : 0;
        QCOMPARE(int(map->cells[bx * 4][50 * 4]), expected);
        QCOMPARE(int(map->cells[bx * 4 + 3][51 * 4 + 3]), expected);
    }
}

void TestShadeMatch::majorityTieTakesLowestIndex()
{
    // Around block (50, 50), holding 7: shade 2 four times (column 49 and the block below) and
    // shade 5 four times (column 51 and the block above). The vote is a tie; 2 wins, and the
    // rest of the picture is stable, so it stays 2.
    oldMapOfBlocks(4, 8, [](int bx, int by) {
        if (bx < 50)
            return 2;
        if (bx > 50)
            return 5;
        return by < 50 ? 2 : by > 50 ? 5 : 7;
    });
    QCOMPARE(int(map->cells[200][200]), 2);
    QCOMPARE(int(map->cells[203][203]), 2);
    QCOMPARE(int(map->cells[200][196]), 2);
    QCOMPARE(int(map->cells[200][204]), 5);

    // Three shades three times each (columns 49, 50, 51): the lowest index again.
    oldMapOfBlocks(4, 8, [](int bx, int) { return bx < 50 ? 2 : bx > 50 ? 5 : 7; });
    QCOMPARE(int(map->cells[200][200]), 2);
    QCOMPARE(int(map->cells[204][200]), 5);
}

void TestShadeMatch::degenerateGuides_data()
{
    QTest::addColumn<QVector<shade_entry>>("shades");
    QTest::addColumn<int>("blockSize");

    const QVector<shade_entry> one{entry(flat(1000), flat(1000))};
    const QVector<shade_entry> same{entry(flat(1000), flat(1000)), entry(flat(1000), flat(1000)),
                                    entry(flat(1000), flat(1000))};
    for (int m : {3, 4, 7}) {
        QTest::addRow("no shade, m=%d", m) << QVector<shade_entry>{} << m;
        QTest::addRow("one shade, m=%d", m) << one << m;
        QTest::addRow("identical shades, m=%d", m) << same << m;
    }
}

void TestShadeMatch::degenerateGuides()
{
    QFETCH(QVector<shade_entry>, shades);
    QFETCH(int, blockSize);
    planes->fill([](int x, int y) { return Six{x, y, x + y, 3 * x, 500, (x * y) % 4000}; });
    int gum[6] = {100, 100, 100, 100, 100, 160};
    CoefMap coef(5000);

    auto allZero = [&] {
        for (int x = 0; x < Size; ++x)
            for (int y = 0; y < Size; ++y)
                if (map->cells[x][y] != 0)
                    return false;
        return true;
    };
    img->getCarteTeinte(map->cells, blockSize, guideOf(shades, QStringLiteral("G"), false), planes->list());
    QVERIFY(allZero());
    std::memset(map->cells, 0xAB, sizeof map->cells);
    img->getCarteTeinteIntensity(map->cells, blockSize, guideOf(shades), planes->list(), gum, coef.data());
    QVERIFY(allZero());
}

void TestShadeMatch::blockSizeBelowOne()
{
    planes->fill([](int x, int y) { return flat(((x / 9 + y / 13) % 3) * 1000); });
    img->getCarteTeinte(map->cells, 1, steppedGuide(3), planes->list());
    auto reference = std::make_unique<ShadeMap>(*map);
    for (int m : {0, -4}) {
        std::memset(map->cells, 0xAB, sizeof map->cells);
        img->getCarteTeinte(map->cells, m, steppedGuide(3), planes->list());
        QVERIFY(std::memcmp(map->cells, reference->cells, sizeof map->cells) == 0);
    }
}

void TestShadeMatch::missingPlanes()
{
    QList<quint16 **> five = planes->list();
    five.removeLast();
    img->getCarteTeinte(map->cells, 4, steppedGuide(3), five);
    QCOMPARE(int(map->cells[10][10]), 0);
    QList<quint16 **> withNull = planes->list();
    withNull[3] = nullptr;
    std::memset(map->cells, 0xAB, sizeof map->cells);
    img->getCarteTeinteIntensity(map->cells, 4, steppedGuide(3), withNull, nullptr, nullptr);
    QCOMPARE(int(map->cells[399][0]), 0);
    QCOMPARE(linesStartingWith(QStringLiteral("getCarteTeinte")), 2);
}

void TestShadeMatch::newMapSingleBlock_data()
{
    QTest::addColumn<Six>("bands");
    QTest::addColumn<Six>("gum");
    QTest::addColumn<int>("coef");
    QTest::addColumn<QVector<shade_entry>>("shades");
    QTest::addColumn<int>("expected");

    // Bands 1..6 normalise to 285, 571, 857, 1142, 1428, 1714 (truncated); the rounded
    // neighbour is one off in every band. Raw channels equal, so only the normalised part ranks.
    QTest::newRow("normalised to 6000") << Six{100, 200, 300, 400, 500, 600} << flat(0) << 0
                                        << QVector<shade_entry>{entry(flat(1000)),
                                                                entry({286, 572, 858, 1143, 1429, 1715}),
                                                                entry({285, 571, 857, 1142, 1428, 1714})}
                                        << 2;
    // Plain 1000 everywhere normalises to 1000; gum shift (-1 x 5, 5) gives 1001 x 5, 995.
    QTest::newRow("gum shift subtracted")
        << flat(1000) << Six{100, 100, 100, 100, 100, 160} << 5000
        << QVector<shade_entry>{entry(flat(1000)), entry({1001, 1001, 1001, 1001, 1001, 995}),
                                entry({999, 999, 999, 999, 999, 1005})}
        << 1;
    QTest::newRow("flat gum, no shift") << flat(1000) << flat(300) << 5000
                                        << QVector<shade_entry>{entry({1001, 1001, 1001, 1001, 1001, 995}),
                                                                entry(flat(1000))}
                                        << 1;
    // Normalised values equal for both; the plain means (1000) pick the raw match.
    QTest::newRow("plain means") << flat(1000) << flat(0) << 0
                                 << QVector<shade_entry>{entry(flat(1000), flat(2000)), entry(flat(1000), flat(1000))}
                                 << 1;
    // All bands 0: divisor 1, the pixel adds minus its shifts: corrected (1 x 5, -5).
    QTest::newRow("background adds minus shift")
        << flat(0) << Six{100, 100, 100, 100, 100, 160} << 5000
        << QVector<shade_entry>{entry(flat(0)), entry({1, 1, 1, 1, 1, -5})} << 1;
}

void TestShadeMatch::newMapSingleBlock()
{
    QFETCH(Six, bands);
    QFETCH(Six, gum);
    QFETCH(int, coef);
    QFETCH(QVector<shade_entry>, shades);
    QFETCH(int, expected);

    planes->fill([&](int, int) { return bands; });
    CoefMap coefMap(coef);
    img->getCarteTeinteIntensity(map->cells, 400, guideOf(shades), planes->list(), gum.data(), coefMap.data());
    QCOMPARE(int(map->cells[0][0]), expected);
    QCOMPARE(int(map->cells[399][123]), expected);

    // A 2 x 2 block grid of the uniform picture agrees with the single block.
    std::memset(map->cells, 0xAB, sizeof map->cells);
    img->getCarteTeinteIntensity(map->cells, 200, guideOf(shades), planes->list(), gum.data(), coefMap.data());
    QCOMPARE(int(map->cells[300][100]), expected);
}

void TestShadeMatch::newMapZeroPixelsOneSummaryLine()
{
    // A tooth of 100 x 50 pixels on a background of zeros: one summary line for the call.
    planes->fill([](int x, int y) { return x >= 100 && x < 200 && y >= 100 && y < 150 ? flat(1000) : flat(0); });
    CoefMap coef(0);
    int gum[6] = {0, 0, 0, 0, 0, 0};
    img->getCarteTeinteIntensity(map->cells, 4, steppedGuide(2), planes->list(), gum, coef.data());
    QCOMPARE(linesStartingWith(QStringLiteral("Divisor is zero")), 1);
    QCOMPARE(g_messages.filter(QStringLiteral("Divisor is zero")).first(),
             QStringLiteral("Divisor is zero at 155000 pixels"));
    QCOMPARE(int(map->cells[150][120]), 1);
    QCOMPARE(int(map->cells[20][20]), 0);

    g_messages.clear();
    planes->fill([](int, int) { return flat(1000); });
    img->getCarteTeinteIntensity(map->cells, 4, steppedGuide(2), planes->list(), gum, coef.data());
    QCOMPARE(linesStartingWith(QStringLiteral("Divisor is zero")), 0);
}

void TestShadeMatch::newMapVitaClassical()
{
    // Shade 0 matches exactly, yet the new-format map never holds shades 0 to 2 of this guide.
    QVector<shade_entry> shades;
    for (int i = 0; i < 5; ++i)
        shades << entry(flat(1000 + 40 * i), flat(1000 + 40 * i));
    planes->fill([](int, int) { return flat(1000); });
    CoefMap coef(0);
    img->getCarteTeinteIntensity(map->cells, 4, guideOf(shades, QStringLiteral("Vita classical"), true), planes->list(),
                                 nullptr, coef.data());
    QCOMPARE(int(map->cells[0][0]), 3);
    QCOMPARE(int(map->cells[200][200]), 3);
    img->getCarteTeinteIntensity(map->cells, 4, guideOf(shades, QStringLiteral("Other"), true), planes->list(), nullptr,
                                 coef.data());
    QCOMPARE(int(map->cells[200][200]), 0);
}

QTEST_GUILESS_MAIN(TestShadeMatch)
#include "tst_shadematch.moc"
