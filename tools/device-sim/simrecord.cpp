#include "simrecord.h"

#include "colortools.h"
#include "demoshades.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Lcg
{
    quint32 state;
    quint32 next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

} // namespace

namespace {

// Geometry of the simulated incisor, along its axis (a, from the incisal edge at low values to the
// gum over the cervical end at high ones) and across it (c). The crown is rounded towards the neck
// and squarer at its incisal end; the automatic contour of the analysis follows such an outline
// (a crown that narrows much towards the neck stops it half-way).
constexpr double kCentreX = 199, kSemiAxisX = 141, kCentreY = 200, kHalfWidth = 96;
constexpr double kIncisalX = kCentreX - kSemiAxisX;
constexpr double kGumX = 300;
constexpr double kIncisalPower = 2.5;

bool inTooth(int a, int c)
{
    const double u = std::fabs(a - kCentreX) / kSemiAxisX, v = std::fabs(c - kCentreY) / kHalfWidth;
    if (a >= kCentreX)
        return u * u + v * v <= 1.0;
    return std::pow(u, kIncisalPower) + std::pow(v, kIncisalPower) <= 1.0;
}

// The gum margin arches towards the root in the middle of the tooth; the papillae on both sides
// come further down.
bool inGum(int a, int c)
{
    const double w = (c - kCentreY) / 115.0;
    return a >= 272.0 + 28.0 * (1.0 - qMin(1.0, w * w));
}

// Where the incisal edge lies at c (the tooth's outline at its incisal end).
double incisalEdge(int c)
{
    const double v = qMin(1.0, std::fabs(c - kCentreY) / kHalfWidth);
    return kCentreX - kSemiAxisX * std::pow(1.0 - std::pow(v, kIncisalPower), 1.0 / kIncisalPower);
}

double smooth(double e0, double e1, double t)
{
    const double s = qBound(0.0, (t - e0) / (e1 - e0), 1.0);
    return s * s * (3 - 2 * s);
}

// sRGB (gamma encoded, D65) of a CIE L*a*b* colour: the camera picture's colour of the pixel.
int srgbChannel(double linear)
{
    const double v =
        linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return qBound(0, int(std::lround(v * 255)), 255);
}

void labToSrgb(const double lab[3], int rgb[3])
{
    const double fy = (lab[0] + 16) / 116, fx = fy + lab[1] / 500, fz = fy - lab[2] / 200;
    auto inv = [](double f) { return f * f * f > 0.008856 ? f * f * f : (116 * f - 16) / 903.3; };
    const double X = 0.95047 * inv(fx), Y = inv(fy), Z = 1.08883 * inv(fz);
    rgb[0] = srgbChannel(3.2406 * X - 1.5372 * Y - 0.4986 * Z);
    rgb[1] = srgbChannel(-0.9689 * X + 1.8758 * Y + 0.0415 * Z);
    rgb[2] = srgbChannel(0.0557 * X - 0.2040 * Y + 1.0570 * Z);
}

// The camera's raw colour of a displayed colour: the program shows the camera picture through its
// colour correction (R' = 1.5 R - 0.46 G + 0.04 B + 4.16, and so on, then scaled so that the
// brightest channel is 255), so the sensor records the colour that correction turns back into
// what is seen.
void cameraRaw(const int shown[3], int raw[3])
{
    static const double inverse[3][3] = {
        {0.70162, 0.27796, -0.00253}, {0.12367, 0.95187, 0.03096}, {0.11135, 0.52304, 0.45104}};
    static const double offset[3] = {4.16, 3.86, 3.07};
    for (int r = 0; r < 3; ++r) {
        double v = 0;
        for (int k = 0; k < 3; ++k)
            v += inverse[r][k] * (shown[k] - offset[k]);
        raw[r] = qBound(0, int(std::lround(v)), 255);
    }
}

// A translucent edge shows the dark mouth behind it: darker, bluish grey.
const double kTranslucent[3] = {60.0, -1.5, 2.0};
constexpr double kTranslucentDepth = 18.0;

struct Patient
{
    const char* name;
    const char* tooth;
    SimRecord::Look look;
};

const Patient kPatients[] = {
    {"Louise Bernard", "11", {{72.5f, 3.5f, 24.5f}, {78.0f, 1.5f, 18.0f}, {81.5f, -0.5f, 11.0f}}},
    {"Marc Petit", "21", {{68.5f, 4.5f, 26.0f}, {74.5f, 2.5f, 21.5f}, {80.5f, 0.5f, 14.5f}}},
    {"Chloé Garnier", "12", {{73.5f, 1.5f, 25.0f}, {79.5f, 0.0f, 16.0f}, {81.5f, -0.5f, 10.5f}}},
    {"Jean Moreau", "22", {{66.0f, 3.0f, 21.5f}, {75.5f, 1.0f, 17.0f}, {77.0f, 0.0f, 13.0f}}},
    {"Inès Faure", "11", {{74.0f, 1.5f, 17.5f}, {78.5f, 0.5f, 13.5f}, {81.5f, -0.5f, 10.5f}}},
};
constexpr int kPatientCount = int(sizeof kPatients / sizeof kPatients[0]);

} // namespace

SimRecord::SimRecord(const SimRecord& other) = default;
SimRecord::SimRecord(SimRecord&& other) noexcept = default;
SimRecord& SimRecord::operator=(const SimRecord& other) = default;
SimRecord& SimRecord::operator=(SimRecord&& other) noexcept = default;
SimRecord::~SimRecord() = default;

void SimRecord::shadeAlong(const Look& look, double position, double lab[3])
{
    // Incisal third, then middle, then cervical third, blended where they meet.
    const double toMiddle = smooth(0.28, 0.38, position), toCervical = smooth(0.62, 0.72, position);
    for (int k = 0; k < 3; ++k) {
        const double upper = look.incisal[k] + (look.middle[k] - look.incisal[k]) * toMiddle;
        lab[k] = upper + (look.cervical[k] - upper) * toCervical + look.shift[k];
    }
}

SimRecord SimRecord::synthetic(quint32 seed, bool newFormat)
{
    SimRecord r = ofLook(kPatients[seed % kPatientCount].look, seed, newFormat);
    r.patient = QStringLiteral("Patient %1").arg(seed);
    r.tooth = QString::number(11 + seed % 38);
    r.setTime(2024, 3, 5, 10, static_cast<int>(seed % 60));
    return r;
}

SimRecord SimRecord::demo(int index, bool newFormat)
{
    // Positions 0 and 1: the first patient twice; then the others in turn.
    const int p = index < 2 ? 0 : (index - 1) % kPatientCount;
    Look look = kPatients[p].look;
    if (index == 1) {
        // Darker and a little more saturated: about 2.5 delta E from the first acquisition.
        look.shift[0] = -2.0f;
        look.shift[1] = 0.5f;
        look.shift[2] = 1.5f;
    } else if (index > kPatientCount) {
        // Later rounds of the list: the same patients, measured a little lighter each time.
        look.shift[0] = 0.5f * float((index - 1) / kPatientCount);
    }
    SimRecord r = ofLook(look, quint32(index + 1), newFormat);
    r.patient = QString::fromUtf8(kPatients[p].name);
    r.tooth = QString::fromLatin1(kPatients[p].tooth);
    return r;
}

SimRecord SimRecord::ofLook(const Look& look, quint32 seed, bool newFormat)
{
    SimRecord r;
    r.type = 0;
    r.newFormat = newFormat;
    r.lambdaType = newFormat ? 1 : 0;
    r.patient = QStringLiteral("Patient %1").arg(seed);
    r.userText = QStringLiteral("1Dr Sim");
    r.secondText = QStringLiteral("sim");
    r.tooth = QStringLiteral("11");
    r.setTime(2024, 3, 5, 10, static_cast<int>(seed % 60));
    Lcg rng{seed * 2654435761u + 1u};
    // The bands are what the device reads against the calibration its records carry (the
    // program's default one), so that the record reads back the look's colours.
    const ColorTools& colour = DemoShades::reference();
    const QVector<float> white = colour.white();
    static const quint16 gum[6] = {150, 160, 200, 250, 600, 550};
    static const quint16 background[6] = {40, 40, 40, 40, 40, 40};
    static const int gumRgb[3] = {200, 80, 90}, backRgb[3] = {20, 20, 20};
    for (auto& plane : r.planes)
        plane.resize(SAMPLES);
    // The tooth stands upright in the picture, as the device takes it: its axis along the data
    // columns, the gum at the low columns (the top of the picture shown), the incisal edge at the
    // high ones.
    double along[SIDE][3];
    for (int a = 0; a < SIDE; ++a)
        shadeAlong(look, qBound(0.0, (a - kIncisalX) / (kGumX - kIncisalX), 1.0), along[a]);
    for (int x = 0; x < SIDE; ++x) {
        for (int y = 0; y < SIDE; ++y) {
            const int p = x * SIDE + y;
            const int a = SIDE - 1 - y; // along the axis, from the incisal edge (low) to the gum
            const int c = x;            // across the tooth
            const bool gumHere = inGum(a, c);
            const bool toothHere = !gumHere && inTooth(a, c);
            int bands[6];
            int rgb[3];
            if (toothHere) {
                double lab[3] = {along[a][0], along[a][1], along[a][2]};
                // The sides turn away from the light.
                const double v = (c - kCentreY) / kHalfWidth;
                lab[0] -= 3.0 * v * v * v * v * v * v;
                const double translucent =
                    0.85 * qBound(0.0, 1.0 - (a - incisalEdge(c)) / kTranslucentDepth, 1.0);
                for (int k = 0; k < 3; ++k)
                    lab[k] += (kTranslucent[k] - lab[k]) * translucent;
                const std::array<double, 6> reflectance =
                    DemoShades::reflectance(colour, lab[0], lab[1], lab[2]);
                for (int b = 0; b < 6; ++b)
                    bands[b] = int(
                        std::lround(reflectance[std::size_t(b)] * double(white.value(b, 1000.0f))));
                labToSrgb(lab, rgb);
            } else {
                const quint16* spectrum = gumHere ? gum : background;
                for (int b = 0; b < 6; ++b)
                    bands[b] = spectrum[b];
                const int* c = gumHere ? gumRgb : backRgb;
                std::copy(c, c + 3, rgb);
            }
            for (int b = 0; b < 6; ++b) {
                const int v = bands[b] + static_cast<int>(rng.next() % 17) - 8;
                r.planes[b + 1][p] = static_cast<quint16>(qBound(1, v, 2047));
            }
            // Camera: a BGGR mosaic of the pixel's raw colour, 10-bit samples.
            int raw[3];
            cameraRaw(rgb, raw);
            const int channel = (x % 2 == 0 && y % 2 == 0) ? 2 : (x % 2 == 1 && y % 2 == 1) ? 0 : 1;
            r.planes[0][p] = static_cast<quint16>(raw[channel] << 2);
        }
    }
    // Alpha matrix: no offsets, identity mix; calibration (new format): the reference's white,
    // gains and normaliser.
    r.alpha = QByteArray(168, '\0');
    for (int i = 0; i < 6; ++i)
        qToLittleEndian<float>(1.0f, r.alpha.data() + ((i + 1) * 6 + i) * 4);
    r.calibration = QByteArray(52, '\0');
    if (newFormat) {
        const QVector<float> gain = colour.gain();
        for (int i = 0; i < 6; ++i) {
            qToLittleEndian<float>(white.value(i), r.calibration.data() + i * 4);
            qToLittleEndian<float>(gain.value(i), r.calibration.data() + 24 + i * 4);
        }
        qToLittleEndian<float>(colour.normaliser(), r.calibration.data() + 48);
    }
    return r;
}

void SimRecord::setTime(int year, int month, int day, int hour, int minute)
{
    time[0] = static_cast<unsigned char>(minute);
    time[1] = static_cast<unsigned char>(hour);
    time[2] = static_cast<unsigned char>(day);
    time[3] = static_cast<unsigned char>(month);
    time[4] = static_cast<unsigned char>(year - 2000);
}

QByteArray SimRecord::packPlane(const quint16* samples, int count)
{
    QByteArray out(count / 8 * 11, '\0');
    unsigned char* o = reinterpret_cast<unsigned char*>(out.data());
    qint64 bit = 0;
    for (int i = 0; i < count; ++i) {
        const quint16 v = samples[i] & 0x7FF;
        for (int k = 10; k >= 0; --k, ++bit) {
            if (v & (1 << k))
                o[bit >> 3] |= static_cast<unsigned char>(0x80 >> (bit & 7));
        }
    }
    return out;
}

QByteArray SimRecord::unpackedPlane(int p) const
{
    QByteArray out(SAMPLES * 2, '\0');
    for (int i = 0; i < SAMPLES; ++i)
        qToLittleEndian<quint16>(planes[p][i], out.data() + 2 * i);
    return out;
}

QByteArray SimRecord::interleavedBands() const
{
    QByteArray out(SAMPLES * 12, '\0');
    char* o = out.data();
    for (int i = 0; i < SAMPLES; ++i)
        for (int b = 0; b < 6; ++b, o += 2)
            qToLittleEndian<quint16>(planes[b + 1][i], o);
    return out;
}

void SimRecord::zeroRow(int plane, int row)
{
    std::fill(planes[plane].begin() + row * SIDE, planes[plane].begin() + (row + 1) * SIDE, 0);
}

QByteArray SimRecord::textField(const QString& text)
{
    QByteArray f = text.toUtf8().left(25);
    f.append(QByteArray(25 - f.size(), '\0'));
    return f;
}

QByteArray SimRecord::listEntry() const
{
    QByteArray e(LIST_ENTRY, '\0');
    e[0] = static_cast<char>(type);
    if (type != 255) {
        e.replace(1, 25, textField(patient));
        e.replace(26, 25, textField(userText));
        e[51] = static_cast<char>(lambdaType);
        e.replace(52, 25, textField(secondText));
        for (int i = 0; i < 5; ++i)
            e[78 + i] = static_cast<char>(time[i]);
    }
    return e;
}

QByteArray SimRecord::wifiBlock() const
{
    QByteArray b(WIFI_BLOCK, '\0');
    b.replace(0, 25, textField(patient));
    b.replace(25, 25, textField(secondText));
    b[50] = newFormat ? 1 : 0;
    b.replace(51, 25, textField(tooth));
    for (int i = 0; i < 5; ++i)
        b[79 + i] = static_cast<char>(time[i]);
    b.replace(250, 168, alpha.leftJustified(168, '\0', true));
    b.replace(440, 52, calibration.leftJustified(52, '\0', true));
    for (int p = 0; p < 7; ++p)
        b.replace(500 + p * PACKED, PACKED, packedPlane(p));
    return b;
}
