#include "image.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using Analysis::Size;
constexpr int Bands = 6;
// Length of the gum-proximity tables: distances 1 to 140 are corrected.
constexpr int TableLength = 141;
constexpr quint8 NoShade = 255;
constexpr int SmoothingPasses = 10;
// Band sum every pixel of a new-format map is normalised to.
constexpr qint64 NormalisedSum = 6000;
// A guide of this name loaded in the new format carries three shades that are never matched.
constexpr int VitaClassicalSkipped = 3;

int saturate(qint64 v)
{
    return int(std::clamp<qint64>(v, INT_MIN, INT_MAX));
}

quint16 toBand(qint64 v)
{
    // A gum correction can lift a bright sample past 16 bits; wrapping it round would turn it
    // into a dark one.
    return quint16(std::clamp<qint64>(v, 0, 65535));
}

// Product that saturates instead of overflowing: weights and gum coefficients come from files
// and records, and the distances they scale are 64-bit sums.
qint64 multiply(qint64 a, qint64 b)
{
    qint64 r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        return (a < 0) != (b < 0) ? LLONG_MIN : LLONG_MAX;
    return r;
}

int truncateToInt(float v)
{
    if (!std::isfinite(v))
        return INT_MAX;
    if (v >= 2147483520.0f)
        return INT_MAX;
    if (v <= -2147483648.0f)
        return INT_MIN;
    return int(v);
}

bool isVitaClassical(const shade_guide &guide)
{
    return guide.newFormat && guide.name == QLatin1String("Vita classical");
}

// Old-format match of six band values: weighted L1 distance, earliest nearest shade.
int matchOldFormat(const shade_guide &guide, const int bands[Bands])
{
    int best = 0;
    qint64 bestDistance = 0;
    const int count = guide.shades.size();
    for (int i = 0; i < count; ++i) {
        const shade_entry &s = guide.shades.at(i);
        qint64 d = 0;
        for (int k = 0; k < Bands; ++k)
            d += std::llabs(qint64(s.channels[k]) - bands[k]);
        if (s.weight != 1000)
            d = multiply(d, s.weight) / 1000;
        if (i == 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Scratch of the new-format matcher, kept across the blocks of one map.
struct NewFormatScratch
{
    std::vector<qint64> raw;
    std::vector<qint64> normalised;
};

// (d - lo) * 1000 / (hi - lo), truncated; 0 when every shade lies at the same distance, since
// the term then ranks nothing.
qint64 rescale(qint64 d, qint64 lo, qint64 hi)
{
    if (hi - lo <= 0)
        return 0;
    return (d - lo) * 1000 / (hi - lo);
}

int matchNewFormat(const shade_guide &guide, const int lambdas[Bands], const int lambdasN[Bands],
                   NewFormatScratch &scratch)
{
    const int count = guide.shades.size();
    scratch.raw.resize(std::size_t(count));
    scratch.normalised.resize(std::size_t(count));

    // The skipped shades still take part in the minima and maxima of the rescaling.
    qint64 minR = INT_MAX, maxR = 0, minN = INT_MAX, maxN = 0;
    for (int i = 0; i < count; ++i) {
        const shade_entry &s = guide.shades.at(i);
        qint64 dR = 0, dN = 0;
        for (int k = 0; k < Bands; ++k) {
            dR += std::llabs(qint64(s.rawChannels[k]) - lambdas[k]);
            dN += std::llabs(qint64(s.channels[k]) - lambdasN[k]);
        }
        scratch.raw[std::size_t(i)] = dR;
        scratch.normalised[std::size_t(i)] = dN;
        minR = std::min(minR, dR);
        maxR = std::max(maxR, dR);
        minN = std::min(minN, dN);
        maxN = std::max(maxN, dN);
    }

    const int first = isVitaClassical(guide) ? VitaClassicalSkipped : 0;
    int best = 0;
    int bestScore = INT_MAX;
    for (int i = first; i < count; ++i) {
        const qint64 a = rescale(scratch.normalised[std::size_t(i)], minN, maxN);
        const qint64 b = rescale(scratch.raw[std::size_t(i)], minR, maxR);
        const int score = truncateToInt(float(a) + float(b) * 0.1f);
        if (score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

// Gum shift for one gum vector: the deviations and their largest are fixed for a whole map,
// only the coefficient changes from pixel to pixel.
class GumShift
{
public:
    explicit GumShift(const int *gum)
    {
        if (!gum)
            return;
        qint64 sum = 0;
        for (int k = 0; k < Bands; ++k)
            sum += gum[k];
        if (sum == 0)
            return;
        const qint64 mean = sum / Bands;
        qint64 largest = LLONG_MIN;
        for (int k = 0; k < Bands; ++k) {
            m_deviation[k] = gum[k] - mean;
            largest = std::max(largest, m_deviation[k]);
        }
        // A flat gum spectrum has no band above its mean: nothing to shift.
        if (largest <= 0)
            return;
        m_largest = largest;
        m_active = true;
    }

    void apply(int coef, int *out) const
    {
        for (int k = 0; k < Bands; ++k)
            out[k] = m_active ? saturate(multiply(coef, m_deviation[k]) / m_largest / 1000) : 0;
    }

private:
    bool m_active = false;
    qint64 m_deviation[Bands] = {};
    qint64 m_largest = 1;
};

// Shade of every block of m x m pixels, [block x][block y]; the last row and column are partial
// when m does not divide the picture.
class BlockGrid
{
public:
    explicit BlockGrid(int m) : m_size(m), m_count((Size + m - 1) / m), m_cells(std::size_t(m_count) * m_count, 0) {}

    int blockSize() const { return m_size; }
    int count() const { return m_count; }
    quint8 &at(int i, int j) { return m_cells[std::size_t(i) * m_count + std::size_t(j)]; }
    quint8 at(int i, int j) const { return m_cells[std::size_t(i) * m_count + std::size_t(j)]; }

    // Ten passes of a 3 x 3 majority vote over the full blocks inside the grid's frame; each
    // pass reads only the previous one. Among equal counts the lowest shade index wins.
    void smooth(int shadeCount)
    {
        const int n = Size / m_size;
        if (n < 3)
            return;
        std::vector<quint8> previous;
        // One counter per possible 8-bit index, reset after each block so no pass clears them all.
        std::array<int, 256> votes{};
        for (int pass = 0; pass < SmoothingPasses; ++pass) {
            previous = m_cells;
            auto old = [&](int i, int j) { return previous[std::size_t(i) * m_count + std::size_t(j)]; };
            for (int i = 1; i <= n - 2; ++i) {
                for (int j = 1; j <= n - 2; ++j) {
                    quint8 cell[9];
                    int c = 0;
                    for (int di = -1; di <= 1; ++di)
                        for (int dj = -1; dj <= 1; ++dj)
                            cell[c++] = old(i + di, j + dj);
                    for (quint8 v : cell) {
                        if (v != NoShade && v < shadeCount)
                            ++votes[v];
                    }
                    int best = 0;
                    int bestVotes = 0;
                    for (quint8 v : cell) {
                        const int tally = votes[v];
                        if (v != NoShade && v < shadeCount && (tally > bestVotes || (tally == bestVotes && v < best))) {
                            best = v;
                            bestVotes = tally;
                        }
                    }
                    for (quint8 v : cell)
                        votes[v] = 0;
                    at(i, j) = quint8(best);
                }
            }
        }
    }

    void writeMap(quint8 map[Size][Size]) const
    {
        for (int x = 0; x < Size; ++x)
            for (int y = 0; y < Size; ++y)
                map[x][y] = at(x / m_size, y / m_size);
    }

private:
    int m_size;
    int m_count;
    std::vector<quint8> m_cells;
};

bool validPlanes(const QList<quint16 **> &lambdas)
{
    if (lambdas.size() < Bands)
        return false;
    for (int k = 0; k < Bands; ++k) {
        if (!lambdas.at(k))
            return false;
    }
    return true;
}

void fillMap(quint8 map[Size][Size], quint8 value)
{
    for (int x = 0; x < Size; ++x)
        std::fill_n(map[x], Size, value);
}

int shadeCountOf(const shade_guide &guide)
{
    return std::min(guide.shades.size(), int(NoShade));
}

} // namespace

int image::selectBestPoudre(shade_guide shadeGuide, quint16 lambda1, quint16 lambda2, quint16 lambda3, quint16 lambda4,
                            quint16 lambda5, quint16 lambda6)
{
    const int bands[Bands] = {lambda1, lambda2, lambda3, lambda4, lambda5, lambda6};
    return matchOldFormat(shadeGuide, bands);
}

int image::selectBestPoudreAvance1(shade_guide shadeGuide, QVector<int> lambdas, QVector<int> lambdasN)
{
    if (lambdas.size() < Bands || lambdasN.size() < Bands) {
        qWarning() << "selectBestPoudreAvance1: six band values expected, got" << lambdas.size() << "and"
                   << lambdasN.size();
        return 0;
    }
    NewFormatScratch scratch;
    return matchNewFormat(shadeGuide, lambdas.constData(), lambdasN.constData(), scratch);
}

void image::traitement_decalage_courbe_gencive(int coef, int *vecteurGencive, int *input)
{
    if (!input)
        return;
    GumShift(vecteurGencive).apply(coef, input);
}

void image::getCarteTeinte(quint8 maskZone[400][400], int moyennage, shade_guide shadeGuide, QList<quint16 **> lambdas)
{
    if (!maskZone)
        return;
    if (!validPlanes(lambdas)) {
        qWarning() << "getCarteTeinte: six band planes expected, got" << lambdas.size();
        fillMap(maskZone, 0);
        return;
    }
    const int m = std::max(1, moyennage);
    const shade_guide &guide = shadeGuide;

    // Gum strength in percent: 100 applies the proximity tables in full, 0 not at all.
    const qint64 g1 = referenceGencive.size() > 0 ? referenceGencive.at(0) : 0;
    const qint64 g2 = referenceGencive.size() > 1 ? referenceGencive.at(1) : 0;
    const qint64 strength = (g1 + g2) * 228 / 1000 - 558;

    // The correction's denominator depends only on the band and the distance. A strong gum can
    // bring it to 0 or below: those samples are left as measured.
    const QVector<int> *tables[Bands] = {&tableGencive1, &tableGencive2, &tableGencive3,
                                         &tableGencive4, &tableGencive5, &tableGencive6};
    qint64 denominator[Bands][TableLength];
    for (int k = 0; k < Bands; ++k) {
        for (int d = 0; d < TableLength; ++d) {
            const bool listed = d >= 1 && d < tables[k]->size();
            denominator[k][d] = listed ? 1000 + (qint64(tables[k]->at(d)) - 1000) * strength / 100 : 0;
        }
    }

    quint16 **planes[Bands];
    for (int k = 0; k < Bands; ++k)
        planes[k] = lambdas.at(k);

    BlockGrid grid(m);
    qint64 uncorrected = 0;
    for (int bx = 0; bx < grid.count(); ++bx) {
        const int x0 = bx * m, x1 = std::min(Size, x0 + m);
        for (int by = 0; by < grid.count(); ++by) {
            const int y0 = by * m, y1 = std::min(Size, y0 + m);
            qint64 sums[Bands] = {};
            for (int x = x0; x < x1; ++x) {
                for (int y = y0; y < y1; ++y) {
                    const int d = carteDistanceGencive[x][y];
                    const bool near = d >= 1 && d < TableLength;
                    for (int k = 0; k < Bands; ++k) {
                        const qint64 b = planes[k][x][y];
                        const qint64 den = near ? denominator[k][d] : 0;
                        if (den > 0) {
                            sums[k] += b * 1000 / den;
                        } else {
                            sums[k] += b;
                            if (near && d < tables[k]->size())
                                ++uncorrected;
                        }
                    }
                }
            }
            const qint64 n = qint64(x1 - x0) * (y1 - y0);
            int means[Bands];
            for (int k = 0; k < Bands; ++k)
                means[k] = toBand(sums[k] / n);
            grid.at(bx, by) = quint8(matchOldFormat(guide, means));
        }
    }
    if (uncorrected > 0)
        qDebug() << "getCarteTeinte: gum correction out of range, samples left as measured:" << uncorrected;

    grid.smooth(shadeCountOf(guide));
    grid.writeMap(maskZone);
}

void image::getCarteTeinteIntensity(quint8 maskZone[400][400], int moyennage, shade_guide shadeGuide,
                                    QList<quint16 **> lambdas, int *vecteurGencive, int **carteCoef)
{
    if (!maskZone)
        return;
    if (!validPlanes(lambdas)) {
        qWarning() << "getCarteTeinteIntensity: six band planes expected, got" << lambdas.size();
        fillMap(maskZone, 0);
        return;
    }
    const int m = std::max(1, moyennage);
    const shade_guide &guide = shadeGuide;
    const GumShift gumShift(vecteurGencive);

    quint16 **planes[Bands];
    for (int k = 0; k < Bands; ++k)
        planes[k] = lambdas.at(k);

    BlockGrid grid(m);
    NewFormatScratch scratch;
    qint64 zeroPixels = 0;
    for (int bx = 0; bx < grid.count(); ++bx) {
        const int x0 = bx * m, x1 = std::min(Size, x0 + m);
        for (int by = 0; by < grid.count(); ++by) {
            const int y0 = by * m, y1 = std::min(Size, y0 + m);
            qint64 plain[Bands] = {};
            qint64 corrected[Bands] = {};
            for (int x = x0; x < x1; ++x) {
                for (int y = y0; y < y1; ++y) {
                    qint64 v[Bands];
                    qint64 sum = 0;
                    for (int k = 0; k < Bands; ++k) {
                        v[k] = planes[k][x][y];
                        sum += v[k];
                    }
                    if (sum == 0) {
                        // Background pixel: it still counts, adding minus its gum shifts.
                        ++zeroPixels;
                        sum = 1;
                    }
                    int shift[Bands];
                    gumShift.apply(carteCoef ? carteCoef[x][y] : 0, shift);
                    for (int k = 0; k < Bands; ++k) {
                        plain[k] += v[k];
                        corrected[k] += v[k] * NormalisedSum / sum - shift[k];
                    }
                }
            }
            const qint64 n = qint64(x1 - x0) * (y1 - y0);
            int meanPlain[Bands], meanCorrected[Bands];
            for (int k = 0; k < Bands; ++k) {
                meanPlain[k] = saturate(plain[k] / n);
                meanCorrected[k] = saturate(corrected[k] / n);
            }
            grid.at(bx, by) = quint8(matchNewFormat(guide, meanPlain, meanCorrected, scratch));
        }
    }
    if (zeroPixels > 0)
        qDebug() << "Divisor is zero at" << zeroPixels << "pixels";

    grid.smooth(shadeCountOf(guide));
    grid.writeMap(maskZone);
}
