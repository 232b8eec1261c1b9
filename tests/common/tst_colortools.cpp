/*
 * Checks ColorTools by working its results out a second way: integer division for the
 * normalisation, a float-by-float repeat of the spectrum to L*a*b* conversion, and
 * double-precision formulas for the colour differences. Calibrations reach the object as byte
 * records built by ShadeGuideWriter, and the conversions that follow depend on the last record
 * loaded. The brightness and contrast operations are fed small planes or pictures whose results
 * can be worked out by hand. Tests that need an object create their own, so calibration and
 * weighting do not pass from one test to another.
 */
#include "colortools.h"
#include "shadeguidewriter.h"

#include <QImage>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// CIE 1976 colour difference, straight from the published formula, in double precision.
double referenceDeltaE76(double L1, double a1, double b1, double L2, double a2, double b2, double kL = 1.0)
{
    // kL scales the lightness difference before it is squared: with dL = 2 and kL = 2 the term
    // becomes 16 instead of 4, while a and b keep their weight.
    const double dL = (L1 - L2) * kL;
    return std::sqrt(dL * dL + (a1 - a2) * (a1 - a2) + (b1 - b2) * (b1 - b2));
}

// CIE 1994 (graphic arts: kL = kC = kH = 1, K1 = 0.045, K2 = 0.015, S_L = 1), with the first
// colour as the reference. Delta H is taken from the published identity
// dH^2 = dE76^2 - dL^2 - dC^2.
double referenceDeltaE94(double L1, double a1, double b1, double L2, double a2, double b2)
{
    const double C1 = std::hypot(a1, b1);
    const double C2 = std::hypot(a2, b2);
    const double dL = L1 - L2;
    const double dC = C1 - C2;
    const double dE = referenceDeltaE76(L1, a1, b1, L2, a2, b2);
    // For two colours of equal hue this subtracts nearly equal numbers, and rounding can take the
    // result just below zero. The clamp keeps such a remainder from lowering the sum under the
    // root.
    const double dH2 = std::max(0.0, dE * dE - dL * dL - dC * dC);
    // Both weights use the chroma of the first colour alone, which is why swapping the colours
    // changes the result.
    const double SC = 1.0 + 0.045 * C1;
    const double SH = 1.0 + 0.015 * C1;
    return std::sqrt(dL * dL + (dC / SC) * (dC / SC) + dH2 / (SH * SH));
}

// Column-major plane ([x][y]) with row pointers, as the contrast operations take it.
struct Plane
{
    // Element [x][y] lies at data[x * h + y]. With h = 2, column 3 starts at index 6.
    Plane(int w, int h) : data(size_t(w) * size_t(h), 0.0f), rows(size_t(w))
    {
        for (int x = 0; x < w; ++x)
            rows[size_t(x)] = data.data() + size_t(x) * size_t(h);
    }
    std::vector<float> data;
    // These pointers lead into data, so data must not be resized after construction, and a copied
    // Plane would still point at the storage of the one it was copied from.
    std::vector<float*> rows;
    float** ptr() { return rows.data(); }
};

} // namespace

// Qt Test runs a slot once for each row that its _data() partner adds, and once if it has no
// partner.
class TestColorTools : public QObject
{
    Q_OBJECT
private slots:
    void normalisation_data()
    {
        QTest::addColumn<QVector<int>>("in");
        QTest::addColumn<QVector<int>>("out");
        // Each band becomes band x 6000 / sum, truncated. The sum here is 21, so 1 gives 285.7,
        // stored as 285, and 6 gives 1714.2, stored as 1714.
        QTest::newRow("1..6") << QVector<int>{1, 2, 3, 4, 5, 6} << QVector<int>{285, 571, 857, 1142, 1428, 1714};
        QTest::newRow("equal") << QVector<int>{777, 777, 777, 777, 777, 777} << QVector<int>(6, 1000);
        // An all-zero spectrum has no sum to divide by and must stay at zero.
        QTest::newRow("zeros") << QVector<int>(6, 0) << QVector<int>(6, 0);
        QTest::newRow("one band") << QVector<int>{0, 0, 0, 0, 0, 9} << QVector<int>{0, 0, 0, 0, 0, 6000};
        // The sum exceeds 16 bits and each product nearly fills 32 bits.
        QTest::newRow("full scale") << QVector<int>(6, 65535) << QVector<int>(6, 1000);
        // The sum is 65536: the first band gives 5999.9 and is cut to 5999, and the band of 1
        // gives 0.09 and is cut to 0.
        QTest::newRow("one full band") << QVector<int>{65535, 1, 0, 0, 0, 0} << QVector<int>{5999, 0, 0, 0, 0, 0};
    }
    void normalisation()
    {
        QFETCH(QVector<int>, in);
        QFETCH(QVector<int>, out);
        quint16 c[6];
        for (int i = 0; i < 6; ++i)
            c[i] = quint16(in[i]);
        // The bands are passed by reference and overwritten in place, so the results are read from
        // the same array.
        ColorTools::spectrumNormalisation(c[0], c[1], c[2], c[3], c[4], c[5]);
        int sum = 0;
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(int(c[i]), out[i]);
            sum += c[i];
        }
        // Truncation takes less than 1 from each of the six bands, so the total falls short of
        // 6000 by at most 5. The zero spectrum is left out because its total stays 0.
        if (sum)
            QVERIFY(sum >= 5995 && sum <= 6000);
    }

    // Against plain integer division, on random spectra and on sums around powers of two.
    void normalisationExact()
    {
        QRandomGenerator rng(5);
        // Returns a bool instead of asserting, since QVERIFY in a lambda would not leave the test
        // function. The callers can then name the input that failed.
        auto check = [](quint16(&in)[6]) {
            quint32 sum = 0;
            for (quint16 v : in)
                sum += v;
            // With a zero sum the products are zero too, so dividing by 1 gives the expected
            // zeros.
            const quint32 d = sum ? sum : 1;
            quint16 c[6];
            // The normalisation overwrites its arguments, and the original bands are still needed
            // for the comparison.
            std::copy(in, in + 6, c);
            ColorTools::spectrumNormalisation(c[0], c[1], c[2], c[3], c[4], c[5]);
            for (int i = 0; i < 6; ++i) {
                // The largest product, 65535 x 6000 = 393210000, fits in 32 unsigned bits, so this
                // reference does not wrap.
                if (c[i] != quint16(quint32(in[i]) * 6000u / d))
                    return false;
            }
            return true;
        };
        for (int n = 0; n < 200000; ++n) {
            quint16 in[6];
            // The bounds are exclusive and take turns: full 16-bit bands, bands up to 2047, then
            // up to 15 and up to 2. The small ones give tiny divisors and can give a zero sum.
            const quint32 range = n % 4 == 0 ? 65536 : n % 4 == 1 ? 2048 : n % 4 == 2 ? 16 : 3;
            for (quint16& v : in)
                v = quint16(rng.bounded(range));
            QVERIFY2(check(in), qPrintable(QString::number(n)));
        }
        // Sums from two below to two above each power of two up to 262144, where the bit length of
        // the divisor changes.
        for (quint32 p = 1; p < (1u << 19); p <<= 1) {
            for (qint64 delta = -2; delta <= 2; ++delta) {
                const qint64 target = qint64(p) + delta;
                if (target < 1 || target > 6 * 65535)
                    continue;
                // Spreads the wanted sum over the bands, filling each before moving on: 65538
                // becomes 65535, 3, 0, 0, 0, 0.
                quint16 in[6] = {};
                qint64 left = target;
                for (quint16& v : in) {
                    v = quint16(qMin<qint64>(left, 65535));
                    left -= v;
                }
                QVERIFY2(check(in), qPrintable(QString::number(target)));
            }
        }
    }

    void spectrumToLab_data()
    {
        QTest::addColumn<QVector<int>>("spectrum");
        QTest::addColumn<double>("L");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::newRow("six 1000s") << QVector<int>(6, 1000) << 93.90 << -2.07 << 6.09;
        // The default white rounded to whole numbers, so the result lies within about 0.02 of L* =
        // 100, a* = b* = 0 without reaching it exactly.
        QTest::newRow("white rounded") << QVector<int>{1323, 1267, 1171, 1176, 1158, 1142} << 100.01 << -0.02 << 0.01;
        // Zero takes the linear branch, where f = 16 / 116 for all three values, so L* = 16 - 16 =
        // 0 and the differences behind a* and b* vanish.
        QTest::newRow("zeros") << QVector<int>(6, 0) << 0.0 << 0.0 << 0.0;
    }
    void spectrumToLab()
    {
        QFETCH(QVector<int>, spectrum);
        QFETCH(double, L);
        QFETCH(double, a);
        QFETCH(double, b);
        ColorTools ct;
        float l, aa, bb;
        ct.spectrumToLab(spectrum, l, aa, bb);
        // Compared in whole hundredths, the precision to which the table gives its values.
        QCOMPARE(qRound(l * 100), qRound(L * 100));
        QCOMPARE(qRound(aa * 100), qRound(a * 100));
        QCOMPARE(qRound(bb * 100), qRound(b * 100));
    }

    // The conversion, step by step (library cube root in double precision), must
    // give the very same floats for any spectrum and calibration.
    void spectrumToLabSteps()
    {
        QRandomGenerator rng(99);
        // Weights of the six bands in X, Y and Z. They are floats on purpose: the test asks for
        // identical floats, and double constants would round differently.
        const float x[6] = {0.3362f, 0.19536f, 0.1655f, 1.0263f, 0.7514f, 0.1649f};
        const float y[6] = {0.038f, 0.09098f, 0.862f, 0.757f, 0.321f, 0.061f};
        const float z[6] = {1.77211f, 1.28764f, 0.04216f, 0.0011f, 0.0001f, 0.0f};
        for (int cal = 0; cal < 4; ++cal) {
            // The first pass loads no record and computes with these values, so it also pins the
            // calibration that a new ColorTools starts with.
            float white[6] = {1323.17f, 1267.01f, 1170.58f, 1176.0f, 1158.0f, 1141.98f};
            float gain[6] = {1.0f, 1.0364f, 1.126f, 1.113f, 1.133f, 1.152f};
            float norm = 1323.17f;
            ColorTools ct;
            if (cal) {
                for (int i = 0; i < 6; ++i) {
                    // Random calibrations keep the white at 200 or more, the gain at 0.5 or more
                    // and the normaliser at 100 or more, so no divisor comes near zero.
                    white[i] = float(200 + rng.bounded(3000)) + float(rng.generateDouble());
                    gain[i] = 0.5f + float(rng.generateDouble());
                }
                norm = 100.0f + float(rng.bounded(2000));
                QVERIFY(ct.setCalibrationData(ShadeGuideWriter::calibrationRecordBytes(white, gain, norm)));
            }
            for (int n = 0; n < 5000; ++n) {
                // The first 50 spectra have six equal bands, from 0 up to 49 x 41 = 2009. After
                // that, one spectrum in three stays below 64 so that dark colours are covered as
                // well.
                QVector<int> sp(6);
                for (int i = 0; i < 6; ++i)
                    sp[i] = n < 50 ? n * 41 % 2048 : int(rng.bounded(n % 3 ? 2048 : 64));
                // The sums are kept in float and added band by band in this order, because another
                // precision or order could change the last bit.
                float Xs = 0, Ys = 0, Zs = 0, Xw = 0, Yw = 0, Zw = 0, N = 0;
                for (int i = 0; i < 6; ++i) {
                    const float s = gain[i] * float(sp[i]) / norm;
                    const float w = gain[i] * white[i] / norm;
                    Xs += x[i] * s;
                    Ys += y[i] * s;
                    Zs += z[i] * s;
                    Xw += x[i] * w;
                    Yw += y[i] * w;
                    Zw += z[i] * w;
                    N += y[i];
                }
                // The limit is a double, so t is widened for the comparison. The branches meet
                // there: the cube root of 0.008856 and (903.3 x 0.008856 + 16) / 116 are both
                // about 0.2069.
                auto f = [](float t) {
                    return t > 0.008856 ? float(std::cbrt(double(t))) : (903.3f * t + 16.0f) / 116.0f;
                };
                // N cancels out on paper, but each division rounds, so leaving it out could change
                // the last bit.
                const float fX = f((Xs / N) / (Xw / N)), fY = f((Ys / N) / (Yw / N)), fZ = f((Zs / N) / (Zw / N));
                float L, a, b;
                ct.spectrumToLab(sp, L, a, b);
                // Exact equality, not QCOMPARE's fuzzy one for floats.
                QVERIFY2(L == 116.0f * fY - 16.0f && a == 500.0f * (fX - fY) && b == 200.0f * (fY - fZ),
                         qPrintable(QString("calibration %1, spectrum %2").arg(cal).arg(n)));
            }
        }
    }

    // The whole-picture conversion gives, to the bit, the floats of the per-pixel steps (library
    // cube root in double precision) and of the per-pixel call, for pictures of every sample
    // width and for calibrations that reach every branch: default, measured-like, a white so
    // small that t overflows to infinity, a negative gain (negative t), and a record of zeros.
    void spectrumToLabBatch_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("calibration");
        // Three sample widths times six calibrations make 18 rows. The name is stored as a QString
        // because the type of the value must match the column's.
        for (int bits : {11, 12, 16})
            for (const char* cal : {"default", "random1", "random2", "tiny white", "negative gain", "zeros"})
                QTest::newRow(qPrintable(QString("%1-bit, %2").arg(bits).arg(cal))) << bits << QString(cal);
    }
    void spectrumToLabBatch()
    {
        QFETCH(int, bits);
        QFETCH(QString, calibration);
        // The seed mixes the width and the calibration name. "random1" and "random2" take the same
        // branch below and differ through this seed alone.
        QRandomGenerator rng(quint32(bits * 131 + qHash(calibration)));
        float white[6] = {1323.17f, 1267.01f, 1170.58f, 1176.0f, 1158.0f, 1141.98f};
        float gain[6] = {1.0f, 1.0364f, 1.126f, 1.113f, 1.133f, 1.152f};
        float norm = 1323.17f;
        if (calibration.startsWith("random")) {
            for (int i = 0; i < 6; ++i) {
                white[i] = float(200 + rng.bounded(3000)) + float(rng.generateDouble());
                gain[i] = 0.5f + float(rng.generateDouble());
            }
            norm = 100.0f + float(rng.bounded(2000));
        } else if (calibration == "tiny white") {
            // Just above the smallest normal float. With equal bands t is sample / 1.5e-38, which
            // passes the float maximum of about 3.4e38 once the sample exceeds about 5.
            for (float& w : white)
                w = 1.5e-38f;
            norm = 1.0f;
        } else if (calibration == "negative gain") {
            // The third band has the largest Y weight, 0.862. A pixel bright mainly in that band
            // gets a negative Y, while the Y of the white stays positive, so t is negative.
            gain[2] = -0.75f;
        } else if (calibration == "zeros") {
            for (int i = 0; i < 6; ++i)
                white[i] = gain[i] = 0.0f;
            norm = 0.0f;
        }
        ColorTools ct;
        // The default row loads nothing and so tests the built-in values against the arrays above.
        if (calibration != "default")
            QVERIFY(ct.setCalibrationData(ShadeGuideWriter::calibrationRecordBytes(white, gain, norm)));

        // A 400 x 400 picture: pixel 0 all zero, pixel 1 all at the top of the range, a few
        // low-level pixels (linear branch of f), the rest random.
        const int count = 400 * 400;
        const int top = (1 << bits) - 1;
        // One separate plane for each band, indexed by pixel, which is the layout the picture
        // overload reads through its six pointers.
        std::vector<quint16> planes[6];
        for (int k = 0; k < 6; ++k) {
            planes[k].resize(size_t(count));
            for (int i = 0; i < count; ++i) {
                // The bound is exclusive, hence top + 1. The special cases are tested in order, so
                // pixel 5 is at the top of the range and pixel 3 is below 40.
                int v = int(rng.bounded(quint32(top) + 1));
                if (i == 0)
                    v = 0;
                else if (i == 1 || (i % 997 == 5))
                    v = top;
                else if (i % 7 == 3)
                    v = int(rng.bounded(40u));
                planes[k][size_t(i)] = quint16(v);
            }
        }
        const quint16* p[6];
        for (int k = 0; k < 6; ++k)
            p[k] = planes[k].data();
        // static_cast is needed here: L(size_t(count)) would be read as the declaration of a
        // function with a parameter named count.
        std::vector<float> L(static_cast<size_t>(count)), A(static_cast<size_t>(count)), B(static_cast<size_t>(count));
        ct.spectrumToLab(p, count, L.data(), A.data(), B.data());

        const float mx[6] = {0.3362f, 0.19536f, 0.1655f, 1.0263f, 0.7514f, 0.1649f};
        const float my[6] = {0.038f, 0.09098f, 0.862f, 0.757f, 0.321f, 0.061f};
        const float mz[6] = {1.77211f, 1.28764f, 0.04216f, 0.0011f, 0.0001f, 0.0f};
        // Compares bit patterns. An infinite t can lead to infinity minus infinity, a NaN that ==
        // would call unequal to itself; the comparison also tells 0.0 from -0.0.
        auto same = [](float u, float v) { return std::memcmp(&u, &v, sizeof u) == 0; };
        // Record which branches the picture really reached, so that a row cannot pass without
        // having covered the case it is named for.
        bool sawInfinity = false, sawLinear = false;
        QVector<int> sp(6);
        for (int i = 0; i < count; ++i) {
            // With the zero calibration the steps below would divide zero by zero, so the expected
            // values stay at the neutral 0, 0, 0.
            float eL = 0.0f, eA = 0.0f, eB = 0.0f;
            if (calibration != "zeros") {
                float Xs = 0, Ys = 0, Zs = 0, Xw = 0, Yw = 0, Zw = 0, N = 0;
                for (int k = 0; k < 6; ++k) {
                    const float s = gain[k] * float(planes[k][size_t(i)]) / norm;
                    const float w = gain[k] * white[k] / norm;
                    Xs += mx[k] * s;
                    Ys += my[k] * s;
                    Zs += mz[k] * s;
                    Xw += mx[k] * w;
                    Yw += my[k] * w;
                    Zw += mz[k] * w;
                    N += my[k];
                }
                auto f = [&](float t) {
                    if (std::isinf(t))
                        sawInfinity = true;
                    // Written as a negated comparison so that it follows the branch below exactly,
                    // a NaN included.
                    if (!(t > 0.008856))
                        sawLinear = true;
                    return t > 0.008856 ? float(std::cbrt(double(t))) : (903.3f * t + 16.0f) / 116.0f;
                };
                const float fX = f((Xs / N) / (Xw / N)), fY = f((Ys / N) / (Yw / N)), fZ = f((Zs / N) / (Zw / N));
                eL = 116.0f * fY - 16.0f;
                eA = 500.0f * (fX - fY);
                eB = 200.0f * (fY - fZ);
            }
            float sL, sA, sB;
            for (int k = 0; k < 6; ++k)
                sp[k] = planes[k][size_t(i)];
            // The per-pixel call is held to the same bits, so a change to either overload has to
            // keep both in step.
            ct.spectrumToLab(sp, sL, sA, sB);
            // The message is built only for a failure.
            if (!same(L[size_t(i)], eL) || !same(A[size_t(i)], eA) || !same(B[size_t(i)], eB))
                QFAIL(qPrintable(QString("pixel %1: %2 %3 %4, expected %5 %6 %7")
                                     .arg(i)
                                     .arg(double(L[size_t(i)]), 0, 'g', 9)
                                     .arg(double(A[size_t(i)]), 0, 'g', 9)
                                     .arg(double(B[size_t(i)]), 0, 'g', 9)
                                     .arg(double(eL), 0, 'g', 9)
                                     .arg(double(eA), 0, 'g', 9)
                                     .arg(double(eB), 0, 'g', 9)));
            if (!same(sL, eL) || !same(sA, eA) || !same(sB, eB))
                QFAIL(qPrintable(QString("per-pixel call, pixel %1").arg(i)));
        }
        if (calibration == "tiny white")
            QVERIFY(sawInfinity);
        // Pixel 0 is all zero and gives t = 0, so a calibration with a usable white must have
        // reached the linear branch.
        if (calibration != "zeros")
            QVERIFY(sawLinear);

        // Any start and length (unaligned planes, a tail shorter than a vector) gives the same.
        const qsizetype start = 3, part = 1001;
        const quint16* q[6];
        // Three 16-bit samples shift each pointer by 6 bytes, and the odd length of 1001 leaves a
        // remainder for any even vector width.
        for (int k = 0; k < 6; ++k)
            q[k] = planes[k].data() + start;
        // L2 has one extra element holding -7, a marker that shows whether the conversion writes
        // beyond the requested length.
        std::vector<float> L2(size_t(part) + 1, -7.0f), A2(static_cast<size_t>(part)), B2(static_cast<size_t>(part));
        ct.spectrumToLab(q, part, L2.data(), A2.data(), B2.data());
        // Pixel i of the part is pixel i + 3 of the whole picture, already checked above, so the
        // earlier results serve as the reference.
        for (qsizetype i = 0; i < part; ++i)
            QVERIFY(same(L2[size_t(i)], L[size_t(start + i)]) && same(A2[size_t(i)], A[size_t(start + i)])
                    && same(B2[size_t(i)], B[size_t(start + i)]));
        QCOMPARE(L2[size_t(part)], -7.0f); // nothing written past the end
    }

    // A loaded record replaces white, gain and normaliser, read in that order.
    void calibrationRecord()
    {
        // The values differ from one another, so a swap of bands or of the two arrays would show.
        // They are exact in binary, so they come back unchanged.
        const float white[6] = {1000, 1200, 900, 1100, 800, 700};
        const float gain[6] = {1.5f, 0.5f, 2.0f, 1.0f, 3.0f, 0.25f};
        ColorTools ct;
        QVERIFY(ct.setCalibrationData(ShadeGuideWriter::calibrationRecordBytes(white, gain, 512.5f)));
        QCOMPARE(ct.white(), QVector<float>(white, white + 6));
        QCOMPARE(ct.gain(), QVector<float>(gain, gain + 6));
        QCOMPARE(ct.normaliser(), 512.5f);

        // The instrument's white is the reference white.
        float L, a, b;
        // A sample equal to the white gives t = 1 for X, Y and Z, so L* = 116 - 16 = 100 and a* =
        // b* = 0.
        ct.spectrumToLab({1000, 1200, 900, 1100, 800, 700}, L, a, b);
        QCOMPARE(L, 100.0f);
        QVERIFY(qAbs(a) < 1e-4f && qAbs(b) < 1e-4f);
        // And a different white really changes the result.
        ColorTools def;
        // def keeps the default calibration although ct has loaded a record: the calibration
        // belongs to the object and is not shared.
        float L0, a0, b0;
        def.spectrumToLab({1000, 1200, 900, 1100, 800, 700}, L0, a0, b0);
        QVERIFY(qAbs(L0 - L) > 0.5f || qAbs(a0 - a) > 0.5f);

        // A record of zeros is accepted; converting with it gives the neutral result.
        const float zeros[6] = {};
        QVERIFY(ct.setCalibrationData(ShadeGuideWriter::calibrationRecordBytes(zeros, zeros, 0.0f)));
        ct.spectrumToLab(QVector<int>(6, 1000), L, a, b);
        QCOMPARE(L, 0.0f);
        QCOMPARE(a, 0.0f);
        QCOMPARE(b, 0.0f);
    }

    void calibrationRecordRejected_data()
    {
        QTest::addColumn<int>("size");
        // A record holds thirteen 4-byte floats, six white, six gain and one normaliser, which
        // makes 52 bytes. The sizes 51 and 53 miss that by one on either side.
        QTest::newRow("0") << 0;
        QTest::newRow("51") << 51;
        QTest::newRow("53") << 53;
        QTest::newRow("220 (whole column)") << 220;
    }
    void calibrationRecordRejected()
    {
        QFETCH(int, size);
        ColorTools ct;
        QVERIFY(!ct.setCalibrationData(QByteArray(size, '\x01')));
        // A refused record leaves the object with no calibration at all, not with the default one
        // it started with.
        QVERIFY(ct.white().isEmpty());
        QVERIFY(ct.gain().isEmpty());
        QCOMPARE(ct.normaliser(), 0.0f);
        // Conversions on such an object must not read past the empty vectors nor divide by zero.
        float L = -1, a = -1, b = -1;
        ct.spectrumToLab(QVector<int>(6, 1000), L, a, b);
        QCOMPARE(L, 0.0f);
        QCOMPARE(a, 0.0f);
        QCOMPARE(b, 0.0f);
        // The outputs start at -1, so the zeros below prove that the call wrote them.
        int r = -1, g = -1, bl = -1;
        ct.spectrumToRgb(1000, 1000, 1000, 1000, 1000, 1000, r, g, bl);
        QCOMPARE(r, 0);
        QCOMPARE(g, 0);
        QCOMPARE(bl, 0);
    }

    void shortSpectrumIsNeutral()
    {
        ColorTools ct;
        float L = -1, a = -1, b = -1;
        // Three bands instead of six: the call must write the neutral 0, 0, 0 over the -1 values
        // and not read beyond the vector.
        ct.spectrumToLab({1000, 1000, 1000}, L, a, b);
        QCOMPARE(L, 0.0f);
        QCOMPARE(a, 0.0f);
        QCOMPARE(b, 0.0f);
    }

    void labToLch_data()
    {
        QTest::addColumn<float>("a");
        QTest::addColumn<float>("b");
        QTest::addColumn<float>("C");
        QTest::addColumn<float>("h");
        // The hue is in degrees, and the expected value keeps the small offset of the float
        // conversion: 180.00015 and not 180.
        QTest::newRow("-1,0") << -1.0f << 0.0f << 1.0f << 180.00015f;
        QTest::newRow("0,-1") << 0.0f << -1.0f << 1.0f << 269.99991f;
        // With no chroma the hue has no meaning; it is fixed at 0.
        QTest::newRow("0,0") << 0.0f << 0.0f << 0.0f << 0.0f;
        QTest::newRow("3,4") << 3.0f << 4.0f << 5.0f << 53.130146f;
        // A negative b* puts the hue in the upper half of the circle: 360 - 53.130146 =
        // 306.869854.
        QTest::newRow("3,-4") << 3.0f << -4.0f << 5.0f << 306.869854f;
    }
    void labToLch()
    {
        QFETCH(float, a);
        QFETCH(float, b);
        QFETCH(float, C);
        QFETCH(float, h);
        ColorTools ct;
        float L, c, hh;
        ct.labToLch(42.5f, a, b, L, c, hh);
        QCOMPARE(L, 42.5f);
        QVERIFY2(qAbs(c - C) < 1e-5f, qPrintable(QString::number(c)));
        // One float step near 307 is about 3e-5, so the limit allows one step of rounding there.
        // It is also tight enough to refuse an exact 180 or 270 in the first two rows.
        QVERIFY2(qAbs(hh - h) < 4e-5f, qPrintable(QString::number(hh, 'f', 6)));
    }

    void differenceExamples()
    {
        ColorTools ct;
        // Traced: C1 = 22.361 and C2 = 21.633, so dC = 0.727 and dH^2 = 12 - 4 - 0.529 = 7.471.
        // With SC = 2.006 and SH = 1.335 the root of 4 + 0.131 + 4.189 is 2.8846.
        QCOMPARE(qRound(ct.deltaE94(70, 10, 20, 68, 12, 18) * 10000), 28846);
        // Swapped, the weights come from the chroma 21.633 and are slightly smaller, so the
        // difference grows to 2.8973.
        QCOMPARE(qRound(ct.deltaE94(68, 12, 18, 70, 10, 20) * 10000), 28973);
        // The three differences are 2 each and the root of 12 is 3.4641, in either order.
        QCOMPARE(qRound(ct.deltaE(70, 10, 20, 68, 12, 18) * 10000), 34641);
        QCOMPARE(qRound(ct.deltaE(68, 12, 18, 70, 10, 20) * 10000), 34641);
        QCOMPARE(ct.deltaE94(55, -3, 7, 55, -3, 7), 0.0f);
        QCOMPARE(ct.deltaE(55, -3, 7, 55, -3, 7), 0.0f);

        // Same hue angle, different chroma: the hue term vanishes, no NaN from rounding.
        for (float k : {1.1f, 1.7f, 3.3f}) {
            const float a1 = 7.3f, b1 = 11.9f;
            const float d = ct.deltaE94(60, a1, b1, 60, a1 * k, b1 * k);
            QVERIFY(std::isfinite(d));
            const float C1 = std::hypot(a1, b1);
            // With L* and hue equal only the chroma term is left. For k = 1.1, C1 is 13.961 and
            // the result is 1.396 / 1.628 = 0.857.
            const float expected = qAbs(C1 - std::hypot(a1 * k, b1 * k)) / (1 + 0.045f * C1);
            QVERIFY2(qAbs(d - expected) < 1e-3f, qPrintable(QString("%1 vs %2").arg(d).arg(expected)));
            // The chroma of the first colour sets the divisor, so the same pair gives another
            // value when swapped.
            QVERIFY(ct.deltaE94(60, a1, b1, 60, a1 * k, b1 * k) != ct.deltaE94(60, a1 * k, b1 * k, 60, a1, b1));
        }
    }

    // Our differences against the published formulas over a few hundred random pairs; the
    // first colour is the reference of CIE94's weighting, so swapping must follow the formula too.
    void differencesAgainstReference()
    {
        QRandomGenerator rng(20240611);
        ColorTools ct;
        ColorTools weighted;
        // Weight 2 is compared with the reference at kL = 2, which shows that the weighting
        // applies to lightness and leaves a* and b* alone.
        weighted.setPonderation(2.0f);
        QCOMPARE(weighted.getPonderation(), 2.0f);
        auto uniform = [&rng](double lo, double hi) { return float(lo + (hi - lo) * rng.generateDouble()); };
        double worst76 = 0, worst94 = 0;
        for (int i = 0; i < 400; ++i) {
            const float L1 = uniform(0, 100), a1 = uniform(-60, 60), b1 = uniform(-60, 60);
            // Half the pairs close together, as in real shade matching.
            const double spread = i % 2 ? 5.0 : 60.0;
            const float L2 = L1 + uniform(-spread, spread), a2 = a1 + uniform(-spread, spread),
                        b2 = b1 + uniform(-spread, spread);

            // The reference gets the same values already rounded to float, so what is measured is
            // the error of the calculation and not that of the inputs.
            const double r76 = referenceDeltaE76(L1, a1, b1, L2, a2, b2);
            const double e76 = std::fabs(ct.deltaE(L1, a1, b1, L2, a2, b2) - r76);
            // The bound grows with the difference, and the added 1 keeps it above zero for nearly
            // equal colours.
            QVERIFY2(e76 <= 1e-5 * (1 + r76), qPrintable(QString("pair %1: %2").arg(i).arg(e76)));
            QVERIFY(std::fabs(weighted.deltaE(L1, a1, b1, L2, a2, b2) - referenceDeltaE76(L1, a1, b1, L2, a2, b2, 2.0))
                    <= 1e-5 * (1 + r76));
            QCOMPARE(ct.deltaE(L1, a1, b1, L2, a2, b2), ct.deltaE(L2, a2, b2, L1, a1, b1));

            const double r94 = referenceDeltaE94(L1, a1, b1, L2, a2, b2);
            const double r94swap = referenceDeltaE94(L2, a2, b2, L1, a1, b1);
            const double e94 = std::fabs(ct.deltaE94(L1, a1, b1, L2, a2, b2) - r94);
            const double e94swap = std::fabs(ct.deltaE94(L2, a2, b2, L1, a1, b1) - r94swap);
            // Wider than the CIE76 bound: for a difference of 10 it allows 0.003 against 0.00011.
            QVERIFY2(e94 <= 2e-3 + 1e-4 * r94, qPrintable(QString("pair %1: %2 (ref %3)").arg(i).arg(e94).arg(r94)));
            QVERIFY2(e94swap <= 2e-3 + 1e-4 * r94swap, qPrintable(QString("pair %1 swapped: %2").arg(i).arg(e94swap)));
            worst76 = std::max(worst76, e76);
            worst94 = std::max({worst94, e94, e94swap});
        }
        qInfo("largest deviation from the reference: dE76 %g, dE94 %g", worst76, worst94);
    }

    void correspondingColor_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        // The text colour changes between lightness 127 and 128, where lightness is the mean of
        // the largest and smallest channel: (255 + 127) / 2 = 191 for the pink row.
        QTest::newRow("grey 127") << QColor(127, 127, 127) << QColor(Qt::white);
        QTest::newRow("grey 128") << QColor(128, 128, 128) << QColor(Qt::black);
        QTest::newRow("red 254 (lightness 127)") << QColor(254, 0, 0) << QColor(Qt::white);
        QTest::newRow("red 255 (lightness 128)") << QColor(255, 0, 0) << QColor(Qt::black);
        QTest::newRow("pink (lightness 191)") << QColor(255, 127, 127) << QColor(Qt::black);
        QTest::newRow("black") << QColor(0, 0, 0) << QColor(Qt::white);
    }
    void correspondingColor()
    {
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        QCOMPARE(ColorTools::getCorrespondingColor(background), text);
    }

    // Neutral sliders: the luma in percent, truncated to 0.1 % steps, capped at 99 %.
    void brightnessContrastPicture_data()
    {
        QTest::addColumn<int>("brightness");
        QTest::addColumn<QRgb>("pixel");
        QTest::addColumn<int>("grey");
        // Grey = floor(min(floor(luma% x 10) / 10 + brightness - 50, 99) x 2.55)
        QTest::newRow("black") << 50 << qRgb(0, 0, 0) << 0;
        QTest::newRow("white: level 999, capped") << 50 << qRgb(255, 255, 255) << 252;
        QTest::newRow("grey 128: 50.196 %") << 50 << qRgb(128, 128, 128) << 127;
        // 21.26 % is cut to 21.2, and 21.2 x 2.55 = 54.06 gives 54.
        QTest::newRow("red: 21.26 %") << 50 << qRgb(255, 0, 0) << 54;
        QTest::newRow("green: 71.52 %") << 50 << qRgb(0, 255, 0) << 182;
        QTest::newRow("blue: 7.22 %") << 50 << qRgb(0, 0, 255) << 18;
        QTest::newRow("black +10") << 60 << qRgb(0, 0, 0) << 25;
        QTest::newRow("red +10") << 60 << qRgb(255, 0, 0) << 79;
        // The level is 99.9 before the slider adds 10, and the cap at 99 gives 99 x 2.55 = 252.45,
        // so 252 is the brightest grey.
        QTest::newRow("white +10") << 60 << qRgb(255, 255, 255) << 252;
        // 21.2 - 30 is negative and is held at 0.
        QTest::newRow("red -30") << 20 << qRgb(255, 0, 0) << 0;
    }
    void brightnessContrastPicture()
    {
        QFETCH(int, brightness);
        QFETCH(QRgb, pixel);
        QFETCH(int, grey);
        QImage picture(400, 400, QImage::Format_ARGB32);
        picture.fill(qRgb(0, 0, 0)); // holds black, so contrast 50 keeps levels in place
        // The two coordinates differ, so an exchange of x and y would put the grey in the wrong
        // place.
        picture.setPixel(123, 321, pixel);
        ColorTools ct;
        const QImage out = ct.adjustBrightnessAndContrast(&picture, brightness, 50);
        QCOMPARE(out.size(), picture.size());
        QCOMPARE(out.format(), picture.format());
        QCOMPARE(out.pixel(123, 321), qRgba(grey, grey, grey, 255));
        // A black pixel has level 0 and shows the slider alone: 60 gives 10 x 2.55 = 25.5, cut to
        // 25, while 20 gives -30, held at 0.
        const int black = qBound(0, int(qBound(0, brightness - 50, 99) * 2.55f), 252);
        QCOMPARE(out.pixel(0, 0), qRgba(black, black, black, 255));
        QCOMPARE(picture.pixel(123, 321), pixel); // the source is not changed
    }

    // A picture that is not 400 x 400 is handled at its own size.
    void brightnessContrastOtherSize()
    {
        QImage picture(7, 3, QImage::Format_RGB32);
        picture.fill(qRgb(255, 255, 255));
        ColorTools ct;
        const QImage out = ct.adjustBrightnessAndContrast(&picture, 50, 50);
        QCOMPARE(out.size(), QSize(7, 3));
        // The last pixel of a picture that is neither square nor large, so a fixed size or swapped
        // axes would show here.
        QCOMPARE(out.pixel(6, 2), qRgb(252, 252, 252));
        // A null picture is accepted and gives a null image.
        QVERIFY(ct.adjustBrightnessAndContrast(nullptr, 50, 50).isNull());
    }

    // Mapping of the levels (value x 10) at several contrasts; the level itself is scaled, so
    // at contrast 50 each level moves up by the plane's minimum.
    void contrastMapping_data()
    {
        QTest::addColumn<QVector<float>>("in");
        QTest::addColumn<int>("contrast");
        QTest::addColumn<QVector<float>>("out");
        // Levels are kept in tenths, so 12.34 becomes 12.3, and the top is capped at 99.
        QTest::newRow("50, darkest 0: identity")
            << QVector<float>{0, 12.34f, 50, 100} << 50 << QVector<float>{0, 12.3f, 50, 99};
        QTest::newRow("50, darkest 20: shifted by min")
            << QVector<float>{20, 30, 40} << 50 << QVector<float>{40, 50, 60};
        QTest::newRow("100") << QVector<float>{0, 50, 100} << 100 << QVector<float>{0, 50, 99};
        // Contrast 0 halves the range around its middle: 0 moves to 25, and 100, held at level
        // 99.9, lands on 74.95 and is cut to 74.9.
        QTest::newRow("0") << QVector<float>{0, 50, 100} << 0 << QVector<float>{25, 50, 74.9f};
        QTest::newRow("75") << QVector<float>{0, 50, 100} << 75 << QVector<float>{0, 50, 99};
        // The range of 80 shrinks to three quarters, 60, around its middle 40, giving 10 to 70.
        QTest::newRow("25") << QVector<float>{0, 40, 80} << 25 << QVector<float>{10, 40, 70};
        QTest::newRow("equal values, 50") << QVector<float>{30, 30, 30} << 50 << QVector<float>{30, 30, 30};
        QTest::newRow("equal values, 0") << QVector<float>{30, 30, 30} << 0 << QVector<float>{30, 30, 30};
        // A plane of equal values has no range to stretch. It stays as it is at contrast 0 and 50
        // and goes to the cap at 100.
        QTest::newRow("equal values, 100") << QVector<float>{30, 30, 30} << 100 << QVector<float>{99, 99, 99};
    }
    void contrastMapping()
    {
        QFETCH(QVector<float>, in);
        QFETCH(int, contrast);
        QFETCH(QVector<float>, out);
        // Width n, height 2: both rows carry the same values, so [x][y] indexing is exercised.
        const int n = in.size();
        Plane p(n, 2), q(n, 2);
        for (int x = 0; x < n; ++x)
            p.ptr()[x][0] = p.ptr()[x][1] = in[x];
        ColorTools ct;
        ct.adjustContrast(p.ptr(), q.ptr(), n, 2, contrast);
        for (int x = 0; x < n; ++x) {
            for (int y = 0; y < 2; ++y)
                QVERIFY2(qAbs(q.ptr()[x][y] - out[x]) < 1e-4f,
                         qPrintable(QString("x %1: %2, expected %3").arg(x).arg(q.ptr()[x][y]).arg(out[x])));
        }
    }

    void contrastLeavesLevelsOrdered()
    {
        // Every level of a full ramp at contrast 50 stays where it is when the minimum is 0.
        Plane p(1000, 1), q(1000, 1);
        // The added 0.01 keeps each value clear of the step below it; a float just under x / 10
        // would otherwise be cut to the previous level.
        for (int x = 0; x < 1000; ++x)
            p.ptr()[x][0] = x / 10.0f + 0.01f;
        // The minimum must be exactly 0, since at contrast 50 the levels move up by the minimum.
        p.ptr()[0][0] = 0;
        ColorTools ct;
        ct.adjustContrast(p.ptr(), q.ptr(), 1000, 1, 50);
        // Stops at level 98.9, just before the cap at 99.
        for (int x = 0; x < 990; ++x)
            QVERIFY2(qAbs(q.ptr()[x][0] - x / 10.0f) < 1e-4f, qPrintable(QString::number(x)));
    }

    // The operations without a caller, by their formulas.
    void otherOperations()
    {
        ColorTools ct;
        float L, a, b;
        ct.lchToLab(50, 10, 90, L, a, b);
        QCOMPARE(L, 50.0f);
        QVERIFY(qAbs(a) < 1e-4f && qAbs(b - 10) < 1e-6f);
        // 180.00015 is the hue labToLch gives for (-1, 0), so the way back must arrive at a* = -10
        // and b* = 0.
        ct.lchToLab(50, 10, 180.00015f, L, a, b);
        QVERIFY(qAbs(a + 10) < 1e-6f && qAbs(b) < 1e-6f);

        QCOMPARE(ct.deltaL(40, 52.5f), 12.5f);
        // Sum of the absolute band differences: 50 + 30 + 10 + 10 + 30 + 50 = 180.
        QCOMPARE(ct.deltaIntensite(10, 20, 30, 40, 50, 60, 60, 50, 40, 30, 20, 10), 180);
        ct.setPonderation(0.55f);
        QCOMPARE(ct.deltaL(40, 52.5f), 12.5f * 0.55f);
        QCOMPARE(ct.deltaIntensite(10, 20, 30, 40, 50, 60, 60, 50, 40, 30, 20, 10), 99); // 180 x 0.55 = 99.0000x
        ct.setPonderation(0.5f);
        QCOMPARE(ct.deltaIntensite(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0); // 0.5 truncated
        // The same object serves the checks below, so the weight goes back to 1.
        ct.setPonderation(1.0f);

        // A small argument takes the linear branch, while 0.125 below takes the cube root, 0.5.
        QCOMPARE(ct.H(0.001f), 7.787f * 0.001f + 0.137931f);
        QVERIFY(qAbs(ct.H(0.125f) - 0.5f) < 1e-5f);

        ct.rgbToLab(255, 255, 255, L, a, b);
        QVERIFY(qAbs(L - 100.0f) < 0.02f && qAbs(a) < 0.02f && qAbs(b) < 0.02f);
        ct.rgbToLab(0, 0, 0, L, a, b);
        QVERIFY(qAbs(L) < 1e-3f && qAbs(a) < 1e-3f && qAbs(b) < 1e-3f);

        int r, g, bl;
        ct.labToRgb(100, 0, 0, r, g, bl);
        QCOMPARE(QVector<int>({r, g, bl}), QVector<int>({255, 255, 255}));
        // The lowest channel value that comes out is 1, so black reads 1, 1, 1 and not zeros.
        ct.labToRgb(0, 0, 0, r, g, bl);
        QCOMPARE(QVector<int>({r, g, bl}), QVector<int>({1, 1, 1}));
        ct.labToRgb(50, 80, 0, r, g, bl); // saturated magenta-red: green limited to 0 -> 1
        QVERIFY(r > 150 && g == 1 && bl > 40);

        // The instrument's white in linear RGB is (1, 1, 1), give or take rounding.
        ct.spectrumToRgb(1323, 1267, 1171, 1176, 1158, 1142, r, g, bl);
        QVERIFY2(qAbs(r - 255) <= 1 && qAbs(g - 255) <= 1 && qAbs(bl - 255) <= 1,
                 qPrintable(QString("%1 %2 %3").arg(r).arg(g).arg(bl)));
        ct.spectrumToRgb(2646, 2534, 2342, 2352, 2316, 2284, r, g, bl); // twice the white: no limiting
        QVERIFY(r > 500 && g > 500 && bl > 500);

        QCOMPARE(ct.getCalibration(), QVector<float>({0, 0, 0}));
        ct.setCalibration(1, -2, 0.5f);
        QCOMPARE(ct.getCalibration(), QVector<float>({1, -2, 0.5f}));
        float x = 10, y = 20, z = 30;
        // The stored offsets are added in place: 10 + 1, 20 - 2 and 30 + 0.5.
        ct.calibration(x, y, z);
        QCOMPARE(QVector<float>({x, y, z}), QVector<float>({11, 18, 30.5f}));
        x = y = z = 0;
        // Has to be announced before the call that prints it; the test fails if the message does
        // not come. Three zeros are left alone although offsets are set.
        QTest::ignoreMessage(QtDebugMsg, "White balance annulée : valeurs non concluantes;");
        ct.calibration(x, y, z);
        QCOMPARE(QVector<float>({x, y, z}), QVector<float>({0, 0, 0}));

        Plane p(2, 2), q(2, 2);
        p.ptr()[0][0] = 0;
        p.ptr()[0][1] = 40;
        p.ptr()[1][0] = 95;
        p.ptr()[1][1] = 50.5f;
        // Slider 60 adds 10 to each value: 0 becomes 10, and 95 would reach 105 and is capped at
        // 99.
        ct.adjustLightness(p.ptr(), q.ptr(), 2, 2, 60);
        QCOMPARE(q.ptr()[0][0], 10.0f);
        QCOMPARE(q.ptr()[0][1], 50.0f);
        QCOMPARE(q.ptr()[1][0], 99.0f);
        QCOMPARE(q.ptr()[1][1], 60.5f);
        // Slider 0 takes 50 away: 40 would fall to -10 and is held at 0, while 95 becomes 45.
        ct.adjustLightness(p.ptr(), q.ptr(), 2, 2, 0);
        QCOMPARE(q.ptr()[0][1], 0.0f);
        QCOMPARE(q.ptr()[1][0], 45.0f);
    }
};

// No GUI application is created; QImage and QColor work without one, so the test needs no display.
QTEST_GUILESS_MAIN(TestColorTools)
#include "tst_colortools.moc"
