#include "simrecord.h"

#include <QtEndian>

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

SimRecord SimRecord::synthetic(quint32 seed, bool newFormat)
{
    SimRecord r;
    r.type = 0;
    r.newFormat = newFormat;
    r.lambdaType = newFormat ? 1 : 0;
    r.patient = QStringLiteral("Patient %1").arg(seed);
    r.userText = QStringLiteral("1Dr Sim");
    r.secondText = QStringLiteral("sim");
    r.tooth = QString::number(11 + seed % 38);
    r.setTime(2024, 3, 5, 10, static_cast<int>(seed % 60));
    Lcg rng{seed * 2654435761u + 1u};
    static const quint16 tooth[6] = {400, 420, 450, 470, 480, 500};
    static const quint16 gum[6] = {150, 160, 200, 250, 600, 550};
    static const quint16 background[6] = {40, 40, 40, 40, 40, 40};
    for (auto& plane : r.planes)
        plane.resize(SAMPLES);
    for (int x = 0; x < SIDE; ++x) {
        for (int y = 0; y < SIDE; ++y) {
            const double dx = (x - 200) / 140.0, dy = (y - 200) / 100.0;
            const bool inGum = x >= 300;
            const bool inTooth = dx * dx + dy * dy <= 1.0;
            const quint16* spectrum = inGum ? gum : inTooth ? tooth : background;
            const int p = x * SIDE + y;
            for (int b = 0; b < 6; ++b) {
                const int v = spectrum[b] + static_cast<int>(rng.next() % 21) - 10;
                r.planes[b + 1][p] = static_cast<quint16>(qBound(1, v, 2047));
            }
            // Camera: a BGGR mosaic of the region's colour, 10-bit samples.
            const int channel = (x % 2 == 0 && y % 2 == 0) ? 2 : (x % 2 == 1 && y % 2 == 1) ? 0 : 1;
            static const int toothRgb[3] = {230, 220, 200}, gumRgb[3] = {200, 80, 90},
                             backRgb[3] = {20, 20, 20};
            const int* rgb = inGum ? gumRgb : inTooth ? toothRgb : backRgb;
            r.planes[0][p] = static_cast<quint16>(rgb[channel] << 2);
        }
    }
    // Alpha matrix: no offsets, identity mix; calibration: white references, unit gains.
    r.alpha = QByteArray(168, '\0');
    for (int i = 0; i < 6; ++i)
        qToLittleEndian<float>(1.0f, r.alpha.data() + ((i + 1) * 6 + i) * 4);
    r.calibration = QByteArray(52, '\0');
    if (newFormat) {
        for (int i = 0; i < 6; ++i) {
            qToLittleEndian<float>(4000.0f + 200 * i, r.calibration.data() + i * 4);
            qToLittleEndian<float>(1.0f, r.calibration.data() + 24 + i * 4);
        }
        qToLittleEndian<float>(1.0f, r.calibration.data() + 48);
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
