#include "image.h"

#include "analysistypes.h"
#include "scanlinefill.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

// Every coordinate and offset is computed in signed 64-bit arithmetic and every map access is
// bounds-checked, so a contour record with stray points or an odd axis can miss its zones but
// never reach outside a map.

namespace {

using Analysis::Size;
constexpr int Last = Size - 1;

// The slope value of the vertical axis that the orientation-aware zoning builds.
constexpr float AxisSlope = -202.041f;

// Codes written while the collar is built: contour, contour moved by the collar depth, and the
// line that keeps the collar within the band-1 third of the tooth.
constexpr quint8 CollarWall = 30;
constexpr quint8 CollarCap = 50;
constexpr quint8 CollarMovedWall = 100;
constexpr quint8 Zone = 11;
constexpr quint8 Tooth = 255;

// Fewer contour pixels than this give an empty one-zone map.
constexpr int MinFilledContour = 21;

bool inMap(qint64 v)
{
    return v >= 0 && v <= Last;
}

bool inMap(qint64 x, qint64 y)
{
    return inMap(x) && inMap(y);
}

using Analysis::contourPixels;
using Analysis::truncate;

// Centroid with unsigned sums and truncated quotients; n must be positive.
std::pair<uint, uint> centroid(const resultSnake *snake, int n)
{
    uint sx = 0, sy = 0;
    for (int i = 0; i < n; ++i) {
        sx += snake->points[i].x;
        sy += snake->points[i].y;
    }
    return {sx / uint(n), sy / uint(n)};
}

quint8 **newMap(quint8 fill)
{
    auto **map = new quint8 *[Size];
    for (int x = 0; x < Size; ++x) {
        map[x] = new quint8[Size];
        std::fill(map[x], map[x] + Size, fill);
    }
    return map;
}

// cos(atan(1 / a)) in single precision, the factor between a distance along the axis and its
// run in y.
float axisCosine(float a)
{
    return std::cos(std::atan(1.0f / a));
}

// Distance between the two ends of the tooth on the axis.
double axisLength(qint64 firstX, qint64 firstY, qint64 lastX, qint64 lastY)
{
    const qint64 dx = firstX - lastX;
    const qint64 dy = firstY - lastY;
    return std::sqrt(double(dx * dx + dy * dy));
}

void floodFill(quint8 **picture, qint64 seedX, qint64 seedY, quint8 newColor, quint8 oldColor)
{
    Analysis::scanlineFill(picture, seedX, seedY, newColor, oldColor);
}

// A seed lies well inside a zone when its eight neighbours are still unfilled tooth pixels.
bool seedQualifies(quint8 **output, qint64 x, qint64 y)
{
    if (x < 2 || x > Last - 1 || y < 2 || y > Last - 1)
        return false;
    for (qint64 dx = -1; dx <= 1; ++dx)
        for (qint64 dy = -1; dy <= 1; ++dy)
            if ((dx || dy) && output[x + dx][y + dy] != Tooth)
                return false;
    return true;
}

struct Lane
{
    qint64 offsetSense0; // x offset of the seed line from the axis for orientation 0
    qint64 offsetSense2; // and for orientation 2
    std::vector<quint8> codes;
};

// The shared body of the cuts: band lines across the axis at the given y offsets from the first
// end, lane lines parallel to the axis at the given x offsets, then one fill per band and lane
// from seed lines along the axis. Each lane hands out its codes in order of y: from its first code
// for orientation 0, from its last for orientation 2.
void cut(int **mediane, int **perpendiculaire, quint8 **output, int sense, const std::vector<qint64> &bandOffsets,
         const std::vector<qint64> &laneOffsets, const std::vector<Lane> &lanes)
{
    for (int i = 0; i < Size; ++i) {
        const qint64 px = perpendiculaire[i][0], py = perpendiculaire[i][1];
        for (qint64 g : bandOffsets)
            if (inMap(px, py + g))
                output[px][py + g] = 0;
        const qint64 qx = mediane[i][0], qy = mediane[i][1];
        for (qint64 w : laneOffsets)
            if (inMap(qx + w, qy))
                output[qx + w][qy] = 0;
    }

    const bool reversed = sense == 2;
    std::vector<qint64> next(lanes.size());
    for (std::size_t l = 0; l < lanes.size(); ++l)
        next[l] = reversed ? qint64(lanes[l].codes.size()) - 1 : 0;

    for (int i = 0; i < Size; ++i) {
        for (std::size_t l = 0; l < lanes.size(); ++l) {
            const Lane &lane = lanes[l];
            if (next[l] < 0 || next[l] >= qint64(lane.codes.size()))
                continue;
            const qint64 x = qint64(mediane[i][0]) + (reversed ? lane.offsetSense2 : lane.offsetSense0);
            const qint64 y = mediane[i][1];
            if (!seedQualifies(output, x, y))
                continue;
            floodFill(output, x, y, lane.codes[std::size_t(next[l])], Tooth);
            next[l] += reversed ? -1 : 1;
        }
    }
}

struct Ends
{
    qint64 firstX, firstY, lastX, lastY;
    double length;
    double cosine;
};

Ends ends(uint firstPointX, uint firstPointY, uint lastPointX, uint lastPointY, float a)
{
    Ends e{qint64(firstPointX),  qint64(firstPointY), qint64(lastPointX), qint64(lastPointY), 0.0,
           double(axisCosine(a))};
    e.length = axisLength(e.firstX, e.firstY, e.lastX, e.lastY);
    return e;
}

// A third of the tooth along the axis.
qint64 third(const Ends &e)
{
    return truncate((e.length / 3.0) / e.cosine);
}

qint64 half(const Ends &e)
{
    return truncate((e.length * 0.5) / e.cosine);
}

const std::vector<quint8> TwoBands{11, 21};
const std::vector<quint8> ThreeBands{11, 21, 31};

} // namespace

quint8 **image::coupe1zonesV2(resultSnake *mRSnake)
{
    quint8 **map = newMap(0);
    const int n = contourPixels(mRSnake);
    if (n < MinFilledContour)
        return map;
    for (int i = 0; i < n; ++i) {
        const snakePixel p = mRSnake->points[i];
        if (inMap(p.x, p.y))
            map[p.x][p.y] = Zone;
    }
    const auto [cx, cy] = centroid(mRSnake, n);
    floodFill(map, cx, cy, Zone, 0);
    return map;
}

resultSnake image::reduceResultSnake(resultSnake *originalSnake, float value)
{
    resultSnake result{};
    const int n = contourPixels(originalSnake);
    if (n == 0)
        return result;
    const auto [cx, cy] = centroid(originalSnake, n);
    // A factor that is not a positive number would scatter the contour: keep it as it is.
    const bool shrink = value > 0.0f && std::isfinite(value);
    auto move = [value, shrink](uint c, uint v) -> quint16 {
        if (!shrink)
            return quint16(v);
        const float moved = v < c ? float(c) - float(c - v) / value : float(c) + float(v - c) / value;
        return quint16(std::clamp<qint64>(truncate(double(moved)), 0, 65535));
    };
    std::unordered_set<quint32> seen;
    seen.reserve(std::size_t(n) * 2);
    for (int i = 0; i < n; ++i) {
        const snakePixel p{move(cx, originalSnake->points[i].x), move(cy, originalSnake->points[i].y)};
        if (!seen.insert(quint32(p.x) << 16 | p.y).second)
            continue;
        result.points[result.nbPixels++] = p;
    }
    return result;
}

quint8 **image::coupeOrientable(quint8 **maskDent, resultSnake *mResultSnake, int nbzones, quint8 **zoneDetourage)
{
    quint8 **output = newMap(0);
    const int n = contourPixels(mResultSnake);
    if (n == 0)
        return output;
    for (int x = 1; x < Last; ++x)
        std::copy(maskDent[x] + 1, maskDent[x] + Last, output[x] + 1);

    const auto [ucx, ucy] = centroid(mResultSnake, n);
    Q_UNUSED(ucy)
    const int cx = int(ucx);

    std::vector<std::array<int, 2>> axisPoints(Size), acrossPoints(Size);
    std::vector<int *> mediane(Size), medianePerpendiculaire(Size);
    for (int i = 0; i < Size; ++i) {
        axisPoints[std::size_t(i)] = {cx, i};
        mediane[std::size_t(i)] = axisPoints[std::size_t(i)].data();
    }
    const bool estDroite = true;
    const float a = AxisSlope;

    // The first and the last tooth pixel on the axis. An axis that meets no tooth pixel keeps
    // both ends on the border row, where no cut fills anything and no collar can be seeded.
    int firstY = 0, lastY = 0;
    bool found = false;
    if (inMap(cx)) {
        for (int i = 1; i < Size; ++i) {
            if (output[cx][i] == output[cx][i - 1])
                continue;
            if (!found)
                firstY = i;
            found = true;
            lastY = i - 1;
        }
    }
    const int firstX = cx, lastX = cx;

    for (int i = 0; i < Size; ++i) {
        acrossPoints[std::size_t(i)] = {i, firstY};
        medianePerpendiculaire[std::size_t(i)] = acrossPoints[std::size_t(i)].data();
    }
    int **med = mediane.data();
    int **perp = medianePerpendiculaire.data();
    const uint fx = uint(firstX), fy = uint(firstY), lx = uint(lastX), ly = uint(lastY);

    switch (nbzones) {
    case 0:
        detectionColier(firstX, firstY, lastX, lastY, a, perp, estDroite, mResultSnake, output, zoneDetourage,
                        maskDent);
        break;
    case 2:
        coupe2zones(med, perp, output, estDroite, fx, fy, lx, ly, a, zoneDetourage);
        break;
    case 3:
        coupe3zones(med, perp, output, estDroite, fx, fy, lx, ly, a, zoneDetourage);
        break;
    case 4:
        coupe4zones(mResultSnake, med, perp, output, ucx, ucy, estDroite, fx, fy, lx, ly, a, zoneDetourage);
        break;
    case 6:
        coupe6zones(med, perp, output, estDroite, fx, fy, lx, ly, a, zoneDetourage);
        break;
    case 9:
        coupe9zones(mResultSnake, med, perp, output, estDroite, fx, fy, lx, ly, a, zoneDetourage);
        break;
    default:
        break;
    }
    return output;
}

int image::detectionSensDent(int maxX, int maxY, int minX, int minY, float a, int **MedianePerpendiculaire,
                             bool estDroit, quint8 **zoneDetourage)
{
    Q_UNUSED(estDroit)
    const double length = axisLength(maxX, maxY, minX, minY);
    const qint64 d = truncate(length / double(axisCosine(a)));
    int atFirst = 0, atLast = 0;
    for (int i = 0; i < Size; ++i) {
        const qint64 x = MedianePerpendiculaire[i][0], y = MedianePerpendiculaire[i][1];
        if (inMap(x, y) && zoneDetourage[x][y] == 0)
            ++atFirst;
        if (inMap(x, y + d) && zoneDetourage[x][y + d] == 0)
            ++atLast;
    }
    return atFirst > atLast ? 0 : 2;
}

void image::detectionColier(int maxX, int maxY, int minX, int minY, float a, int **MedianePerpendiculaire,
                            bool estDroit, resultSnake *mResultSnake, quint8 **output, quint8 **zoneDetourage,
                            quint8 **maskDent)
{
    for (int x = 0; x < Size; ++x)
        std::fill(output[x], output[x] + Size, quint8(0));
    const int sense = detectionSensDent(maxX, maxY, minX, minY, a, MedianePerpendiculaire, estDroit, zoneDetourage);
    const double length = axisLength(maxX, maxY, minX, minY);
    const double c = double(axisCosine(a));

    // Collar depth along the axis, and the matching shift across it for a slanted axis.
    const qint64 depth = truncate(c * (length * 0.0625));
    const qint64 shift = truncate(double(float(depth) / a));

    const int n = contourPixels(mResultSnake);
    for (int i = 0; i < n; ++i) {
        const qint64 x = mResultSnake->points[i].x, y = mResultSnake->points[i].y;
        if (inMap(x, y))
            output[x][y] = CollarWall;
        const qint64 mx = sense == 0 ? x + shift : x - shift;
        const qint64 my = sense == 0 ? y + depth : y - depth;
        if (inMap(mx, my))
            output[mx][my] = CollarMovedWall;
    }

    const qint64 cap = sense == 0 ? truncate((length / 3.0) / c) : truncate((length / 3.0 * 2.0) / c);
    for (int i = 0; i < Size; ++i) {
        const qint64 x = MedianePerpendiculaire[i][0], y = qint64(MedianePerpendiculaire[i][1]) + cap;
        if (x >= 1 && x <= Last && y >= 1 && y <= Last)
            output[x][y] = CollarCap;
    }

    // Seed on the axis, half a collar depth inside the band-1 end.
    const qint64 h = depth / 2;
    qint64 seedX, seedY;
    if (sense == 0) {
        const bool firstIsUpper = maxY <= minY;
        const qint64 endX = firstIsUpper ? maxX : minX, endY = firstIsUpper ? maxY : minY;
        seedX = truncate(double(float(endX) + float(h) / a));
        seedY = endY + h;
    } else {
        const bool firstIsLower = maxY >= minY;
        const qint64 endX = firstIsLower ? maxX : minX, endY = firstIsLower ? maxY : minY;
        seedX = endX - truncate(double(float(h) / a));
        seedY = endY - h;
    }
    bool seedInside = seedX >= 3 && seedX <= 396 && seedY >= 3 && seedY <= 396;
    for (qint64 x = seedX - 1; seedInside && x <= seedX + 1; ++x)
        seedInside = maskDent[x][seedY - 1] != 0 && maskDent[x][seedY] != 0;
    if (!seedInside) {
        for (int x = 0; x < Size; ++x)
            std::fill(output[x], output[x] + Size, quint8(0));
        return;
    }
    floodFill(output, seedX, seedY, Zone, 0);

    // Widen the collar by one pixel: each inner collar pixel marks its eight neighbours, in row
    // order, the outer rows and columns being cleared when they are reached.
    std::vector<quint8> widened(std::size_t(Size) * Size, 0);
    auto at = [&widened](int x, int y) -> quint8 & { return widened[std::size_t(x) * Size + std::size_t(y)]; };
    for (int x = 0; x < Size; ++x) {
        for (int y = 0; y < Size; ++y) {
            if (x == 0 || y == 0 || x == Last || y == Last) {
                at(x, y) = 0;
                continue;
            }
            if (output[x][y] != Zone)
                continue;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    if (dx || dy)
                        at(x + dx, y + dy) = Zone;
        }
    }
    for (int x = 0; x < Size; ++x)
        std::copy(widened.begin() + std::ptrdiff_t(x) * Size, widened.begin() + std::ptrdiff_t(x + 1) * Size,
                  output[x]);
}

void image::coupe2zones(int **mediane, int **medianePerpendiculaire, quint8 **output, bool estDroite, uint firstPointX,
                        uint firstPointY, uint lastPointX, uint lastPointY, float a, quint8 **zoneDetourage)
{
    const Ends e = ends(firstPointX, firstPointY, lastPointX, lastPointY, a);
    const int sense = detectionSensDent(int(e.firstX), int(e.firstY), int(e.lastX), int(e.lastY), a,
                                        medianePerpendiculaire, estDroite, zoneDetourage);
    cut(mediane, medianePerpendiculaire, output, sense, {half(e)}, {}, {{-3, 3, TwoBands}});
}

void image::coupe3zones(int **mediane, int **medianePerpendiculaire, quint8 **output, bool estDroite, uint firstPointX,
                        uint firstPointY, uint lastPointX, uint lastPointY, float a, quint8 **zoneDetourage)
{
    const Ends e = ends(firstPointX, firstPointY, lastPointX, lastPointY, a);
    const int sense = detectionSensDent(int(e.firstX), int(e.firstY), int(e.lastX), int(e.lastY), a,
                                        medianePerpendiculaire, estDroite, zoneDetourage);
    const qint64 g = third(e);
    cut(mediane, medianePerpendiculaire, output, sense, {g, 2 * g}, {}, {{-3, 3, ThreeBands}});
}

void image::coupe4zones(resultSnake *mResultSnake, int **mediane, int **medianePerpendiculaire, quint8 **output,
                        uint baryX, uint baryY, bool estDroite, uint firstPointX, uint firstPointY, uint lastPointX,
                        uint lastPointY, float a, quint8 **zoneDetourage)
{
    Q_UNUSED(mResultSnake)
    Q_UNUSED(baryX)
    Q_UNUSED(baryY)
    const Ends e = ends(firstPointX, firstPointY, lastPointX, lastPointY, a);
    const int sense = detectionSensDent(int(e.firstX), int(e.firstY), int(e.lastX), int(e.lastY), a,
                                        medianePerpendiculaire, estDroite, zoneDetourage);
    cut(mediane, medianePerpendiculaire, output, sense, {half(e)}, {0}, {{-3, 3, {11, 21}}, {3, -3, {12, 22}}});
}

void image::coupe6zones(int **mediane, int **medianePerpendiculaire, quint8 **output, bool estDroite, uint firstPointX,
                        uint firstPointY, uint lastPointX, uint lastPointY, float a, quint8 **zoneDetourage)
{
    const Ends e = ends(firstPointX, firstPointY, lastPointX, lastPointY, a);
    const int sense = detectionSensDent(int(e.firstX), int(e.firstY), int(e.lastX), int(e.lastY), a,
                                        medianePerpendiculaire, estDroite, zoneDetourage);
    const qint64 g = third(e);
    cut(mediane, medianePerpendiculaire, output, sense, {g, 2 * g}, {0},
        {{-3, 3, {11, 21, 31}}, {3, -3, {12, 22, 32}}});
}

void image::coupe9zones(resultSnake *mResultSnake, int **mediane, int **medianePerpendiculaire, quint8 **output,
                        bool estDroite, uint firstPointX, uint firstPointY, uint lastPointX, uint lastPointY, float a,
                        quint8 **zoneDetourage)
{
    const Ends e = ends(firstPointX, firstPointY, lastPointX, lastPointY, a);
    const int sense = detectionSensDent(int(e.firstX), int(e.firstY), int(e.lastX), int(e.lastY), a,
                                        medianePerpendiculaire, estDroite, zoneDetourage);
    // Lane width: a sixth of the contour's extent in x.
    const int n = contourPixels(mResultSnake);
    qint64 xmin = 0, xmax = 0;
    for (int i = 0; i < n; ++i) {
        const qint64 x = mResultSnake->points[i].x;
        xmin = i == 0 ? x : std::min(xmin, x);
        xmax = i == 0 ? x : std::max(xmax, x);
    }
    const qint64 w = (xmax - xmin) / 6;
    const qint64 g = third(e);
    cut(mediane, medianePerpendiculaire, output, sense, {g, 2 * g}, {-w, w},
        {{-w - 3, w + 3, {11, 21, 31}}, {-w + 3, w - 3, {12, 22, 32}}, {w + 3, -w - 3, {13, 23, 33}}});
}
