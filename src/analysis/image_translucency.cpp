/*
 * Scales zone maps, tests which zonings a tooth contour supports, clears dark edges from a zone
 * map and produces translucency pictures, either from a photograph or by warping a reference. Zone
 * and mask maps are addressed [x][y], whereas picture rows are fetched by y first, so the index
 * order swaps wherever the two meet. getZonageValide builds its maps with the coupe methods and
 * sends the three-zone and nine-zone ones through ReduceZones before counting codes.
 * generateCustomTransluMap gets its target outline from getSnakePoints.
 */
#include "image.h"

#include "analysistypes.h"
#include "scanlinefill.h"
#include "warper.h"

#include <QSize>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Analysis::Size;
constexpr int Last = Size - 1;
constexpr quint8 Tooth = 255;

// The zone codes in the order the zones are redrawn.
constexpr std::array<quint8, 9> ZoneCodes{11, 21, 31, 12, 22, 32, 13, 23, 33};

// The warp's outline processing takes this parameter for tooth contours.
constexpr int WarpParameter = 20;

// Greys above this on an edge are enamel highlights, not the dark rim that deleteGradient cuts.
constexpr int DarkEdgeGrey = 109;

bool inMap(qint64 v)
{
    return v >= 0 && v <= Last;
}

// Covers the null check for the callers too, and guarantees that their fixed loops over Size stay
// inside the picture.
bool isMapSized(const QImage *picture)
{
    return picture && picture->size() == QSize(Size, Size);
}

bool isRgb32(const QImage &picture)
{
    const QImage::Format f = picture.format();
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

// Opaque greys read the same in all three 32-bit formats; anything else is brought to one of
// them so rows can be written directly.
void makeWritable32(QImage *picture)
{
    if (!isRgb32(*picture))
        *picture = picture->convertToFormat(QImage::Format_RGB32);
}

using Analysis::contourPixels;
using Analysis::truncate;

using OwnedMap = OwnedZoneMap;

// How many pixels of a map hold each value.
std::array<int, 256> histogram(quint8 **map)
{
    std::array<int, 256> counts{};
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            ++counts[map[x][y]];
    return counts;
}

void floodFill(quint8 **picture, qint64 seedX, qint64 seedY, quint8 newColor, quint8 oldColor)
{
    Analysis::scanlineFill(picture, seedX, seedY, newColor, oldColor);
}

// The six levels of the translucency picture.
int translucencyLevel(int grey)
{
    // Upper bounds are inclusive: 160 gives 40, 161 gives 80. toIntensity passes 0 to 254, since
    // it skips blocks at or above its threshold.
    if (grey <= 60)
        return 0;
    if (grey <= 160)
        return 40;
    if (grey <= 190)
        return 80;
    if (grey <= 220)
        return 160;
    if (grey <= 235)
        return 195;
    return 255;
}

QRgb opaqueGrey(int v)
{
    return qRgb(v, v, v);
}

// Where the pixel (x, y) of the production tooth's frame lies in the reference tooth's frame.
QPoint mirrored(int inverse, qint64 x, qint64 y)
{
    // Each case is its own inverse, so the same call maps in both directions. With Last at 399,
    // the point (10, 20) goes to (389, 379) for -2, (10, 379) for -1 and (389, 20) for 2.
    switch (inverse) {
    case -2:
        return QPoint(int(Last - x), int(Last - y));
    case -1:
        return QPoint(int(x), int(Last - y));
    case 2:
        return QPoint(int(Last - x), int(y));
    default:
        return QPoint(int(x), int(y));
    }
}

} // namespace

// Rescales each zone about its own centroid by 100 / zoomFactor, so 130 shrinks and 50 doubles.
// The map is rebuilt in place: outlines are collected, the map is cleared, then each moved outline
// is drawn and filled. The result is true on every path, even when the map is left alone.
bool image::ReduceZones(quint8 **maskZones, int zoomFactor)
{
    // A factor of 0 has no scale to apply; a negative one would turn the zones inside out.
    if (!maskZones || zoomFactor <= 0)
        return true;

    // Values that are not in ZoneCodes, such as 0 and unfilled tooth pixels at 255, keep slot -1
    // and so vanish from the rebuilt map.
    std::array<int, 256> slot;
    slot.fill(-1);
    for (std::size_t i = 0; i < ZoneCodes.size(); ++i)
        slot[ZoneCodes[i]] = int(i);

    // A zone pixel is on its outline when a neighbour holds a smaller value: outside, a cut line
    // or a lower code.
    std::vector<quint8> outline(std::size_t(Size) * Size, 0);
    auto mark = [&outline](int x, int y, quint8 v) { outline[std::size_t(x) * Size + std::size_t(y)] = v; };
    // Stops before Last because each step reads x + 1 and y + 1. A mark stores the pixel's own
    // value, so marking a pixel twice is harmless.
    for (int x = 0; x < Last; ++x) {
        for (int y = 0; y < Last; ++y) {
            const quint8 v = maskZones[x][y];
            const quint8 next = maskZones[x][y + 1];
            if (v != next) {
                if (v > next)
                    mark(x, y, v);
                else
                    mark(x, y + 1, next);
            }
            const quint8 below = maskZones[x + 1][y];
            if (v != below) {
                if (v > below)
                    mark(x, y, v);
                else
                    mark(x + 1, y, below);
            }
        }
    }

    std::array<std::vector<std::pair<int, int>>, ZoneCodes.size()> lists;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const int s = slot[outline[std::size_t(x) * Size + std::size_t(y)]];
            if (s >= 0)
                lists[std::size_t(s)].emplace_back(x, y);
        }

    // The outlines are already in the lists. Clearing also supplies the 0 that the fill below
    // replaces.
    for (int x = 0; x < Size; ++x)
        std::fill(maskZones[x], maskZones[x] + Size, quint8(0));

    // Dividing a positive distance makes both sides truncate towards the centre: with factor 130
    // and centre 200, 213 becomes 210 and 187 becomes 190.
    auto towards = [zoomFactor](int c, int v) {
        return v < c ? c - (c - v) * 100 / zoomFactor : c + (v - c) * 100 / zoomFactor;
    };
    for (std::size_t s = 0; s < ZoneCodes.size(); ++s) {
        const auto &list = lists[s];
        if (list.empty())
            continue;
        int sx = 0, sy = 0;
        for (const auto &p : list) {
            sx += p.first;
            sy += p.second;
        }
        const int n = int(list.size());
        // The truncated mean of points on the map is on the map as well, so the fill seed needs no
        // bounds check.
        const int cx = sx / n;
        const int cy = sy / n;
        const quint8 code = ZoneCodes[s];
        for (const auto &p : list) {
            const int x = towards(cx, p.first);
            const int y = towards(cy, p.second);
            // Only an enlargement can move a point off the map.
            if (inMap(x) && inMap(y))
                maskZones[x][y] = code;
        }
        floodFill(maskZones, cx, cy, code, 0);
    }
    return true;
}

// Entries 0, 1 and 2 stand for one, three and nine zones; a zoning is valid when each of its codes
// holds at least one pixel and a collar exists. Entry 3 simply follows entry 0.
QList<bool> image::getZonageValide(resultSnake *snake, quint8 **mask, quint8 **zoneGencive)
{
    QList<bool> valid{false, false, false, false};
    if (!snake || !mask || !zoneGencive)
        return valid;
    valid[3] = true;

    int collar = 0;
    {
        OwnedMap filled(coupe1zonesV2(snake));
        // A zone count of 0 asks for the collar, which is also written as code 11. The map comes
        // back all zero when the collar's seed falls outside the tooth, here the filled contour
        // rather than mask.
        OwnedMap c(coupeOrientable(filled.get(), snake, 0, zoneGencive));
        collar = histogram(c.get())[11];
    }
    int oneZone = 0;
    {
        // Shrinking makes neighbouring contour pixels coincide and the duplicates are dropped. If
        // fewer than 21 are counted afterwards, the one-zone map is empty and oneZone stays 0.
        resultSnake reduced = reduceResultSnake(snake, 1.5f);
        OwnedMap o(coupe1zonesV2(&reduced));
        oneZone = histogram(o.get())[11];
    }
    std::array<int, 256> three{}, nine{};
    {
        OwnedMap z3(coupeOrientable(mask, snake, 3, zoneGencive));
        // A zone that no fill reached has no outline, so rescaling cannot bring it back and its
        // count remains 0.
        ReduceZones(z3.get(), 130);
        three = histogram(z3.get());
    }
    {
        OwnedMap z9(coupeOrientable(mask, snake, 9, zoneGencive));
        ReduceZones(z9.get(), 120);
        nine = histogram(z9.get());
    }

    auto allPresent = [](const std::array<int, 256> &counts, std::initializer_list<int> codes) {
        return std::all_of(codes.begin(), codes.end(), [&counts](int c) { return counts[std::size_t(c)] > 0; });
    };
    valid[2] = collar > 0 && allPresent(nine, {11, 21, 31, 12, 22, 32, 13, 23, 33});
    valid[1] = collar > 0 && allPresent(three, {11, 21, 31});
    valid[0] = oneZone > 0 && collar > 0;
    if (!valid[0])
        valid[1] = valid[2] = valid[3] = false;
    return valid;
}

// Scores 2 by 2 blocks of the blurred photograph by red against blue, derives a threshold from the
// mean and smallest score, and draws blocks below it in grey levels.
void image::toIntensity(double seuil, QImage *photoDent, quint8 **mask, QImage *outputTrans)
{
    if (!isMapSized(photoDent) || !isMapSized(outputTrans) || !mask)
        return;
    QImage blurred = photoDent->convertToFormat(QImage::Format_RGB32);
    fastblur(&blurred, 3);

    makeWritable32(outputTrans);
    // Everything starts white, so background, blocks at or above the threshold and the early
    // return below need no drawing.
    outputTrans->fill(opaqueGrey(255));

    constexpr int Blocks = Size / 2;
    std::vector<int> score(std::size_t(Blocks) * Blocks, -1); // -1: not a tooth block
    qint64 sum = 0; // a 32-bit sum overflows on a picture of saturated red blocks
    int count = 0;
    int smallest = 99999;
    for (int x = 0; x < Size; x += 2) {
        for (int y = 0; y < Size; y += 2) {
            // The block's first pixel alone decides whether the whole block belongs to the tooth.
            if (mask[x][y] == 0)
                continue;
            const auto *r0 = reinterpret_cast<const QRgb *>(blurred.constScanLine(y));
            const auto *r1 = reinterpret_cast<const QRgb *>(blurred.constScanLine(y + 1));
            const uint red = uint(qRed(r0[x]) + qRed(r0[x + 1]) + qRed(r1[x]) + qRed(r1[x + 1]));
            const uint blue = uint(qBlue(r0[x]) + qBlue(r0[x + 1]) + qBlue(r1[x]) + qBlue(r1[x + 1]));
            const uint meanR = red / 4;
            const uint meanB = blue < 4 ? 1 : blue / 4;
            const int w = int(meanR * meanR * 3 / meanB);
            // Means of 200 red and 150 blue score 200 * 200 * 3 / 150 = 800. The largest score,
            // 195075 for red 255 and blue 1, fits an int.
            score[std::size_t(x / 2) * Blocks + std::size_t(y / 2)] = w;
            sum += w;
            ++count;
            smallest = std::min(smallest, w);
        }
    }
    const qint64 mean = count > 0 ? sum / count : 0;

    // A setting that cancels the divisor leaves the tooth white rather than dividing by zero.
    const double divisor = 15.0 - 10.0 * seuil;
    // A seuil of 0.5 puts the threshold at the mean; larger values below 1.5 raise it. With mean
    // 300 and smallest 200, 0.5 gives 300 and 1.0 gives 400.
    const qint64 threshold = divisor == 0.0 ? 0 : truncate(double(10 * (mean - smallest)) / divisor + smallest);
    if (threshold <= 0 || count == 0)
        return;

    for (int x = 0; x < Size; x += 2) {
        for (int y = 0; y < Size; y += 2) {
            const int w = score[std::size_t(x / 2) * Blocks + std::size_t(y / 2)];
            if (w < 0 || w >= threshold)
                continue;
            // With threshold 400, a score of 300 scales to 191 and is drawn as 160.
            const QRgb level = opaqueGrey(translucencyLevel(int(qint64(w) * 255 / threshold)));
            for (int dy = 0; dy < 2; ++dy) {
                auto *row = reinterpret_cast<QRgb *>(outputTrans->scanLine(y + dy));
                row[x] = level;
                row[x + 1] = level;
            }
        }
    }
}

// Zeroes the map where the picture has a strong edge on a dark pixel; other entries keep their
// value. The picture itself is only read.
void image::deleteGradient(QImage *im, quint8 **zoneDetourage, int step)
{
    if (!isMapSized(im) || !zoneDetourage)
        return;
    const QImage picture = im->convertToFormat(QImage::Format_RGB32);

    std::vector<int> grey(std::size_t(Size) * Size);
    auto at = [](int x, int y) { return std::size_t(x) * Size + std::size_t(y); };
    qint64 total = 0;
    int top = 0;
    for (int y = 0; y < Size; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < Size; ++x) {
            const int g = (qRed(row[x]) + qGreen(row[x]) + qBlue(row[x])) / 3;
            grey[at(x, y)] = g;
            total += g;
            top = std::max(top, g);
        }
    }
    const int mean = int(total / (Size * Size));
    // With a top grey of 240 and a mean of 100, pixels above 190 count as bright.
    const int bright = top - mean / 2;

    // Edges next to a bright pixel are highlights on the enamel, not the tooth's dark rim.
    std::vector<int> magnitude(std::size_t(Size) * Size, 0);
    int gmax = 0;
    // Border pixels lack a full neighbourhood and keep magnitude 0, as do those skipped near a
    // bright pixel.
    for (int x = 1; x < Last; ++x) {
        for (int y = 1; y < Last; ++y) {
            bool nearBright = false;
            for (int dx = -1; dx <= 1 && !nearBright; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    if (grey[at(x + dx, y + dy)] > bright) {
                        nearBright = true;
                        break;
                    }
            if (nearBright)
                continue;
            // Sobel differences: a runs along x, b along y, with the middle neighbour weighted
            // twice.
            const int a = (grey[at(x + 1, y - 1)] + 2 * grey[at(x + 1, y)] + grey[at(x + 1, y + 1)])
                          - (grey[at(x - 1, y - 1)] + 2 * grey[at(x - 1, y)] + grey[at(x - 1, y + 1)]);
            const int b = (grey[at(x - 1, y + 1)] + 2 * grey[at(x, y + 1)] + grey[at(x + 1, y + 1)])
                          - (grey[at(x - 1, y - 1)] + 2 * grey[at(x, y - 1)] + grey[at(x + 1, y - 1)]);
            const int m = int(std::sqrt(double(a) * a + double(b) * b));
            magnitude[at(x, y)] = m;
            gmax = std::max(gmax, m);
        }
    }
    // step is a percentage of the strongest remaining edge: 25 with gmax 800 cuts above 200. The
    // comparison is strict, so 100 clears nothing, nor does a flat picture.
    const qint64 cut = qint64(step) * gmax / 100;

    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            if (magnitude[at(x, y)] > cut && grey[at(x, y)] <= DarkEdgeGrey)
                zoneDetourage[x][y] = 0;
}

// Collects tooth pixels that have a non-tooth pixel among their four direct neighbours. Points
// come in scan order, x then y, not in order along the contour.
QList<QPoint> image::getSnakePoints(quint8 **mask)
{
    QList<QPoint> points;
    if (!mask)
        return points;
    // The outermost rows and columns count as outside.
    auto inside = [mask](int x, int y) { return x > 0 && x < Last && y > 0 && y < Last && mask[x][y] == Tooth; };
    for (int x = 1; x < Last; ++x)
        for (int y = 1; y < Last; ++y)
            if (inside(x, y) && (!inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1)))
                points.append(QPoint(x, y));
    return points;
}

// Warps the reference picture from the contour snakeDent onto the outline of mask2 and overwrites
// source with the result.
void image::generateCustomTransluMap(QImage *source, QImage *transluRef, resultSnake *snakeDent, quint8 **mask2,
                                     int inverse)
{
    if (!isMapSized(source) || !isMapSized(transluRef) || !mask2)
        return;
    const QList<QPoint> to = getSnakePoints(mask2);

    QList<QPoint> from;
    const int n = contourPixels(snakeDent);
    from.reserve(n);
    for (int i = 0; i < n; ++i)
        from.append(mirrored(inverse, snakeDent->points[i].x, snakeDent->points[i].y));
    // Without both outlines there is nothing to warp between; source is still untouched here.
    if (from.isEmpty() || to.isEmpty())
        return;

    const QImage ref = transluRef->convertToFormat(QImage::Format_RGB32);
    std::vector<int> cells(std::size_t(Size) * Size);
    std::vector<int *> rows(Size);
    for (int x = 0; x < Size; ++x)
        rows[std::size_t(x)] = cells.data() + std::ptrdiff_t(x) * Size;
    // The picture is mirrored the same way as the contour points above, which keeps the two
    // aligned for the warp.
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const QPoint m = mirrored(inverse, x, y);
            rows[std::size_t(x)][y] = qRed(reinterpret_cast<const QRgb *>(ref.constScanLine(m.y()))[m.x()]);
        }

    auto warp = std::make_unique<warper>(rows.data(), from, to, WarpParameter);
    warp->computeDeformOpti();

    makeWritable32(source);
    for (int y = 0; y < Size; ++y) {
        auto *row = reinterpret_cast<QRgb *>(source->scanLine(y));
        // qRgb keeps only the low eight bits of each channel, so without the clamp 256 would turn
        // black.
        for (int x = 0; x < Size; ++x)
            row[x] = opaqueGrey(std::clamp(warp->outputMap[x][y], 0, 255));
    }
}
