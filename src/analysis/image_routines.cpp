#include "image.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

using Analysis::Size;
constexpr int Bands = 6;
// More gum pixels than this are needed for a gum vector.
constexpr int MinGumPixels = 5000;
// Newton steps converge in a handful of iterations over the ranges used; the cap only keeps a
// pathological argument from looping.
constexpr int MaxNewtonSteps = 64;

uint udiff(uint a, uint b)
{
    return a > b ? a - b : b - a;
}

// Fifth root of n by Newton steps from 45, stopping when a step moves it by at most 1.
uint fifthRoot(uint n)
{
    uint y = 45;
    uint next = y;
    for (int step = 0; step < MaxNewtonSteps; ++step) {
        const quint64 y4 = quint64(y) * y * y * y;
        next = uint((n / y4 + 4 * quint64(y)) / 5);
        if (udiff(next, y) <= 1 || next == 0)
            break;
        y = next;
    }
    return next;
}

uint cubeRoot(uint a)
{
    uint y = 600;
    uint next = y;
    for (int step = 0; step < MaxNewtonSteps; ++step) {
        const quint64 y2 = quint64(y) * y;
        next = uint((a / y2 + 2 * quint64(y)) / 3);
        if (udiff(next, y) <= 1 || next == 0)
            break;
        y = next;
    }
    return next;
}

uint power2v4(uint a)
{
    // Unsigned 32-bit products, as the fixed-point scale expects (exact for A up to 1000).
    const uint root = fifthRoot(a * a * 1000u);
    return (a * a * root) >> 2;
}

uint linearise(uint c)
{
    if (c <= 10)
        return c * 4880u;
    const uint t = ((c * 10000000u + 140250000u) / 2u) / 1345125u;
    return power2v4(t);
}

uint labF(uint v)
{
    if (v < 13948201u)
        return ((v / 1000u) * 7787u + 217350000u) / 1353694u;
    return cubeRoot(v);
}

int saturate(qint64 v)
{
    return int(std::clamp<qint64>(v, INT_MIN, INT_MAX));
}

int truncateToInt(float v)
{
    if (!std::isfinite(v))
        return 0;
    if (v >= 2147483520.0f)
        return INT_MAX;
    if (v <= -2147483648.0f)
        return INT_MIN;
    return int(v);
}

bool isZeroVector(const int *g)
{
    if (!g)
        return true;
    qint64 sum = 0;
    for (int k = 0; k < Bands; ++k)
        sum += g[k];
    return sum == 0;
}

void fillMap(int **map, int value)
{
    if (!map)
        return;
    for (int x = 0; x < Size; ++x)
        std::fill_n(map[x], Size, value);
}

} // namespace

void image::RGB2LAB(uint R, uint G, uint B, int *L, int *a, int *b) const
{
    const uint r = linearise(R) / 100u;
    const uint g = linearise(G) / 100u;
    const uint bl = linearise(B) / 100u;

    // Each division by the white point comes before the scaling, as the fixed-point range needs.
    const uint X = ((4124u * r + 3576u * g + 1805u * bl) / 94811u) * 100000u;
    const uint Y = ((2126u * r + 7152u * g + 722u * bl) / 100000u) * 100000u;
    const uint Z = ((193u * r + 1192u * g + 9505u * bl) / 8u / 13413u) * 100000u;

    const int fx = int(labF(X));
    const int fy = int(labF(Y));
    const int fz = int(labF(Z));
    if (L)
        *L = fy * 116 - 18608;
    if (a)
        *a = (fx - fy) * 500;
    if (b)
        *b = (fy - fz) * 200;
}

uint image::calcul_puissance_2v4(uint A) const
{
    return power2v4(A);
}

uint image::calcul_racine_cubique(uint A) const
{
    return cubeRoot(A);
}

void image::fastBlur16bit(quint16 **plane)
{
    if (!plane)
        return;
    std::vector<quint16> smoothed(std::size_t(Size) * Size);
    for (int x = 0; x < Size; ++x) {
        for (int y = 0; y < Size; ++y) {
            quint16 v = plane[x][y];
            if (x > 0 && x < Size - 1 && y > 0 && y < Size - 1) {
                const int sum = plane[x][y - 1] + plane[x - 1][y] + plane[x][y] + plane[x][y + 1] + plane[x + 1][y];
                v = quint16(sum / 5);
            }
            smoothed[std::size_t(x) * Size + std::size_t(y)] = v;
        }
    }
    for (int x = 0; x < Size; ++x)
        std::copy_n(smoothed.begin() + std::ptrdiff_t(x) * Size, Size, plane[x]);
}

void image::traitement_decalage_courbe_gencive_Intensite(int coef, int *vecteurGencive, int intensity, int *out) const
{
    if (!out)
        return;
    std::fill_n(out, Bands, 0);
    if (isZeroVector(vecteurGencive))
        return;

    qint64 sum = 0;
    for (int k = 0; k < Bands; ++k)
        sum += vecteurGencive[k];
    const qint64 mean = sum / Bands;
    // A gum mean of 0 (tiny sums) or a flat gum spectrum (largest deviation 0) has no shape
    // to carry over: no shift.
    if (mean == 0)
        return;
    const float o = float(intensity) / float(mean);

    qint64 deviation[Bands];
    qint64 largest = LLONG_MIN;
    for (int k = 0; k < Bands; ++k) {
        deviation[k] = vecteurGencive[k] - mean;
        largest = std::max(largest, deviation[k]);
    }
    if (largest == 0)
        return;

    for (int k = 0; k < Bands; ++k) {
        const float scaled = float(qint64(coef) * deviation[k]) * o;
        out[k] = truncateToInt(scaled / float(largest) / 1000.0f);
    }
}

void image::calcul_Carte_Coef(quint8 **mask, int *vecteurGencive, QList<quint16 **> lambdas, int **carteCoef) const
{
    if (!carteCoef)
        return;
    fillMap(carteCoef, 0);
    if (isZeroVector(vecteurGencive) || !mask || lambdas.size() < Bands)
        return;
    for (quint16 **plane : lambdas) {
        if (!plane)
            return;
    }

    // Work copies of bands 1, 2, 5 and 6, each smoothed twice.
    const int used[4] = {0, 1, 4, 5};
    std::vector<std::vector<quint16>> store(4, std::vector<quint16>(std::size_t(Size) * Size));
    std::vector<std::vector<quint16 *>> rows(4, std::vector<quint16 *>(Size));
    for (int i = 0; i < 4; ++i) {
        for (int x = 0; x < Size; ++x) {
            rows[i][x] = store[i].data() + std::ptrdiff_t(x) * Size;
            std::copy_n(lambdas.at(used[i])[x], Size, rows[i][x]);
        }
        fastBlur16bit(rows[i].data());
        fastBlur16bit(rows[i].data());
    }
    quint16 **b1 = rows[0].data();
    quint16 **b2 = rows[1].data();
    quint16 **b5 = rows[2].data();
    quint16 **b6 = rows[3].data();

    // Ratio of the red bands to the blue bands on the tooth. A pixel whose smoothed blue bands
    // are both 0 has no ratio: it takes no part in the mean and gets no gum coefficient.
    std::vector<qint64> ratio(std::size_t(Size) * Size, -1);
    qint64 ratioSum = 0;
    qint64 count = 0;
    for (int x = 0; x < Size; ++x) {
        for (int y = 0; y < Size; ++y) {
            if (mask[x][y] != 255)
                continue;
            const qint64 blue = qint64(b1[x][y]) + b2[x][y];
            if (blue == 0)
                continue;
            const qint64 c = ((qint64(b5[x][y]) + b6[x][y]) * 1000) / blue;
            ratio[std::size_t(x) * Size + std::size_t(y)] = c;
            ratioSum += c;
            ++count;
        }
    }
    if (count == 0)
        return;
    const qint64 mean = ratioSum / count;
    const qint64 threshold = mean * 920 / 1000;

    for (int x = 0; x < Size; ++x) {
        for (int y = 0; y < Size; ++y) {
            const qint64 c = ratio[std::size_t(x) * Size + std::size_t(y)];
            if (c < 0)
                continue;
            carteCoef[x][y] = saturate(std::max<qint64>(0, c - threshold) * 255);
        }
    }
}

void image::calcul_vecteur_gencive(int *vecteurGencive, QList<quint16 **> lambdas, quint8 **mask) const
{
    if (!vecteurGencive)
        return;
    std::fill_n(vecteurGencive, Bands, 0);
    if (!mask || lambdas.size() < Bands)
        return;
    for (int k = 0; k < Bands; ++k) {
        if (!lambdas.at(k))
            return;
    }

    // 64-bit sums: a full plane of 16-bit samples overflows 32 bits.
    qint64 sums[Bands] = {};
    qint64 count = 0;
    for (int x = 0; x < Size; ++x) {
        for (int y = 0; y < Size; ++y) {
            if (mask[x][y] != 0)
                continue;
            for (int k = 0; k < Bands; ++k)
                sums[k] += lambdas.at(k)[x][y];
            ++count;
        }
    }
    if (count <= MinGumPixels)
        return;
    for (int k = 0; k < Bands; ++k)
        vecteurGencive[k] = int(sums[k] / count);
}
