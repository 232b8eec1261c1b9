#include "image.h"

#include "analysistypes.h"

#include "colortools.h"
#include "snake.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Analysis::Size;
constexpr int Last = Size - 1;

// The fill's stack has 40,000 slots and never uses slot 0.
constexpr int FillStackSlots = 40000;
constexpr int FillMaxWaiting = FillStackSlots - 1;

// Gum reference and gum-line distance map.
constexpr int MinGumPixels = 5000;
constexpr qint64 SeedRatioLimit = 899;
constexpr int MaxSeeds = 2000;
constexpr int PruningPasses = 10;
constexpr int PruningMinNeighbours = 2;
constexpr int ChamferEdge = 3;
constexpr int ChamferCorner = 4;

// A 32-bit picture whose scan lines can be read and written as QRgb; other formats are
// converted first (the analysis makes RGB32 pictures, so this normally does nothing).
void ensure32Bit(QImage *img)
{
    if (img->format() != QImage::Format_RGB32 && img->format() != QImage::Format_ARGB32)
        *img = img->convertToFormat(QImage::Format_RGB32);
}

int clampIndex(qint64 t, int count)
{
    return int(std::min<qint64>(std::max<qint64>(t, 0), count - 1));
}

// Running-sum box filter of one line of samples (stride apart) with the edge samples repeated.
// out[i] = (sum of in[clamp(i - r)] .. in[clamp(i + r)]) / n, truncated.
void boxLine(const int *in, int *out, int count, int radius)
{
    const qint64 n = 2 * qint64(radius) + 1;
    qint64 sum = 0;
    for (qint64 t = -qint64(radius); t <= radius; ++t)
        sum += in[clampIndex(t, count)];
    for (int i = 0; i < count; ++i) {
        out[i] = int(sum / n);
        sum += in[clampIndex(qint64(i) + radius + 1, count)];
        sum -= in[clampIndex(qint64(i) - radius, count)];
    }
}

bool onMap(int x, int y)
{
    return x >= 0 && x <= Last && y >= 0 && y <= Last;
}

// One pass of seed pruning: the seeds with at least two of their eight neighbouring positions
// held by a seed, in order. The occupancy grid is all false on entry and on return.
std::vector<snakePixel> pruneOnce(const std::vector<snakePixel> &seeds, std::vector<quint8> &occupied)
{
    for (const snakePixel &s : seeds)
        occupied[std::size_t(s.x) * Size + s.y] = 1;
    std::vector<snakePixel> kept;
    kept.reserve(seeds.size());
    for (const snakePixel &s : seeds) {
        int neighbours = 0;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                if (dx == 0 && dy == 0)
                    continue;
                const int nx = s.x + dx;
                const int ny = s.y + dy;
                if (onMap(nx, ny) && occupied[std::size_t(nx) * Size + ny])
                    ++neighbours;
            }
        if (neighbours >= PruningMinNeighbours)
            kept.push_back(s);
    }
    for (const snakePixel &s : seeds)
        occupied[std::size_t(s.x) * Size + s.y] = 0;
    return kept;
}

// Lowers a chamfer value; seeds (0) keep theirs.
inline void relax(int &cell, int candidate)
{
    if (cell == 0)
        return;
    if (cell < 0 || cell > candidate)
        cell = candidate;
}

} // namespace

void image::fastblur(QImage *img, int radius)
{
    if (!img || radius <= 0 || img->isNull())
        return;
    ensure32Bit(img);
    const int width = img->width();   // picture x: the data row
    const int height = img->height(); // picture y: the data column

    // channel c of picture point (x, y) at plane[c][x * height + y]
    std::vector<int> plane[3];
    for (auto &p : plane)
        p.assign(std::size_t(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img->constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::size_t at = std::size_t(x) * height + y;
            plane[0][at] = qRed(line[x]);
            plane[1][at] = qGreen(line[x]);
            plane[2][at] = qBlue(line[x]);
        }
    }

    std::vector<int> in(std::size_t(std::max(width, height)));
    std::vector<int> out(in.size());
    for (auto &p : plane) {
        // along y, for every x
        for (int x = 0; x < width; ++x) {
            int *column = p.data() + std::size_t(x) * height;
            std::copy(column, column + height, in.begin());
            boxLine(in.data(), column, height, radius);
        }
        // along x, on the truncated results of the first pass
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                in[std::size_t(x)] = p[std::size_t(x) * height + y];
            boxLine(in.data(), out.data(), width, radius);
            for (int x = 0; x < width; ++x)
                p[std::size_t(x) * height + y] = out[std::size_t(x)];
        }
    }

    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img->scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::size_t at = std::size_t(x) * height + y;
            line[x] = qRgba(plane[0][at], plane[1][at], plane[2][at], 255);
        }
    }
}

void image::ApplyCCM(QImage *im)
{
    if (!im || im->isNull())
        return;
    ensure32Bit(im);
    const int width = im->width();
    const int height = im->height();

    auto corrected = [](QRgb px, int &r, int &g, int &b) {
        const int R = qRed(px), G = qGreen(px), B = qBlue(px);
        r = std::clamp(1500 * R - 460 * G + 40 * B + 4160, 0, 255000);
        g = std::clamp(-190 * R + 1150 * G - 80 * B + 3860, 0, 255000);
        b = std::clamp(-150 * R - 1220 * G + 2300 * B + 3070, 0, 255000);
    };

    int brightest = 0;
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(im->constScanLine(y));
        for (int x = 0; x < width; ++x) {
            int r, g, b;
            corrected(line[x], r, g, b);
            brightest = std::max({brightest, r, g, b});
        }
    }
    // Any pixel has a positive corrected channel, so this only guards a degenerate picture.
    if (brightest == 0)
        return;

    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(im->scanLine(y));
        for (int x = 0; x < width; ++x) {
            int r, g, b;
            corrected(line[x], r, g, b);
            line[x] = qRgba(r * 255 / brightest, g * 255 / brightest, b * 255 / brightest, 255);
        }
    }
}

void image::deleteGenciveAndDarkFromPicture(int ***lab, quint8 **zoneDetourage, quint8 **zoneGencive)
{
    qint64 sumA = 0;
    int maxA = 0;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const int a = lab[x][y][1];
            sumA += a;
            maxA = std::max(maxA, a);
        }
    const int mean = int(sumA / (Size * Size));
    const int threshold = (mean + (maxA - mean) / 2) * 850 / 1000;

    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const int L = lab[x][y][0];
            const int a = lab[x][y][1];
            const int b = lab[x][y][2];
            if (a * 120 >= b * 100 && a > threshold && L > 100) {
                zoneDetourage[x][y] = 0;
                zoneGencive[x][y] = 0;
            }
            if (L < 100)
                zoneDetourage[x][y] = 0;
        }
}

resultSnake *image::detectBorderFromPicture(quint8 **zonGencive)
{
    // A caller that already holds the engine (the contour editor) must not lock it twice.
    std::optional<SnakeLock> lock;
    if (!snakeLockHeld())
        lock.emplace();

    snake *s = initSnake();
    s->iterationsMax = 200;
    s->poidsUniformite = 100;
    s->poidsCourbure = 110;
    s->poidsEloignement = 200;
    s->poidsInertia = 200;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            s->masque[x][y] = zonGencive[x][y] != 0 ? 255 : 0;

    // The engine's record is overwritten by the next run anywhere in the process: copy it while
    // the engine is still ours.
    contourAutomatique = *run(5);
    return &contourAutomatique;
}

void image::getSnakeMask(quint8 **returnpicture, resultSnake *mRSnake)
{
    for (int x = 0; x < Size; ++x)
        std::fill(returnpicture[x], returnpicture[x] + Size, quint8(0));
    if (!mRSnake || mRSnake->nbPixels < 6)
        return;

    const int count = Analysis::contourPixels(mRSnake);
    quint32 sumX = 0;
    quint32 sumY = 0;
    quint32 used = 0;
    for (int i = 0; i < count; ++i) {
        const snakePixel p = mRSnake->points[i];
        if (!onMap(p.x, p.y))
            continue;
        returnpicture[p.x][p.y] = 255;
        sumX += p.x;
        sumY += p.y;
        ++used;
    }
    if (used == 0)
        return;
    remplissage(returnpicture, ushort(sumX / used), ushort(sumY / used), 255, 0);
}

int image::remplissage(quint8 **picture, ushort seedX, ushort seedY, uchar newColor, uchar oldColor)
{
    // A seed off the map has nothing to fill, and equal colours would never end.
    if (seedX > Last || newColor == oldColor)
        return 0;

    std::vector<snakePixel> stack(FillStackSlots);
    int waiting = 0; // slots 1 .. waiting are in use
    bool overflow = false;
    auto push = [&](int x, int y) {
        if (waiting >= FillMaxWaiting) {
            overflow = true;
            return;
        }
        ++waiting;
        stack[std::size_t(waiting)] = snakePixel{quint16(x), quint16(y)};
    };

    push(seedX, seedY);
    while (waiting > 0) {
        const int x = stack[std::size_t(waiting)].x;
        int y = stack[std::size_t(waiting)].y;
        if (y <= Last) {
            while (y >= 0 && picture[x][y] == oldColor)
                --y;
            ++y;
        }
        --waiting;
        if (y > Last)
            continue;

        bool above = false;
        bool below = false;
        while (y <= Last && picture[x][y] == oldColor) {
            picture[x][y] = newColor;
            if (x > 0) {
                if (!above && picture[x - 1][y] == oldColor) {
                    push(x - 1, y);
                    above = true;
                } else if (above && picture[x - 1][y] != oldColor) {
                    above = false;
                }
            }
            if (x < Last && !overflow) {
                if (!below && picture[x + 1][y] == oldColor) {
                    push(x + 1, y);
                    below = true;
                } else if (below && picture[x + 1][y] != oldColor) {
                    below = false;
                }
            }
            if (overflow) {
                // Too many waiting seeds: give up, marking row 0 so that the partial fill shows.
                std::fill(picture[0], picture[0] + Size, quint8(255));
                qWarning("remplissage: fill stopped, more than %d seeds waiting", FillMaxWaiting);
                return 0;
            }
            ++y;
        }
    }
    return 0;
}

ushort image::findSnakePoint(ushort XorY, uint pivot, bool haut, bool bas, bool gauche, bool droite,
                             resultSnake *mRSnake)
{
    if (!mRSnake)
        return 65535;
    const int count = Analysis::contourPixels(mRSnake);
    auto search = [&](auto matches) -> int {
        for (int i = 0; i < count; ++i)
            if (matches(mRSnake->points[i]))
                return i;
        return -1;
    };
    int found = -1;
    if (haut)
        found = search([&](snakePixel p) { return p.x == XorY && uint(p.y) < pivot; });
    if (found < 0 && bas)
        found = search([&](snakePixel p) { return p.x == XorY && uint(p.y) >= pivot; });
    if (found < 0 && gauche)
        found = search([&](snakePixel p) { return p.y == XorY && uint(p.x) < pivot; });
    if (found < 0 && droite)
        found = search([&](snakePixel p) { return p.y == XorY && uint(p.x) >= pivot; });
    return found < 0 ? ushort(65535) : ushort(found);
}

void image::dilatationFast(quint8 Imagebinary[400][400], int h, int w, int diam)
{
    const int S = std::min(std::max(diam, 2), std::min(h, w) / 3);
    const int half = S / 2;
    const int side = 2 * half;
    if (side <= 0)
        return; // empty squares change nothing

    // A pixel (p, q) is cleared when a change (x, y) lies in x ∈ [p + half - side + 1, p + half]
    // and y ∈ [q + half - side + 1, q + half]: count the changes in that window with a summed
    // table instead of painting one square per change.
    constexpr int Stride = Size + 1;
    std::vector<int> table(std::size_t(Stride) * Stride, 0);
    const int lo = S;
    const int hi = Last - S;
    for (int x = 0; x < Size; ++x) {
        int rowSum = 0;
        for (int y = 0; y < Size; ++y) {
            if (x >= lo && x <= hi && y >= lo && y <= hi && Imagebinary[x][y] != Imagebinary[x][y + 1])
                ++rowSum;
            table[std::size_t(x + 1) * Stride + (y + 1)] = table[std::size_t(x) * Stride + (y + 1)] + rowSum;
        }
    }
    auto changesIn = [&](int x0, int x1, int y0, int y1) {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, Last);
        y1 = std::min(y1, Last);
        if (x0 > x1 || y0 > y1)
            return 0;
        return table[std::size_t(x1 + 1) * Stride + (y1 + 1)] - table[std::size_t(x0) * Stride + (y1 + 1)]
               - table[std::size_t(x1 + 1) * Stride + y0] + table[std::size_t(x0) * Stride + y0];
    };

    // The tests read the unchanged mask (the table), so clearing in place is safe.
    for (int p = 0; p < Size; ++p)
        for (int q = 0; q < Size; ++q)
            if (changesIn(p + half - side + 1, p + half, q + half - side + 1, q + half) > 0)
                Imagebinary[p][q] = 0;
}

void image::convertByteArraytoTabs(QByteArray *BArray, QList<quint16 **> &lambdas, quint8 **maskDent,
                                   quint8 **maskGencive, resultSnake *mSnake)
{
    convertByteArraytoTabs(BArray, lambdas, maskDent, maskGencive, mSnake, false);
}

void image::convertByteArraytoTabs(QByteArray *BArray, QList<quint16 **> &lambdas, quint8 **maskDent,
                                   quint8 **maskGencive, resultSnake *mSnake, bool normaliseLambdas)
{
    referenceGencive.clear();
    if (lambdas.size() < 6) {
        qWarning("convertByteArraytoTabs: %d planes given, six needed", int(lambdas.size()));
        for (auto &row : carteDistanceGencive)
            std::fill(std::begin(row), std::end(row), 0);
        return;
    }

    // 1. Planes.
    QByteArray planes = BArray ? *BArray : QByteArray();
    extractLambdas(&planes, lambdas);
    if (normaliseLambdas)
        for (int x = 0; x < Size; ++x)
            for (int y = 0; y < Size; ++y)
                ColorTools::spectrumNormalisation(lambdas[0][x][y], lambdas[1][x][y], lambdas[2][x][y],
                                                  lambdas[3][x][y], lambdas[4][x][y], lambdas[5][x][y]);

    // 2. Gum sums. 64-bit: 160,000 samples of up to 65,535 do not fit 32 bits.
    qint64 gumSum[6] = {};
    qint64 gumCount = 0;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            if (maskGencive[x][y] == 0) {
                for (int k = 0; k < 6; ++k)
                    gumSum[k] += lambdas[k][x][y];
                ++gumCount;
            }

    // 4. Too little gum: nothing to correct.
    if (gumCount < MinGumPixels) {
        for (auto &row : carteDistanceGencive)
            std::fill(std::begin(row), std::end(row), 0);
        return;
    }

    // 5. Gum reference vector, band 1 first.
    for (int k = 0; k < 6; ++k)
        referenceGencive.append(int(gumSum[k] / gumCount));

    // 6. Tooth ratio: six-band mean over the mean of bands 5 and 6, per mille; and the map
    // starts unreached everywhere.
    qint64 toothMean = 0;
    qint64 toothRed = 0;
    qint64 toothCount = 0;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            carteDistanceGencive[x][y] = -1;
            if (maskDent[x][y] != 255)
                continue;
            int total = 0;
            for (int k = 0; k < 6; ++k)
                total += lambdas[k][x][y];
            toothMean += total / 6;
            toothRed += (int(lambdas[4][x][y]) + lambdas[5][x][y]) / 2;
            ++toothCount;
        }
    qint64 ratioDent = 0;
    if (toothCount > 0 && toothRed / toothCount >= 1)
        ratioDent = (toothMean / toothCount) * 1000 / (toothRed / toothCount);

    // 7. Dilated gum, on a copy.
    auto dilated = std::make_unique<quint8[][Size]>(Size);
    for (int x = 0; x < Size; ++x)
        std::copy(maskGencive[x], maskGencive[x] + Size, dilated[x]);
    dilatationFast(dilated.get(), Size, Size, 40);

    // 8. Seeds: contour pixels in the dilated gum, and reddish enough when the tooth gives a
    // ratio.
    std::vector<snakePixel> seeds;
    seeds.reserve(MaxSeeds);
    const int contourPixels = mSnake ? Analysis::contourPixels(mSnake) : 0;
    for (int i = 0; i < contourPixels; ++i) {
        const snakePixel p = mSnake->points[i];
        if (!onMap(p.x, p.y))
            continue;
        if (ratioDent > 0) {
            qint64 total = 0;
            for (int k = 0; k < 6; ++k)
                total += lambdas[k][p.x][p.y];
            const qint64 band5 = std::max<qint64>(lambdas[4][p.x][p.y], 1);
            const qint64 r = (total / 6 * 1000 / band5) * 1000 / ratioDent;
            if (r > SeedRatioLimit)
                continue;
        }
        if (int(seeds.size()) < MaxSeeds && dilated[p.x][p.y] == 0)
            seeds.push_back(p);
    }

    // 9. Pruning: each pass drops the ends of open chains and isolated seeds. A pass that would
    // drop every seed keeps the list, and so would every later one.
    std::vector<quint8> occupied(std::size_t(Size) * Size, 0);
    for (int pass = 0; pass < PruningPasses && !seeds.empty(); ++pass) {
        std::vector<snakePixel> kept = pruneOnce(seeds, occupied);
        if (kept.empty() || kept.size() == seeds.size())
            break;
        seeds.swap(kept);
    }

    // 10. Seeds are at distance 0.
    for (const snakePixel &s : seeds)
        carteDistanceGencive[s.x][s.y] = 0;

    // 11. Chamfer distance, forward pass.
    auto &map = carteDistanceGencive;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const int v = map[x][y];
            if (v < 0)
                continue;
            if (y > 0)
                relax(map[x][y - 1], v + ChamferEdge);
            if (y < Last)
                relax(map[x][y + 1], v + ChamferEdge);
            if (x < Last) {
                if (y > 0)
                    relax(map[x + 1][y - 1], v + ChamferCorner);
                relax(map[x + 1][y], v + ChamferEdge);
                if (y < Last)
                    relax(map[x + 1][y + 1], v + ChamferCorner);
            }
        }

    // 12. Chamfer distance, backward pass (row and column 399 are not visited, and row 0 is
    // not reached from row 1).
    for (int x = Last - 1; x >= 0; --x)
        for (int y = Last - 1; y >= 0; --y) {
            const int v = map[x][y];
            if (v < 0)
                continue;
            if (y > 0)
                relax(map[x][y - 1], v + ChamferEdge);
            relax(map[x][y + 1], v + ChamferEdge);
            if (x >= 2) {
                if (y > 0)
                    relax(map[x - 1][y - 1], v + ChamferCorner);
                relax(map[x - 1][y], v + ChamferEdge);
                relax(map[x - 1][y + 1], v + ChamferCorner);
            }
        }

    // 13. Pixels, restricted to the tooth (unreached -1 gives 0).
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            map[x][y] = (map[x][y] / ChamferEdge) & maskDent[x][y];
}
