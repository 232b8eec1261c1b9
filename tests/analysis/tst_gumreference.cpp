#include <QtTest>

#include "colortools.h"
#include "image.h"
#include "maskfixtures.h"

#include <cmath>
#include <memory>

using maskfixtures::Plane;
using maskfixtures::Planes;
using maskfixtures::Size;
using Spectrum = std::array<quint16, 6>;

Q_DECLARE_METATYPE(Spectrum)
Q_DECLARE_METATYPE(std::vector<snakePixel>)

namespace {

// A gum spectrum whose band 5 stands out against the tooth: every gum pixel may seed the map.
constexpr Spectrum Gum = {10, 20, 30, 40, 200, 60};
constexpr Spectrum Tooth = {100, 200, 300, 400, 500, 600};
constexpr Spectrum Flat = {1000, 1000, 1000, 1000, 1000, 1000};

// One measurement to decode: the planes the record holds, the caller's planes the call writes,
// the masks and the contour.
struct Measurement
{
    Measurement() : img(std::make_unique<image>()), contour(maskfixtures::contourOf({})) {}

    // Gum (0) on data rows 0 .. rows - 1, with the gum spectrum; the tooth mask everywhere.
    void gumRows(int rows)
    {
        for (int x = 0; x < rows; ++x)
            for (int y = 0; y < Size; ++y) {
                gencive.at(x, y) = 0;
                record.set(x, y, Gum);
            }
    }
    void setContour(const std::vector<snakePixel> &px) { contour = maskfixtures::contourOf(px); }
    void run(bool normalise = false)
    {
        QByteArray blob = maskfixtures::encodePlanes(record);
        QList<quint16 **> l = decoded.list();
        img->convertByteArraytoTabs(&blob, l, dent.data(), gencive.data(), &contour, normalise);
    }
    int map(int x, int y) const { return img->carteDistanceGencive[x][y]; }
    bool mapIsZero() const
    {
        for (int x = 0; x < Size; ++x)
            for (int y = 0; y < Size; ++y)
                if (map(x, y) != 0)
                    return false;
        return true;
    }

    std::unique_ptr<image> img;
    Planes record;
    Planes decoded;
    Plane<quint8> dent{255};
    Plane<quint8> gencive{255};
    resultSnake contour;
};

QVector<int> normalised(Spectrum s)
{
    ColorTools::spectrumNormalisation(s[0], s[1], s[2], s[3], s[4], s[5]);
    return QVector<int>(s.begin(), s.end());
}

std::vector<snakePixel> row(int x, int y0, int y1)
{
    std::vector<snakePixel> px;
    for (int y = y0; y <= y1; ++y)
        px.push_back({quint16(x), quint16(y)});
    return px;
}

} // namespace

class TestGumReference : public QObject
{
    Q_OBJECT
private slots:
    void planesDecodeFromTheRecordLayout();
    void shortRecordDecodesToZeros();
    void normalisation();

    void gumThreshold_data();
    void gumThreshold();
    void largeSamplesDoNotOverflow();
    void noContourStillGivesTheGumVector();

    void chamferDistancesFromOneSeed();
    void pruning_data();
    void pruning();
    void seeds_data();
    void seeds();

    void syntheticToothEndToEnd();
};

void TestGumReference::planesDecodeFromTheRecordLayout()
{
    Measurement m;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            for (int k = 0; k < 6; ++k)
                m.record.band[std::size_t(k)].at(x, y) = quint16(x * 151 + y * 13 + k * 9973);
    // Built by hand rather than through the fixture: band 6 of pixel (3, 5) at byte
    // (3 x 400 + 5) x 12 + 10.
    QByteArray blob = maskfixtures::encodePlanes(m.record);
    QCOMPARE(uchar(blob.at((3 * 400 + 5) * 12 + 10)), uchar(quint16(3 * 151 + 5 * 13 + 5 * 9973) & 0xFF));
    m.run();
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            if (m.decoded.get(x, y) != m.record.get(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
}

void TestGumReference::shortRecordDecodesToZeros()
{
    Measurement m;
    m.record.fill(Flat);
    QByteArray blob = maskfixtures::encodePlanes(m.record);
    // Pixel 83,333 = (208, 133) starts at byte 999,996: band 1 whole, band 2 half inside reads 0.
    blob.truncate(999999);
    m.decoded.fill({7, 7, 7, 7, 7, 7});
    QList<quint16 **> l = m.decoded.list();
    m.img->convertByteArraytoTabs(&blob, l, m.dent.data(), m.gencive.data(), &m.contour);
    QCOMPARE(m.decoded.get(208, 132), Flat);
    QCOMPARE(m.decoded.get(208, 133), (Spectrum{1000, 0, 0, 0, 0, 0}));
    QCOMPARE(m.decoded.get(399, 399), (Spectrum{0, 0, 0, 0, 0, 0}));
}

void TestGumReference::normalisation()
{
    Measurement m;
    m.record.fill({1, 1, 1, 1, 1, 1});
    m.record.set(10, 10, {0, 0, 0, 0, 0, 0});
    m.record.set(10, 11, {600, 1200, 0, 0, 0, 0});
    m.run(true);
    QCOMPARE(m.decoded.get(0, 0), (Spectrum{1000, 1000, 1000, 1000, 1000, 1000}));
    QCOMPARE(m.decoded.get(10, 10), (Spectrum{0, 0, 0, 0, 0, 0}));
    QCOMPARE(m.decoded.get(10, 11), (Spectrum{2000, 4000, 0, 0, 0, 0}));

    // Without the flag, and by the overload without it, the samples stay as stored.
    m.run(false);
    QCOMPARE(m.decoded.get(0, 0), (Spectrum{1, 1, 1, 1, 1, 1}));
    m.decoded.fill(Flat);
    QByteArray blob = maskfixtures::encodePlanes(m.record);
    QList<quint16 **> l = m.decoded.list();
    m.img->convertByteArraytoTabs(&blob, l, m.dent.data(), m.gencive.data(), &m.contour);
    QCOMPARE(m.decoded.get(10, 11), (Spectrum{600, 1200, 0, 0, 0, 0}));

    // The gum vector is taken from the normalised samples.
    Measurement g;
    g.record.fill(Tooth);
    g.gumRows(20);
    g.run(true);
    QCOMPARE(g.img->referenceGencive, normalised(Gum));
}

void TestGumReference::gumThreshold_data()
{
    QTest::addColumn<int>("gumPixels");
    QTest::addColumn<bool>("enough");
    QTest::newRow("4999") << 4999 << false;
    QTest::newRow("5000") << 5000 << true;
}

void TestGumReference::gumThreshold()
{
    QFETCH(int, gumPixels);
    QFETCH(bool, enough);
    Measurement m;
    m.record.fill(Tooth);
    for (int i = 0; i < gumPixels; ++i) {
        const int x = i / Size, y = i % Size;
        m.gencive.at(x, y) = 0;
        // Odd pixels one higher: the means truncate.
        const quint16 d = quint16(i % 2);
        m.record.set(x, y,
                     {quint16(Gum[0] + d), quint16(Gum[1] + d), quint16(Gum[2] + d), quint16(Gum[3] + d),
                      quint16(Gum[4] + d), quint16(Gum[5] + d)});
    }
    m.setContour({{5, 200}});
    m.img->referenceGencive = {1, 2, 3};
    m.run();
    if (enough) {
        QCOMPARE(m.img->referenceGencive, QVector<int>({10, 20, 30, 40, 200, 60}));
        QCOMPARE(m.map(5, 230), 30);
    } else {
        QVERIFY(m.img->referenceGencive.isEmpty());
        QVERIFY(m.mapIsZero());
    }
}

void TestGumReference::largeSamplesDoNotOverflow()
{
    // 160,000 gum samples of about 60,000 sum far beyond 32 bits.
    Measurement m;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const quint16 v = quint16(60000 + (x + y) % 2 * 2);
            m.record.set(x, y, {v, v, v, v, v, v});
            m.gencive.at(x, y) = 0;
        }
    // Band 5 of 1 under a large six-band mean: a seed ratio far beyond 32 bits, not a seed.
    m.record.set(200, 200, {65535, 65535, 65535, 65535, 1, 65535});
    m.setContour({{200, 200}});
    m.run();
    QCOMPARE(m.img->referenceGencive.size(), 6);
    QCOMPARE(m.img->referenceGencive.at(0), 60001);
    QCOMPARE(m.img->referenceGencive.at(4), 60000);
    QVERIFY(m.mapIsZero());
}

void TestGumReference::noContourStillGivesTheGumVector()
{
    Measurement m;
    m.record.fill(Tooth);
    m.gumRows(20);
    m.run();
    QCOMPARE(m.img->referenceGencive, QVector<int>(Gum.begin(), Gum.end()));
    QVERIFY(m.mapIsZero());

    // A second measurement replaces both results.
    Measurement n;
    n.img = std::move(m.img);
    n.record.fill(Tooth);
    n.gumRows(13);
    n.setContour({{5, 50}});
    n.run();
    QCOMPARE(n.map(5, 60), 10);
    n.gencive.fill(255);
    n.run();
    QVERIFY(n.img->referenceGencive.isEmpty());
    QVERIFY(n.mapIsZero());
}

void TestGumReference::chamferDistancesFromOneSeed()
{
    Measurement m;
    m.record.fill(Tooth);
    m.gumRows(20);
    m.setContour({{10, 50}});
    m.run();
    QCOMPARE(m.map(10, 50), 0);
    QCOMPARE(m.map(10, 51), 1);
    QCOMPARE(m.map(11, 51), 1);   // 4 / 3
    QCOMPARE(m.map(10, 80), 30);  // along the data row
    QCOMPARE(m.map(10, 20), 30);  // and back along it
    QCOMPARE(m.map(20, 60), 13);  // 10 corner steps: 40 / 3
    QCOMPARE(m.map(40, 50), 30);  // along the data column
    QCOMPARE(m.map(3, 50), 7);    // towards row 0
    QCOMPARE(m.map(10, 350), 44); // 300 keeps its low eight bits

    // Outside the tooth mask the map is 0.
    m.dent.at(10, 80) = 0;
    m.run();
    QCOMPARE(m.map(10, 80), 0);
    QCOMPARE(m.map(10, 81), 31);
}

void TestGumReference::pruning_data()
{
    using Checks = QVector<QVector<int>>; // {x, y, expected map value}
    QTest::addColumn<std::vector<snakePixel>>("contour");
    QTest::addColumn<Checks>("checks");

    // Passes 1 to 7 take both ends; the last seed stays.
    QTest::newRow("straight run of 15") << row(10, 43, 57)
                                        << Checks{{10, 50, 0}, {10, 51, 1}, {10, 57, 7}, {10, 43, 7}};
    // The run traced there and back: a neighbour position counts once however many seeds hold it.
    std::vector<snakePixel> back = row(10, 43, 57);
    for (int y = 56; y >= 44; --y)
        back.push_back({10, quint16(y)});
    QTest::newRow("run traced back") << back << Checks{{10, 50, 0}, {10, 57, 7}, {10, 43, 7}};

    std::vector<snakePixel> ring = maskfixtures::rectangleOutline(9, 49, 11, 51);
    Checks ringChecks;
    for (const snakePixel &p : ring)
        ringChecks.append({p.x, p.y, 0});
    ringChecks.append({10, 50, 1});
    ringChecks.append({10, 54, 3});
    QTest::newRow("closed ring stays whole") << ring << ringChecks;

    std::vector<snakePixel> tailed = ring;
    for (int y = 52; y <= 55; ++y)
        tailed.push_back({10, quint16(y)});
    QTest::newRow("ring with a tail") << tailed << Checks{{10, 51, 0}, {10, 52, 0}, {10, 53, 1}, {10, 55, 3}};

    QTest::newRow("isolated seeds stay when none would")
        << std::vector<snakePixel>{{10, 50}, {10, 150}} << Checks{{10, 50, 0}, {10, 150, 0}, {10, 100, 50}};
    QTest::newRow("an isolated seed beside a chain goes") << [] {
        std::vector<snakePixel> px = row(10, 100, 110);
        px.push_back({10, 50});
        return px;
    }() << Checks{{10, 50, 55}, {10, 105, 0}, {10, 100, 5}};
}

void TestGumReference::pruning()
{
    using Checks = QVector<QVector<int>>;
    QFETCH(std::vector<snakePixel>, contour);
    QFETCH(Checks, checks);
    Measurement m;
    m.record.fill(Tooth);
    m.gumRows(20);
    m.setContour(contour);
    m.run();
    for (const QVector<int> &c : checks)
        QVERIFY2(m.map(c[0], c[1]) == c[2],
                 qPrintable(
                     QStringLiteral("(%1, %2): %3, expected %4").arg(c[0]).arg(c[1]).arg(m.map(c[0], c[1])).arg(c[2])));
}

void TestGumReference::seeds_data()
{
    QTest::addColumn<int>("layout"); // 0: gum rows 0-19 outside the tooth; 1: gum block
    QTest::addColumn<Spectrum>("toothSpectrum");
    QTest::addColumn<Spectrum>("pixelSpectrum");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("seed");

    // Tooth ratio exactly 1000: r = six-band mean x 1000 / band 5.
    QTest::newRow("r = 899") << 0 << Flat << Spectrum{879, 879, 879, 879, 1000, 879} << 19 << 50 << true;
    QTest::newRow("r = 900") << 0 << Flat << Spectrum{880, 880, 880, 880, 1000, 880} << 19 << 50 << false;
    QTest::newRow("neutral pixel") << 0 << Flat << Flat << 19 << 50 << false;
    // A tooth without bands 5 and 6 gives no ratio: any contour pixel in the gum seeds.
    QTest::newRow("no tooth ratio") << 0 << Spectrum{500, 500, 500, 500, 0, 0} << Flat << 19 << 50 << true;
    QTest::newRow("far from the gum") << 0 << Flat << Gum << 100 << 50 << false;
    // Gum block on rows 100-199, columns 0-99: its right edge, inside the band, grows the
    // dilated gum over rows 80-218 and columns 79-118.
    QTest::newRow("in the dilated gum") << 1 << Flat << Gum << 90 << 110 << true;
    QTest::newRow("at its corner") << 1 << Flat << Gum << 80 << 118 << true;
    QTest::newRow("just past its side") << 1 << Flat << Gum << 90 << 119 << false;
    QTest::newRow("just past its end") << 1 << Flat << Gum << 79 << 100 << false;
}

void TestGumReference::seeds()
{
    QFETCH(int, layout);
    QFETCH(Spectrum, toothSpectrum);
    QFETCH(Spectrum, pixelSpectrum);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, seed);
    Measurement m;
    m.record.fill(toothSpectrum);
    if (layout == 0) {
        m.gumRows(20);
        for (int gx = 0; gx < 20; ++gx)
            for (int gy = 0; gy < Size; ++gy)
                m.dent.at(gx, gy) = 0;
    } else {
        for (int gx = 100; gx < 200; ++gx)
            for (int gy = 0; gy < 100; ++gy) {
                m.gencive.at(gx, gy) = 0;
                m.dent.at(gx, gy) = 0;
            }
    }
    m.record.set(x, y, pixelSpectrum);
    m.dent.at(x, y) = 0; // keeps the tooth ratio at its round value
    m.setContour({{quint16(x), quint16(y)}});
    m.run();
    QCOMPARE(m.map(x + 3, y), seed ? 3 : 0);
    QCOMPARE(m.mapIsZero(), !seed);
}

namespace {

// Rows below this curve are gum; it dips towards the middle of the tooth like a gum line.
double gumLine(int y)
{
    const double u = (y - 200) / 130.0;
    return 262 + 45 * u * u;
}

bool inCrown(int x, int y)
{
    const double u = (x - 200) / 90.0, v = (y - 200) / 120.0;
    return u * u + v * v <= 1.0;
}

} // namespace

void TestGumReference::syntheticToothEndToEnd()
{
    // A camera picture of a tooth whose cervical end disappears under a pink gum, on a dark
    // background; the spectral planes carry a gum spectrum up to four pixels past the gum line,
    // as the camera's optics spread it.
    QImage photo(Size, Size, QImage::Format_RGB32);
    Planes record;
    const Spectrum toothSpectrum = {400, 420, 450, 470, 480, 500};
    const Spectrum gumSpectrum = {150, 160, 200, 250, 600, 550};
    const Spectrum background = {40, 40, 40, 40, 40, 40};
    Plane<quint8> visibleTooth;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const bool gum = x >= gumLine(y) && std::abs(y - 200) < 170;
            const bool crown = inCrown(x, y) && !gum;
            photo.setPixel(x, y, gum ? qRgb(200, 80, 90) : crown ? qRgb(230, 220, 200) : qRgb(20, 20, 20));
            const bool gumLike = std::abs(y - 200) < 170 && x >= gumLine(y) - 4;
            record.set(x, y, gumLike ? gumSpectrum : crown ? toothSpectrum : background);
            visibleTooth.at(x, y) = crown ? 255 : 0;
        }

    image img;
    // Decoding as the case window runs it, from the blur on.
    QImage work = photo;
    img.fastblur(&work, 3);
    std::vector<int> labCells(std::size_t(Size) * Size * 3);
    std::vector<int *> labPixels(std::size_t(Size) * Size);
    std::vector<int **> labRows(Size);
    for (int x = 0; x < Size; ++x) {
        for (int y = 0; y < Size; ++y) {
            int *p = labCells.data() + (std::size_t(x) * Size + y) * 3;
            const QRgb c = work.pixel(x, y);
            img.RGB2LAB(uint(qRed(c)), uint(qGreen(c)), uint(qBlue(c)), &p[0], &p[1], &p[2]);
            for (int i = 0; i < 3; ++i)
                p[i] = p[i] * 10 / 1163;
            labPixels[std::size_t(x) * Size + y] = p;
        }
        labRows[std::size_t(x)] = labPixels.data() + std::size_t(x) * Size;
    }
    Plane<quint8> detourage(255), gencive(255), dent;
    img.deleteGenciveAndDarkFromPicture(labRows.data(), detourage.data(), gencive.data());
    resultSnake contour = *img.detectBorderFromPicture(detourage.data());
    QVERIFY2(contour.nbPixels >= 101, qPrintable(QString::number(contour.nbPixels)));
    img.getSnakeMask(dent.data(), &contour);
    QByteArray blob = maskfixtures::encodePlanes(record);
    Planes planes;
    QList<quint16 **> l = planes.list();
    img.convertByteArraytoTabs(&blob, l, dent.data(), gencive.data(), &contour, true);

    // The tooth mask is the visible crown.
    int both = 0, either = 0;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            both += visibleTooth.at(x, y) && dent.at(x, y);
            either += visibleTooth.at(x, y) || dent.at(x, y);
        }
    QVERIFY2(both * 100 >= either * 90, qPrintable(QStringLiteral("%1 / %2").arg(both).arg(either)));

    // The gum reference is the gum's spectrum.
    QCOMPARE(img.referenceGencive, normalised(gumSpectrum));

    // Distances grow from the gum line to the incisal end, along the tooth's axis, and stay 0
    // outside the tooth.
    int previous = -1;
    for (int x = 250; x >= 130; x -= 20) {
        const int d = img.carteDistanceGencive[x][200];
        QVERIFY2(d > previous, qPrintable(QStringLiteral("row %1: %2 after %3").arg(x).arg(d).arg(previous)));
        previous = d;
    }
    QVERIFY(img.carteDistanceGencive[130][200] >= 100);
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            if (!dent.at(x, y))
                QCOMPARE(img.carteDistanceGencive[x][y], 0);
}

QTEST_GUILESS_MAIN(TestGumReference)
#include "tst_gumreference.moc"
