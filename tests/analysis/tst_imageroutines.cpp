#include <QtTest>

#include "image.h"
#include "planefixtures.h"

#include <cmath>
#include <vector>

namespace {

using Analysis::Size;

// A 400 x 400 plane or mask with row pointers, as the analysis hands them around.
template <typename T>
using Plane = RowPlane<T>;

// Floating-point CIE L*a*b* of an sRGB colour for the same white point.
void referenceLab(int R, int G, int B, double &L, double &a, double &b)
{
    auto lin = [](int c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double r = lin(R), g = lin(G), bl = lin(B);
    const double X = (0.4124 * r + 0.3576 * g + 0.1805 * bl) * 100.0 / 94.811;
    const double Y = (0.2126 * r + 0.7152 * g + 0.0722 * bl);
    const double Z = (0.0193 * r + 0.1192 * g + 0.9505 * bl) * 100.0 / 107.304;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    L = 116.0 * f(Y) - 16.0;
    a = 500.0 * (f(X) - f(Y));
    b = 200.0 * (f(Y) - f(Z));
}

} // namespace

class TestImageRoutines : public QObject
{
    Q_OBJECT
private slots:
    void rgb2labKnownAnswers_data();
    void rgb2labKnownAnswers();
    void rgb2labAgainstFloatingPoint();
    void power2v4AgainstStdPow();
    void cubeRootAgainstStdCbrt();
    void invokable();

    void fastBlurSmoothsInnerSamplesOnly();

    void gumVectorThreshold_data();
    void gumVectorThreshold();

    void gumShift_data();
    void gumShift();

    void coefMapUniformTooth();
    void coefMapRedToBlueRatio();
    void coefMapZeroCases();
    void coefMapZeroBluePixel();

private:
    image img;
};

void TestImageRoutines::rgb2labKnownAnswers_data()
{
    QTest::addColumn<uint>("R");
    QTest::addColumn<uint>("G");
    QTest::addColumn<uint>("B");
    QTest::addColumn<int>("rawL");
    QTest::addColumn<int>("rawA");
    QTest::addColumn<int>("rawB");
    QTest::addColumn<int>("tenthL");
    QTest::addColumn<int>("tenthA");
    QTest::addColumn<int>("tenthB");
    // rawX of INT_MIN: only the tenths are known.
    QTest::newRow("white") << 255u << 255u << 255u << 116300 << 500 << -1200 << 1000 << 4 << -10;
    QTest::newRow("black") << 0u << 0u << 0u << -48 << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("mid grey") << 128u << 128u << 128u << INT_MIN << INT_MIN << INT_MIN << 531 << 0 << -5;
    QTest::newRow("red") << 255u << 0u << 0u << INT_MIN << INT_MIN << INT_MIN << 532 << 803 << 670;
}

void TestImageRoutines::rgb2labKnownAnswers()
{
    QFETCH(uint, R);
    QFETCH(uint, G);
    QFETCH(uint, B);
    QFETCH(int, rawL);
    QFETCH(int, rawA);
    QFETCH(int, rawB);
    QFETCH(int, tenthL);
    QFETCH(int, tenthA);
    QFETCH(int, tenthB);

    int L = 0, a = 0, b = 0;
    img.RGB2LAB(R, G, B, &L, &a, &b);
    if (rawL != INT_MIN) {
        QCOMPARE(L, rawL);
        QCOMPARE(a, rawA);
        QCOMPARE(b, rawB);
    }
    // The callers' scaling to tenths of L*, a*, b*.
    QCOMPARE(L * 10 / 1163, tenthL);
    QCOMPARE(a * 10 / 1163, tenthA);
    QCOMPARE(b * 10 / 1163, tenthB);
}

void TestImageRoutines::rgb2labAgainstFloatingPoint()
{
    // Every fifth level of each channel, 0 and 255 included. The bounds are those of the whole
    // 8-bit cube (largest errors 0.62, 1.27 and 0.98), in L*a*b* units.
    double worstL = 0, worstA = 0, worstB = 0;
    for (int R = 0; R <= 255; R += 5) {
        for (int G = 0; G <= 255; G += 5) {
            for (int B = 0; B <= 255; B += 5) {
                int L = 0, a = 0, b = 0;
                img.RGB2LAB(uint(R), uint(G), uint(B), &L, &a, &b);
                double rl = 0, ra = 0, rb = 0;
                referenceLab(R, G, B, rl, ra, rb);
                worstL = std::max(worstL, std::abs(L / 1163.0 - rl));
                worstA = std::max(worstA, std::abs(a / 1163.0 - ra));
                worstB = std::max(worstB, std::abs(b / 1163.0 - rb));
            }
        }
    }
    QVERIFY2(worstL <= 0.7, qPrintable(QString::number(worstL)));
    QVERIFY2(worstA <= 1.3, qPrintable(QString::number(worstA)));
    QVERIFY2(worstB <= 1.0, qPrintable(QString::number(worstB)));
}

void TestImageRoutines::power2v4AgainstStdPow()
{
    // Newton from 45 on 1000^3 goes 45, 84, 71, 64, 63.
    QCOMPARE(img.calcul_puissance_2v4(1000), 15750000u);

    // Over the companded fractions RGB2LAB feeds it (channel values 11 to 255).
    double worst = 0, worstFromMidGrey = 0;
    int worstChannel = 0;
    for (uint c = 11; c <= 255; ++c) {
        const uint t = ((c * 10000000u + 140250000u) / 2u) / 1345125u;
        const double exact = std::pow(t / 1000.0, 2.4) * 15773925.0;
        const double error = std::abs(img.calcul_puissance_2v4(t) - exact) / exact;
        if (error > worst) {
            worst = error;
            worstChannel = int(c);
        }
        if (c >= 128)
            worstFromMidGrey = std::max(worstFromMidGrey, error);
    }
    QVERIFY2(worst <= 0.035, qPrintable(QString::number(worst)));
    QVERIFY2(worstChannel >= 15 && worstChannel <= 21, qPrintable(QString::number(worstChannel)));
    QVERIFY2(worstFromMidGrey <= 0.021, qPrintable(QString::number(worstFromMidGrey)));
}

void TestImageRoutines::cubeRootAgainstStdCbrt()
{
    // The range RGB2LAB takes roots over; a prime stride covers it without aliasing.
    double worst = 0;
    for (quint64 v = 13948201; v <= 1600000000; v += 9973) {
        const double exact = std::cbrt(double(v));
        worst = std::max(worst, std::abs(img.calcul_racine_cubique(uint(v)) - exact) / exact);
    }
    QVERIFY2(worst <= 0.0041, qPrintable(QString::number(worst)));
    QCOMPARE(img.calcul_racine_cubique(1000000000u), 1000u);
    // Far outside that range the steps stay defined and end.
    QVERIFY(img.calcul_racine_cubique(0) <= 1u);
    QVERIFY(img.calcul_racine_cubique(0xFFFFFFFFu) >= 1624u);
    QVERIFY(img.calcul_puissance_2v4(0) == 0u);
}

void TestImageRoutines::invokable()
{
    uint result = 0;
    QVERIFY(QMetaObject::invokeMethod(&img, "calcul_racine_cubique", Qt::DirectConnection, Q_RETURN_ARG(uint, result),
                                      Q_ARG(uint, 27000u)));
    QCOMPARE(result, 30u);
    QVERIFY(QMetaObject::invokeMethod(&img, "calcul_puissance_2v4", Qt::DirectConnection, Q_RETURN_ARG(uint, result),
                                      Q_ARG(uint, 1000u)));
    QCOMPARE(result, 15750000u);
    QVERIFY(img.metaObject()->indexOfMethod("RGB2LAB(uint,uint,uint,int*,int*,int*)") >= 0);
}

void TestImageRoutines::fastBlurSmoothsInnerSamplesOnly()
{
    Plane<quint16> p(1000);
    p.at(200, 200) = 1500; // impulse inside
    p.at(0, 150) = 60000;  // on the border lines
    p.at(399, 20) = 7;
    p.at(42, 0) = 9;
    p.at(300, 399) = 11;
    p.at(1, 150) = 2000; // inner sample next to the border

    image::fastBlur16bit(p.data());

    QCOMPARE(int(p.at(0, 150)), 60000);
    QCOMPARE(int(p.at(399, 20)), 7);
    QCOMPARE(int(p.at(42, 0)), 9);
    QCOMPARE(int(p.at(300, 399)), 11);
    QCOMPARE(int(p.at(0, 151)), 1000);
    // Surrounded by equal values: unchanged.
    QCOMPARE(int(p.at(100, 100)), 1000);
    // (1000 * 4 + 1500) / 5 at the impulse; its neighbours see it once, from the values before
    // smoothing (an in-place pass would feed the smoothed value on to the next sample).
    QCOMPARE(int(p.at(200, 200)), 1100);
    QCOMPARE(int(p.at(201, 200)), 1100);
    QCOMPARE(int(p.at(200, 201)), 1100);
    QCOMPARE(int(p.at(202, 200)), 1000);
    QCOMPARE(int(p.at(201, 201)), 1000);
    // The border value enters its inner neighbour's mean: (60000 + 2000 + 1000 * 3) / 5.
    QCOMPARE(int(p.at(1, 150)), 13000);
    // Truncated mean: (1000 * 3 + 2000 + 1000) / 5 = 1200 for the sample below (1, 150).
    QCOMPARE(int(p.at(2, 150)), 1200);
}

void TestImageRoutines::gumVectorThreshold_data()
{
    QTest::addColumn<int>("gumPixels");
    QTest::addColumn<bool>("expectMeans");
    QTest::newRow("5000 gum pixels: too little gum") << 5000 << false;
    QTest::newRow("5001 gum pixels") << 5001 << true;
    QTest::newRow("whole plane") << Size * Size << true;
    QTest::newRow("no gum") << 0 << false;
}

void TestImageRoutines::gumVectorThreshold()
{
    QFETCH(int, gumPixels);
    QFETCH(bool, expectMeans);

    // Band k holds 1000 (k + 1) on even pixels and 1000 (k + 1) + 3 on odd ones; the plane
    // values near 16-bit full scale show that whole-plane sums do not wrap.
    std::vector<Plane<quint16>> bands;
    for (int k = 0; k < 6; ++k)
        bands.emplace_back();
    Plane<quint8> mask(255);
    qint64 expected[6] = {};
    int counted = 0;
    for (int i = 0; i < Size * Size; ++i) {
        const int x = i / Size, y = i % Size;
        for (int k = 0; k < 6; ++k) {
            const int v = (k == 5 ? 60000 : 1000 * (k + 1)) + (i % 2 ? 3 : 0);
            bands[k].at(x, y) = quint16(v);
            if (i < gumPixels)
                expected[k] += v;
        }
        if (i < gumPixels) {
            mask.at(x, y) = 0;
            ++counted;
        }
    }
    QList<quint16 **> lambdas;
    for (auto &b : bands)
        lambdas.append(b.data());

    int g[6] = {-1, -1, -1, -1, -1, -1};
    img.calcul_vecteur_gencive(g, lambdas, mask.data());
    for (int k = 0; k < 6; ++k) {
        const int want = expectMeans ? int(expected[k] / counted) : 0;
        QCOMPARE(g[k], want);
    }
    if (expectMeans)
        QCOMPARE(g[0], 1001); // (1000 * n + 3 * (n / 2)) / n, truncated
}

void TestImageRoutines::gumShift_data()
{
    QTest::addColumn<QVector<int>>("gum");
    QTest::addColumn<int>("coef");
    QTest::addColumn<int>("intensity");
    QTest::addColumn<QVector<int>>("expected");

    // m = 350, deviations -250 .. 250, M = 250, o = 2: out = 1000 d 2 / 250 / 1000.
    QTest::newRow("rising gum") << QVector<int>{100, 200, 300, 400, 500, 600} << 1000 << 700
                                << QVector<int>{-2, -1, 0, 0, 1, 2};
    // The most raised band gets coef * o / 1000: 51000 * 1 / 1000.
    QTest::newRow("one raised band") << QVector<int>{300, 300, 300, 300, 300, 900} << 51000 << 400
                                     << QVector<int>{-10, -10, -10, -10, -10, 51};
    QTest::newRow("zero gum vector") << QVector<int>{0, 0, 0, 0, 0, 0} << 5000 << 700 << QVector<int>{0, 0, 0, 0, 0, 0};
    QTest::newRow("flat gum: largest deviation 0")
        << QVector<int>{420, 420, 420, 420, 420, 420} << 5000 << 700 << QVector<int>{0, 0, 0, 0, 0, 0};
    QTest::newRow("gum mean 0 with a non-zero sum")
        << QVector<int>{0, 0, 0, 0, 0, 5} << 5000 << 700 << QVector<int>{0, 0, 0, 0, 0, 0};
    QTest::newRow("coefficient 0") << QVector<int>{100, 200, 300, 400, 500, 600} << 0 << 700
                                   << QVector<int>{0, 0, 0, 0, 0, 0};
}

void TestImageRoutines::gumShift()
{
    QFETCH(QVector<int>, gum);
    QFETCH(int, coef);
    QFETCH(int, intensity);
    QFETCH(QVector<int>, expected);

    int out[6] = {99, 99, 99, 99, 99, 99};
    img.traitement_decalage_courbe_gencive_Intensite(coef, gum.data(), intensity, out);
    QCOMPARE(QVector<int>(out, out + 6), expected);
}

namespace {

struct CoefFixture
{
    std::vector<Plane<quint16>> bands;
    Plane<quint8> mask{0};
    Plane<int> map{-7};
    int gum[6] = {500, 600, 700, 800, 900, 1000};

    CoefFixture()
    {
        for (int k = 0; k < 6; ++k)
            bands.emplace_back(1000);
    }
    QList<quint16 **> lambdas()
    {
        QList<quint16 **> l;
        for (auto &b : bands)
            l.append(b.data());
        return l;
    }
    void toothRect(int x0, int x1, int y0, int y1)
    {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                mask.at(x, y) = 255;
    }
};

} // namespace

void TestImageRoutines::coefMapUniformTooth()
{
    // Every band at 1000: ratio 1000 everywhere, mean 1000, (1000 - 920) * 255 on the tooth.
    CoefFixture f;
    f.toothRect(120, 280, 90, 310);
    img.calcul_Carte_Coef(f.mask.data(), f.gum, f.lambdas(), f.map.data());
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            QCOMPARE(f.map.at(x, y), f.mask.at(x, y) == 255 ? 20400 : 0);
}

void TestImageRoutines::coefMapRedToBlueRatio()
{
    // Rows below 200 have the red bands (5, 6) at the blue level, rows from 200 on at twice it:
    // ratios 1000 and 2000, a mean near 1500, so only the red half passes 92 per cent of it.
    CoefFixture f;
    for (int x = 200; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            f.bands[4].at(x, y) = f.bands[5].at(x, y) = 2000;
    f.bands[2].at(150, 150) = 0; // bands 3 and 4 take no part
    f.bands[3].at(250, 250) = 0;
    f.toothRect(100, 299, 100, 299);

    image img2;
    img2.calcul_Carte_Coef(f.mask.data(), f.gum, f.lambdas(), f.map.data());

    QCOMPARE(f.map.at(50, 50), 0); // outside the tooth
    QCOMPARE(f.map.at(350, 200), 0);
    QCOMPARE(f.map.at(150, 150), 0); // tooth, blue-ish half
    QCOMPARE(f.map.at(110, 290), 0);
    // Red half, away from the two smoothed rows on each side of the step: (2000 - 1380) * 255
    // for a mean of 1500, give or take the mean's shift by the smoothed rows.
    const int red = f.map.at(250, 150);
    QVERIFY2(red >= (2000 - 1505 * 920 / 1000) * 255 && red <= (2000 - 1495 * 920 / 1000) * 255,
             qPrintable(QString::number(red)));
    QCOMPARE(f.map.at(250, 250), red);
    QCOMPARE(f.map.at(299, 100), red);
}

void TestImageRoutines::coefMapZeroCases()
{
    // A zero gum vector, or a mask without tooth pixels: the whole map is 0 (no gum correction),
    // including pixels the caller had filled before.
    {
        CoefFixture f;
        f.toothRect(100, 299, 100, 299);
        int zero[6] = {};
        img.calcul_Carte_Coef(f.mask.data(), zero, f.lambdas(), f.map.data());
        QVERIFY(std::all_of(f.map.begin(), f.map.end(), [](int v) { return v == 0; }));
    }
    {
        CoefFixture f;
        img.calcul_Carte_Coef(f.mask.data(), f.gum, f.lambdas(), f.map.data());
        QVERIFY(std::all_of(f.map.begin(), f.map.end(), [](int v) { return v == 0; }));
    }
}

void TestImageRoutines::coefMapZeroBluePixel()
{
    // A 5 x 5 block with bands 1 and 2 at 0 keeps its centre at 0 through both smoothings: that
    // pixel has no red-to-blue ratio and gets coefficient 0; its neighbours stay finite.
    CoefFixture f;
    for (int x = 198; x <= 202; ++x)
        for (int y = 198; y <= 202; ++y)
            f.bands[0].at(x, y) = f.bands[1].at(x, y) = 0;
    f.toothRect(150, 250, 150, 250);

    img.calcul_Carte_Coef(f.mask.data(), f.gum, f.lambdas(), f.map.data());

    QCOMPARE(f.map.at(200, 200), 0);
    // Its neighbours have little blue, so a high ratio: positive and finite.
    QVERIFY(f.map.at(200, 201) > 0);
    QCOMPARE(f.map.at(100, 100), 0);
    // Uniform part of the tooth: ratio 1000 against 92 per cent of a mean that the block's
    // high ratios raise above 1000, so less than the (1000 - 920) * 255 of a uniform tooth.
    const int uniform = f.map.at(160, 160);
    QVERIFY2(uniform > 0 && uniform < (1000 - 920) * 255, qPrintable(QString::number(uniform)));
    QCOMPARE(f.map.at(240, 170), uniform);
    QVERIFY(std::all_of(f.map.begin(), f.map.end(), [](int v) { return v >= 0; }));
}

QTEST_APPLESS_MAIN(TestImageRoutines)
#include "tst_imageroutines.moc"
