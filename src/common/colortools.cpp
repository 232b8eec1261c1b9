/*
 * Converts six-band readings to Lab and RGB, compares colours and adjusts grey images. The
 * conversions weight the bands with gains and matching functions and divide by a white point that
 * refreshWhite computes ahead of time, so it has to run after any change to the gains, white,
 * normaliser or matching table. While those values are unusable, m_convertible is false and the
 * conversions give zeros. The lightness weight m_ponderation is shared by the difference methods,
 * and the image methods work on percent planes addressed as [x][y].
 */
#include "colortools.h"

#include <QDebug>
#include <QtAlgorithms>
#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// To int toward zero without undefined behaviour on NaN or out-of-range values.
int truncToInt(double v)
{
    // NaN is the one value that differs from itself. It has to be caught first, as both range
    // tests below are false for it.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// The ceiling is 99, not 100: once scaled by 2.55 and truncated, the brightest grey an image
// receives is 252.
float clampPercent(float v)
{
    if (v > 99.0f)
        return 99.0f;
    if (v < 0.0f)
        return 0.0f;
    return v;
}

// Cube root in double precision of a positive value, for the conversion of every pixel: the
// library's cbrt costs more than the rest of the conversion. An estimate from the exponent
// bits, two Halley steps and a final Newton step give a result within a few units of the last
// place of std::cbrt, and the same value once rounded to float for every float argument.
double cubeRoot(double x)
{
    // The bit estimate holds for positive normal numbers only. Zero, negative, NaN, infinite and
    // subnormal arguments go to the library; the negated comparison is what catches NaN.
    if (!(x > 0.0) || !std::isfinite(x) || x < std::numeric_limits<double>::min())
        return std::cbrt(x);
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // Dividing the bits by 3 divides the exponent by 3, and the constant makes up for the part of
    // the exponent bias lost that way. For x = 8 the estimate is about 1.967, and the first Halley
    // step already brings it to about 2.0000.
    bits = bits / 3 + 0x2A9F789400000000ull;
    double y;
    std::memcpy(&y, &bits, sizeof y);
    for (int i = 0; i < 2; ++i) {
        const double y3 = y * y * y;
        y = y * (y3 + 2.0 * x) / (2.0 * y3 + x);
    }
    return y - (y - x / (y * y)) * (1.0 / 3.0);
}

// Linear RGB of CIE XYZ (sRGB primaries, D65).
void xyzToLinearRgb(float X, float Y, float Z, float& R, float& G, float& B)
{
    R = 3.24071f * X - 1.53726f * Y - 0.498571f * Z;
    G = -0.969258f * X + 1.87599f * Y + 0.0415557f * Z;
    B = 0.0556352f * X - 0.203996f * Y + 1.05707f * Z;
}

} // namespace

ColorTools::ColorTools()
    : m_normaliser(1323.17f)
    , m_ponderation(1.0f)
    , m_gain{1.0f, 1.0364f, 1.126f, 1.113f, 1.133f, 1.152f}
    , m_white{1323.17f, 1267.01f, 1170.58f, 1176.0f, 1158.0f, 1141.98f}
    , m_calibration{0.0f, 0.0f, 0.0f}
    // CIE 1931 2-degree observer at 450, 470, 530, 590, 625 and 660 nm.
    , m_matching{{0.3362f, 0.038f, 1.77211f}, {0.19536f, 0.09098f, 1.28764f},
                 {0.1655f, 0.862f, 0.04216f}, {1.0263f, 0.757f, 0.0011f},
                 {0.7514f, 0.321f, 0.0001f},  {0.1649f, 0.061f, 0.0f}}
{
    refreshWhite();
}

// Clears the cached values before testing anything, so each early return leaves the object in the
// state where conversions are refused. The size test matters because setCalibrationData calls this
// with emptied lists.
void ColorTools::refreshWhite()
{
    m_convertible = false;
    m_whiteOverN = {0.0f, 0.0f, 0.0f};
    m_sumY = 0.0f;
    if (m_gain.size() != BANDS || m_white.size() != BANDS || m_matching.size() != BANDS
        || m_normaliser == 0.0f)
        return;
    Xyz w = {0.0f, 0.0f, 0.0f};
    float n = 0.0f;
    for (int i = 0; i < BANDS; ++i) {
        // With the constructor's values, band 0 gives 1 x 1323.17 / 1323.17 = 1 and band 1 gives
        // 1.0364 x 1267.01 / 1323.17, about 0.992.
        const float wi = m_gain[i] * m_white[i] / m_normaliser;
        const Xyz& m = m_matching[i];
        w.x += m.x * wi;
        w.y += m.y * wi;
        w.z += m.z * wi;
        n += m.y;
    }
    if (n == 0.0f)
        return;
    m_sumY = n;
    m_whiteOverN = {w.x / n, w.y / n, w.z / n};
    // A white of zero weighted sums would divide by zero.
    m_convertible = m_whiteOverN.x != 0.0f && m_whiteOverN.y != 0.0f && m_whiteOverN.z != 0.0f;
}

// Weights a reading as refreshWhite weights the white, so that the two can be divided by each
// other. bands must point to at least six values; on false, sample is left untouched.
bool ColorTools::sampleOverN(const int* bands, Xyz& sample) const
{
    if (!m_convertible)
        return false;
    // Plain arrays so that the six scalings can run as packed operations; the sums keep
    // their band order.
    const float* gain = m_gain.constData();
    float s[BANDS];
    for (int i = 0; i < BANDS; ++i)
        s[i] = gain[i] * static_cast<float>(bands[i]) / m_normaliser;
    const Xyz* m = m_matching.constData();
    float x = 0.0f, y = 0.0f, z = 0.0f;
    for (int i = 0; i < BANDS; ++i) {
        x += m[i].x * s[i];
        y += m[i].y * s[i];
        z += m[i].z * s[i];
    }
    sample = {x / m_sumY, y / m_sumY, z / m_sumY};
    return true;
}

// The outputs are zeroed first, so a list that is too short or an unusable calibration reads as
// black. Values beyond the sixth are ignored.
void ColorTools::spectrumToLab(const QVector<int>& spectrum, float& L, float& a, float& b) const
{
    L = a = b = 0.0f;
    Xyz s;
    if (spectrum.size() < BANDS || !sampleOverN(spectrum.constData(), s))
        return;
    // Ratios to the white: a reading equal to it gives 1 on each axis, hence L = 116 - 16 = 100
    // and a = b = 0.
    const float tX = s.x / m_whiteOverN.x;
    const float tY = s.y / m_whiteOverN.y;
    const float tZ = s.z / m_whiteOverN.z;
    // Both branches are computed so the three roots can run side by side.
    auto f = [](float t) -> float {
        const float root = static_cast<float>(cubeRoot(static_cast<double>(t)));
        const float linear = (903.3f * t + 16.0f) / 116.0f;
        // Near black the straight line replaces the root. At t = 0 it gives 16 / 116, which makes
        // L exactly the 0 expected of black, up to rounding.
        return t > 0.008856 ? root : linear;
    };
    const float fX = f(tX), fY = f(tY), fZ = f(tZ);
    L = 116.0f * fY - 16.0f;
    a = 500.0f * (fX - fY);
    b = 200.0f * (fY - fZ);
}

// Chroma is the distance from the grey axis and hue the angle around it. atan2 gives negative
// angles for negative b, which are brought up by a full turn: a = 0, b = -1 gives about -90, then
// 270.
void ColorTools::labToLch(float L, float a, float b, float& Lout, float& C, float& h) const
{
    Lout = L;
    C = std::sqrt(a * a + b * b);
    const float angle = std::atan2(b, a);
    const float degrees = angle * 180.0f;
    // 3.14159, not pi: stored hue angles were computed with it. The turn is added before the
    // value is rounded to float.
    double hue = static_cast<double>(degrees) / 3.14159;
    if (angle < 0.0f)
        hue += 360.0;
    h = static_cast<float>(hue);
}

// The weight is applied before squaring, so it acts on lightness alone. Differences of 2, 1 and 2
// give 3 with a weight of 1, and about 4.58 with a weight of 2.
float ColorTools::deltaE(float L1, float a1, float b1, float L2, float a2, float b2) const
{
    const float dL = m_ponderation * (L1 - L2);
    const float da = a1 - a2;
    const float db = b1 - b2;
    const double sum =
        static_cast<double>(dL) * dL + static_cast<double>(da) * da + static_cast<double>(db) * db;
    return static_cast<float>(std::sqrt(sum));
}

// Not symmetric: the chroma and hue divisors come from the first colour alone, so it acts as the
// reference and swapping the arguments can change the result. A reference chroma of 20 gives
// divisors of 1.9 and 1.3.
float ColorTools::deltaE94(float L1, float a1, float b1, float L2, float a2, float b2) const
{
    const float C1 =
        std::sqrt(static_cast<float>(static_cast<double>(a1) * a1 + static_cast<double>(b1) * b1));
    const float C2 =
        std::sqrt(static_cast<float>(static_cast<double>(a2) * a2 + static_cast<double>(b2) * b2));
    const float dL = (L1 - L2) * m_ponderation;
    const float da = a1 - a2;
    const float db = b1 - b2;
    const float dC = C1 - C2;
    // The hue part is what remains of the a/b distance once the chroma part is taken out.
    const double dH2 =
        static_cast<double>(da) * da + static_cast<double>(db) * db - static_cast<double>(dC) * dC;
    // Rounding can make it slightly negative for two colours of the same hue angle.
    const double dH = dH2 > 0.0 ? std::sqrt(dH2) : 0.0;
    const float sC = 1.0f + 0.045f * C1;
    const float sH = 1.0f + 0.015f * C1;
    const double tC = dC / static_cast<double>(sC);
    const double tH = dH / static_cast<double>(sH);
    return static_cast<float>(std::sqrt(static_cast<double>(dL) * dL + tC * tC + tH * tH));
}

// Rescales the six values in place to a total of 6000. Each is rounded down, so the total can fall
// short by up to 5. Six zeros stay zeros, since the sum of 1 only prevents a division by zero.
void ColorTools::spectrumNormalisation(quint16& c1, quint16& c2, quint16& c3, quint16& c4,
                                       quint16& c5, quint16& c6)
{
    quint32 sum = quint32(c1) + c2 + c3 + c4 + c5 + c6;
    if (sum == 0)
        sum = 1;
    // floor(c x 6000 / sum) for six numerators with one division: with l = ceil(log2 sum) and
    // m = ceil(2^(29 + l) / sum), floor(n / sum) = (n x m) >> (29 + l) for every n below 2^29
    // (Granlund and Montgomery), and c x 6000 <= 65535 x 6000 < 2^29. Since sum < 2^19,
    // m <= 2^30 and n x m < 2^59.
    const int l = sum > 1 ? 32 - qCountLeadingZeroBits(sum - 1) : 0;
    const int shift = 29 + l;
    // With six values of 200, sum = 1200, l = 11 and shift = 40, so m = 916259690; 1200000 x m
    // shifted right by 40 gives 1000.
    const quint64 m = ((quint64(1) << shift) + sum - 1) / sum;
    auto scale = [m, shift](quint16& c) {
        c = static_cast<quint16>((quint64(c) * 6000u * m) >> shift);
    };
    scale(c1);
    scale(c2);
    scale(c3);
    scale(c4);
    scale(c5);
    scale(c6);
}

// The old calibration is dropped before the length is checked, so a refused record leaves no
// calibration at all. True means the record was read; whether its values allow conversions is
// decided by refreshWhite.
bool ColorTools::setCalibrationData(QByteArray record)
{
    m_white.clear();
    m_gain.clear();
    m_normaliser = 0.0f;
    refreshWhite();
    if (record.size() != CALIBRATION_RECORD_SIZE)
        return false;
    // The record is a run of little-endian floats: six whites, six gains from byte 24, the
    // normaliser at byte 48. Copying the bits with memcpy avoids reading a float through a pointer
    // of another type.
    auto floatAt = [&record](int index) {
        const quint32 bits = qFromLittleEndian<quint32>(record.constData() + 4 * index);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    };
    for (int i = 0; i < BANDS; ++i)
        m_white.append(floatAt(i));
    for (int i = 0; i < BANDS; ++i)
        m_gain.append(floatAt(BANDS + i));
    m_normaliser = floatAt(2 * BANDS);
    refreshWhite();
    return true;
}

// Chooses a text colour readable on the background: lightness 128 gives black, 127 gives white.
QColor ColorTools::getCorrespondingColor(QColor background)
{
    return background.lightness() > 127 ? QColor(Qt::black) : QColor(Qt::white);
}

// Returns an opaque grey picture and leaves the source unchanged. Contrast is applied before
// brightness, and a brightness of 50 adds nothing while 70 adds 20 percent points.
QImage ColorTools::adjustBrightnessAndContrast(QImage* picture, int brightness, int contrast) const
{
    if (!picture)
        return QImage();
    QImage result = picture->copy();
    // Grey values cannot be written as palette indexes.
    if (result.format() == QImage::Format_Indexed8 || result.format() == QImage::Format_Mono
        || result.format() == QImage::Format_MonoLSB)
        result = result.convertToFormat(QImage::Format_RGB32);
    const int width = picture->width();
    const int height = picture->height();
    if (width <= 0 || height <= 0)
        return result;

    // One block per plane, stored column by column, with a pointer to each column. This gives
    // adjustContrast its [x][y] access without an allocation per column.
    std::vector<float> planeP(static_cast<size_t>(width) * static_cast<size_t>(height));
    std::vector<float> planeQ(planeP.size());
    std::vector<float*> p(static_cast<size_t>(width)), q(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        p[size_t(x)] = planeP.data() + size_t(x) * size_t(height);
        q[size_t(x)] = planeQ.data() + size_t(x) * size_t(height);
    }
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            const QRgb c = picture->pixel(x, y);
            // The three weights add up to 1, so dividing by 2.55 brings 0 to 255 onto 0 to 100.
            p[size_t(x)][y] =
                (0.2126f * qRed(c) + 0.7152f * qGreen(c) + 0.0722f * qBlue(c)) / 2.55f;
        }
    }
    adjustContrast(p.data(), q.data(), width, height, contrast);
    const float shift = static_cast<float>(brightness - 50);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            const float v = clampPercent(q[size_t(x)][y] + shift);
            const int g = static_cast<int>(v * 2.55f);
            result.setPixel(x, y, qRgba(g, g, g, 255));
        }
    }
    return result;
}

// Sorts the values into 1000 levels of a tenth of a percent and computes one result per level
// instead of one per pixel. The first pass marks the levels in use and finds the extremes; the
// last reads the table with the same levelOf, so it meets only levels that were filled.
void ColorTools::adjustContrast(float** in, float** out, int width, int height, int contrast) const
{
    constexpr int LEVELS = 1000;
    bool occupied[LEVELS] = {};
    auto levelOf = [](float v10) {
        if (v10 >= float(LEVELS))
            return LEVELS - 1; // a white pixel gives exactly 100 %
        return v10 > 0.0f ? static_cast<int>(v10) : 0;
    };
    float mn = 9999999.0f;
    float mx = 0.0f;
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            const float v10 = in[x][y] * 10.0f;
            occupied[levelOf(v10)] = true;
            if (v10 < mn)
                mn = v10;
            if (v10 > mx)
                mx = v10;
        }
    }

    // At 50 the extremes stay as they are, and increases act five times as strongly as decreases.
    // With extremes 200 and 800, a contrast of 60 gives k = 250 and bounds -50 and 1050; 40 gives
    // k = -50 and bounds 250 and 750.
    const float c = static_cast<float>(contrast - 50) / 100.0f;
    const float s = c < 0.0f ? c : 5.0f * c;
    const float range = mx - mn;
    const float mid = mn + 0.5f * range;
    const float k = s * mid;
    const float newMin = mn - k;
    const float newMax = mx + k;
    // A strong decrease can make the bounds cross, and both then become the middle. Extremes 400
    // and 600 at contrast 0 give 650 and 350, so lo = hi = 500.
    const float lo = newMin > newMax ? mid : newMin;
    const float hi = newMax < newMin ? mid : newMax;
    const float d = range == 0.0f ? 1.0f : range; // all values equal

    // In double precision: in float, l x range / range can land just below l, and the neutral
    // contrast would then darken some levels by one step.
    int mapped[LEVELS] = {};
    for (int l = 0; l < LEVELS; ++l) {
        if (occupied[l]) {
            mapped[l] =
                truncToInt(static_cast<double>(l) * (static_cast<double>(hi) - lo) / d + lo);
        }
    }
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y)
            out[x][y] = clampPercent(static_cast<float>(mapped[levelOf(in[x][y] * 10.0f)]) / 10.0f);
    }
}

// Takes effect in deltaE, deltaE94, deltaL and deltaIntensite; the conversions do not use it.
void ColorTools::setPonderation(float weight)
{
    m_ponderation = weight;
}

float ColorTools::getPonderation() const
{
    return m_ponderation;
}

void ColorTools::lchToLab(float L, float C, float h, float& Lout, float& a, float& b) const
{
    Lout = L;
    // Uses the same 3.14159 as labToLch, so that going there and back returns the original a and b
    // up to rounding.
    const double rad = static_cast<double>(h) * 3.14159 / 180.0;
    a = static_cast<float>(C * std::cos(rad));
    b = static_cast<float>(C * std::sin(rad));
}

float ColorTools::deltaL(float L1, float L2) const
{
    return std::fabs(L1 - L2) * m_ponderation;
}

// Adds up the band differences without regard to sign, then weights and truncates: a sum of 7 with
// a weight of 0.5 gives 3.
int ColorTools::deltaIntensite(quint16 a1, quint16 a2, quint16 a3, quint16 a4, quint16 a5,
                               quint16 a6, quint16 b1, quint16 b2, quint16 b3, quint16 b4,
                               quint16 b5, quint16 b6) const
{
    const int sum = std::abs(int(a1) - int(b1)) + std::abs(int(a2) - int(b2))
                    + std::abs(int(a3) - int(b3)) + std::abs(int(a4) - int(b4))
                    + std::abs(int(a5) - int(b5)) + std::abs(int(a6) - int(b6));
    return truncToInt(static_cast<float>(sum) * m_ponderation);
}

// Root and line meet at the threshold, both near 0.2069, so there is no visible jump between dark
// and lighter colours.
float ColorTools::H(float t) const
{
    if (t > 0.008856f)
        return std::pow(t, 0.333333f);
    return 7.787f * t + 0.137931f;
}

// The channels are scaled to 0..1 and used as linear light, with no gamma step; labToRgb has none
// either. Y is not divided by a white value because that of the white is 1.
void ColorTools::rgbToLab(int r, int g, int bl, float& L, float& a, float& b) const
{
    const float fr = r * 0.003922f;
    const float fg = g * 0.003922f;
    const float fb = bl * 0.003922f;
    float X = 0.412424f * fr + 0.357579f * fg + 0.180464f * fb;
    const float Y = 0.212656f * fr + 0.715158f * fg + 0.0721856f * fb;
    float Z = 0.0193324f * fr + 0.119193f * fg + 0.950444f * fb;
    X /= 0.950467f;
    Z /= 1.088969f;
    L = 116.0f * H(Y) - 16.0f;
    a = 500.0f * (H(X) - H(Y));
    b = 200.0f * (H(Y) - H(Z));
}

void ColorTools::labToRgb(float L, float a, float bl, int& r, int& g, int& b) const
{
    const float Y =
        L <= 7.999625f
            ? L * 0.001107f
            : static_cast<float>(std::pow(static_cast<double>((L + 16.0f) * 0.00862f), 3.0));
    const float fy = Y > 0.008856f ? (L + 16.0f) * 0.00862f : (903.3f * Y + 16.0f) * 0.00862f;
    const float fx = fy + 0.002f * a;
    const float fz = fy - 0.005f * bl;
    auto inverse = [](float f) {
        const float f3 = f * f * f;
        return f3 > 0.008856f ? f3 : (116.0f * f - 16.0f) * 0.001107f;
    };
    const float X = inverse(fx) * 0.950467f;
    const float Z = inverse(fz) * 1.088969f;
    float R, G, B;
    xyzToLinearRgb(X, Y, Z, R, G, B);
    // Results run from 1 to 255: 0 gives 1, and the cap of 0.999 gives 254 + 1. The negated test
    // also turns NaN into 0 before the cast.
    auto channel = [](float v) {
        if (v > 0.999f)
            v = 0.999f;
        if (!(v >= 0.0f))
            v = 0.0f;
        return static_cast<int>(v * 255.0f) + 1;
    };
    r = channel(R);
    g = channel(G);
    b = channel(B);
}

// Scales the reading so that the calibrated white lands on the D65 white. The results are
// truncated but not limited to 0..255, so strong colours can fall outside and callers needing
// bytes must clamp them.
void ColorTools::spectrumToRgb(quint16 c1, quint16 c2, quint16 c3, quint16 c4, quint16 c5,
                               quint16 c6, int& r, int& g, int& b) const
{
    r = g = b = 0;
    const int bands[BANDS] = {c1, c2, c3, c4, c5, c6};
    Xyz s;
    if (!sampleOverN(bands, s))
        return;
    const float X = (0.950467f / m_whiteOverN.x) * s.x;
    const float Y = (1.0f / m_whiteOverN.y) * s.y;
    const float Z = (1.088969f / m_whiteOverN.z) * s.z;
    float R, G, B;
    xyzToLinearRgb(X, Y, Z, R, G, B);
    r = truncToInt(R * 255.0f);
    g = truncToInt(G * 255.0f);
    b = truncToInt(B * 255.0f);
}

void ColorTools::calibration(float& x, float& y, float& z) const
{
    // Three exact zeros count as a failed measurement: they are logged and left at zero rather
    // than shifted by the offsets.
    if (x == 0.0f && y == 0.0f && z == 0.0f) {
        qDebug().noquote() << "White balance annulée : valeurs non concluantes;";
        return;
    }
    if (m_calibration.size() < 3)
        return;
    x += m_calibration[0];
    y += m_calibration[1];
    z += m_calibration[2];
}

// These offsets serve calibration() alone. They are independent of the record read by
// setCalibrationData, so the cached white needs no refresh.
void ColorTools::setCalibration(float x, float y, float z)
{
    m_calibration = {x, y, z};
}

QVector<float> ColorTools::getCalibration() const
{
    return m_calibration;
}

// Each result depends only on the value at the same place, so in and out may be the same planes.
// Even at the neutral 50, values above 99 are lowered to 99.
void ColorTools::adjustLightness(float** in, float** out, int width, int height,
                                 int lightness) const
{
    const float shift = static_cast<float>(lightness - 50);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y)
            out[x][y] = clampPercent(in[x][y] + shift);
    }
}
