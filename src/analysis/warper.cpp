#include "warper.h"

#include <QDebug>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

constexpr int N = warper::MapSize;
const QPoint Apex(N / 2, N / 2);

bool inGrid(qint64 x, qint64 y)
{
    return x >= 0 && x < N && y >= 0 && y < N;
}

// 400 x 400 byte grid on the heap: warps run on pool threads, whose stacks are small.
class Grid
{
public:
    Grid() : cells(std::size_t(N) * N, 0) {}
    explicit Grid(const QList<QPoint> &points) : Grid()
    {
        for (const QPoint &p : points)
            set(p);
    }
    bool at(qint64 x, qint64 y) const { return inGrid(x, y) && cells[std::size_t(x * N + y)]; }
    bool at(QPoint p) const { return at(p.x(), p.y()); }
    void set(QPoint p)
    {
        if (inGrid(p.x(), p.y()))
            cells[std::size_t(p.x() * N + p.y())] = 1;
    }

private:
    std::vector<quint8> cells;
};

int clampToInt(qint64 v)
{
    return int(std::clamp<qint64>(v, INT_MIN, INT_MAX));
}

int clampToMap(qint64 v)
{
    return int(std::clamp<qint64>(v, 0, N - 1));
}

// Moves every non-empty pixel of map by (dx, dy) into a fresh empty map; values are kept as bytes.
void shiftMap(int (*map)[N], qint64 dx, qint64 dy, bool skipEmpty)
{
    std::vector<int> moved(std::size_t(N) * N, warper::Empty);
    for (int x = 0; x < N; ++x) {
        for (int y = 0; y < N; ++y) {
            if (skipEmpty && map[x][y] == warper::Empty)
                continue;
            const qint64 nx = x + dx;
            const qint64 ny = y + dy;
            if (inGrid(nx, ny))
                moved[std::size_t(nx * N + ny)] = quint8(map[x][y]);
        }
    }
    for (int x = 0; x < N; ++x)
        std::copy_n(moved.begin() + std::ptrdiff_t(x) * N, N, map[x]);
}

} // namespace

warper::warper(int **map, QList<QPoint> from, QList<QPoint> to, int param)
    : fromContour(std::move(from))
    , toContour(std::move(to))
{
    for (int x = 0; x < N; ++x) {
        std::fill_n(outputMap[x], N, Empty);
        if (map && map[x])
            std::copy_n(map[x], N, inputMap[x]);
        else
            std::fill_n(inputMap[x], N, Empty);
    }
    if (param >= 5 && param <= 100)
        parameter = param;
    else
        errorOccured = true;
}

void warper::computeDeformOpti()
{
    runPass(true);
}

void warper::computeDeform()
{
    runPass(false);
}

void warper::runPass(bool optimised)
{
    for (int x = 0; x < N; ++x)
        std::fill_n(outputMap[x], N, Empty);
    errorOccured = false;

    calcuateCenterMinMax();
    fromContour = computeProperBorderList(optimizeContourList(fromContour), fromCentre.y());
    if (!errorOccured)
        toContour = computeProperBorderList(optimizeContourList(toContour), toCentre.y());
    if (errorOccured)
        return; // the caller gets the all-empty map

    centrage();
    GenetateTriangles();
    if (optimised) {
        genereateNeddedTriList();
        deformationOpti(fromTriangles, toTriangles);
    } else {
        deformation(fromTriangles, toTriangles);
    }
    decentrage();
}

void warper::calcuateCenterMinMax()
{
    auto centreOf = [](const QList<QPoint> &contour) {
        qint64 minX = INT_MAX, minY = INT_MAX, maxX = 0, maxY = 0;
        for (const QPoint &p : contour) {
            minX = std::min<qint64>(minX, p.x());
            minY = std::min<qint64>(minY, p.y());
            maxX = std::max<qint64>(maxX, p.x());
            maxY = std::max<qint64>(maxY, p.y());
        }
        // Integer halves round toward zero, as the centres of both contours must agree.
        return QPoint(clampToInt(minX + (maxX - minX) / 2), clampToInt(minY + (maxY - minY) / 2));
    };
    fromCentre = centreOf(fromContour);
    toCentre = centreOf(toContour);
    fromOffset = QPoint(clampToInt(qint64(N / 2) - fromCentre.x()), clampToInt(qint64(N / 2) - fromCentre.y()));
    toOffset = QPoint(clampToInt(qint64(N / 2) - toCentre.x()), clampToInt(qint64(N / 2) - toCentre.y()));
}

QList<QPoint> warper::optimizeContourList(const QList<QPoint> &list) const
{
    // Decisions read the full input set, so they do not depend on earlier drops.
    const Grid marked(list);
    QList<QPoint> kept;
    kept.reserve(list.size());
    int dropped = 0;
    for (const QPoint &p : list) {
        const qint64 x = p.x(), y = p.y();
        const bool rowNeighbour = marked.at(x - 1, y) || marked.at(x + 1, y);
        const bool columnNeighbour = marked.at(x, y - 1) || marked.at(x, y + 1);
        if (rowNeighbour && columnNeighbour)
            ++dropped;
        else
            kept.append(p);
    }
    if (dropped > 0)
        qDebug() << " Wrong pixel : " << dropped << "staircase corners dropped";
    return kept;
}

QList<QPoint> warper::computeProperBorderList(const QList<QPoint> &list, int column)
{
    const Grid marked(list);
    QList<QPoint> path;

    int sx = -1;
    if (column >= 0 && column < N) {
        for (int x = N - 1; x >= 0; --x) {
            if (marked.at(x, column)) {
                sx = x;
                break;
            }
        }
    }
    if (sx < 0) {
        // No pixel on the start column: there is nothing to start the trace from.
        errorOccured = true;
        return path;
    }

    // Path membership kept in a grid: same answers as searching the path, without the quadratic cost.
    Grid inPath;
    const QPoint start(sx, column);
    path.append(start);
    inPath.set(start);

    const QPoint firstMoves[] = {
        {sx, column + 1}, {sx - 1, column + 1}, {sx + 1, column + 1}, {sx - 1, column}, {sx + 1, column}};
    QPoint current;
    bool moved = false;
    for (const QPoint &p : firstMoves) {
        if (marked.at(p)) {
            current = p;
            moved = true;
            break;
        }
    }
    if (!moved)
        return path;

    QPoint previous = start;
    for (;;) {
        if (!inPath.at(current)) {
            path.append(current);
            inPath.set(current);
        }
        const int x = current.x(), y = current.y();
        const QPoint next[] = {{x + 1, y}, {x + 1, y - 1}, {x + 1, y + 1}, {x, y + 1},
                               {x, y - 1}, {x - 1, y - 1}, {x - 1, y},     {x - 1, y + 1}};
        bool found = false;
        for (const QPoint &p : next) {
            if (marked.at(p) && !inPath.at(p) && p != previous) {
                previous = current;
                current = p;
                found = true;
                break;
            }
        }
        if (!found)
            break;
    }

    if (std::abs(current.x() - sx) > 1 || std::abs(current.y() - column) > 1)
        errorOccured = true;
    return path;
}

void warper::centrage()
{
    auto move = [](QList<QPoint> &contour, QPoint offset) {
        for (QPoint &p : contour)
            p = QPoint(clampToMap(qint64(p.x()) + offset.x()), clampToMap(qint64(p.y()) + offset.y()));
    };
    move(fromContour, fromOffset);
    move(toContour, toOffset);
    shiftMap(inputMap, fromOffset.x(), fromOffset.y(), false);
}

void warper::GenetateTriangles()
{
    fromTriangles.clear();
    toTriangles.clear();
    if (fromContour.isEmpty() || toContour.isEmpty())
        return;

    const int n = fromContour.size();
    const int m = toContour.size();
    const int k = std::min(n, m) / 10;
    if (k < 2) {
        // Too few points for a fan (and no step to divide by): one flat pair that covers nothing.
        fromTriangles.append(triangle(Apex, fromContour.at(0), fromContour.at(0)));
        toTriangles.append(triangle(Apex, toContour.at(0), toContour.at(0)));
        return;
    }

    const int a = n / k;
    const int b = m / k;
    for (int i = 0; i + 1 < k; ++i) {
        fromTriangles.append(triangle(Apex, fromContour.at(i * a), fromContour.at((i + 1) * a)));
        toTriangles.append(triangle(Apex, toContour.at(i * b), toContour.at((i + 1) * b)));
    }
    fromTriangles.append(triangle(Apex, fromContour.at((k - 1) * a), fromContour.at(0)));
    toTriangles.append(triangle(Apex, toContour.at((k - 1) * b), toContour.at(0)));
}

void warper::genereateNeddedTriList()
{
    // A pair is kept when its reference triangle covers a non-empty reference pixel. Pairs are
    // ordered as a scan of the map (x outer, y inner) would meet them, ties in list order: for
    // each triangle the first covered pixel in that scan order is found within its own box.
    const int count = std::min(fromTriangles.size(), toTriangles.size());
    struct Hit
    {
        int pixel;
        int index;
    };
    std::vector<Hit> hits;
    hits.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const triangle &t = fromTriangles.at(i);
        const int x0 = clampToMap(std::min({t.getP1().x(), t.getP2().x(), t.getP3().x()}));
        const int x1 = clampToMap(std::max({t.getP1().x(), t.getP2().x(), t.getP3().x()}));
        const int y0 = clampToMap(std::min({t.getP1().y(), t.getP2().y(), t.getP3().y()}));
        const int y1 = clampToMap(std::max({t.getP1().y(), t.getP2().y(), t.getP3().y()}));
        int first = -1;
        for (int x = x0; x <= x1 && first < 0; ++x) {
            for (int y = y0; y <= y1; ++y) {
                if (inputMap[x][y] != Empty && isPointInTriangle(t, QPoint(x, y))) {
                    first = x * N + y;
                    break;
                }
            }
        }
        if (first >= 0)
            hits.push_back({first, i});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit &l, const Hit &r) { return l.pixel < r.pixel; });

    QList<triangle> neededFrom;
    QList<triangle> neededTo;
    neededFrom.reserve(int(hits.size()));
    neededTo.reserve(int(hits.size()));
    for (const Hit &h : hits) {
        neededFrom.append(fromTriangles.at(h.index));
        neededTo.append(toTriangles.at(h.index));
    }
    fromTriangles = neededFrom;
    toTriangles = neededTo;
}

void warper::deformationOpti(const QList<triangle> &from, const QList<triangle> &to)
{
    const int count = std::min(from.size(), to.size());
    for (int i = 0; i < count; ++i)
        deformTriangle(from.at(i), to.at(i));
}

void warper::deformation(const QList<triangle> &from, const QList<triangle> &to)
{
    const int count = std::min(from.size(), to.size());
    for (int x = 0; x < N; ++x) {
        for (int y = 0; y < N; ++y) {
            // The last target triangle that holds the pixel decides.
            for (int i = count - 1; i >= 0; --i) {
                if (isPointInTriangle(to.at(i), QPoint(x, y))) {
                    outputMap[x][y] = sampleFrom(from.at(i), to.at(i), x, y);
                    break;
                }
            }
        }
    }
}

void warper::deformTriangle(const triangle &from, const triangle &to)
{
    const QPoint a = to.getP1(), b = to.getP2(), c = to.getP3();
    // The largest x and y of the box are left out.
    const int x0 = clampToMap(std::min({a.x(), b.x(), c.x()}));
    const int x1 = std::clamp(std::max({a.x(), b.x(), c.x()}), 0, N);
    const int y0 = clampToMap(std::min({a.y(), b.y(), c.y()}));
    const int y1 = std::clamp(std::max({a.y(), b.y(), c.y()}), 0, N);
    for (int x = x0; x < x1; ++x) {
        for (int y = y0; y < y1; ++y) {
            if (isPointInTriangle(to, QPoint(x, y)))
                outputMap[x][y] = sampleFrom(from, to, x, y);
        }
    }
}

int warper::sampleFrom(const triangle &from, const triangle &to, int x, int y) const
{
    // Barycentric coordinates of (x, y) in the target triangle, in single precision; callers
    // have checked that the pixel lies inside it, so the triangle is not flat and d is not 0.
    const float x1 = to.getP1().x(), y1 = to.getP1().y();
    const float x2 = to.getP2().x(), y2 = to.getP2().y();
    const float x3 = to.getP3().x(), y3 = to.getP3().y();
    const float px = x, py = y;
    const float d = (y1 - y3) * (x3 - x2) + (y2 - y3) * (x1 - x3);
    if (d == 0.0f)
        return outputMap[x][y];
    const float l1 = ((x3 - x2) * (py - y3) + (px - x3) * (y2 - y3)) / d;
    const float l2 = ((py - y3) * (x1 - x3) + (y3 - y1) * (px - x3)) / d;
    const float l3 = 1.0f - l1 - l2;
    const float u = float(from.getP3().x()) * l3 + float(from.getP2().x()) * l2 + float(from.getP1().x()) * l1;
    const float v = float(from.getP3().y()) * l3 + float(from.getP2().y()) * l2 + float(from.getP1().y()) * l1;
    // Cut toward zero; a rounding error at the map's edge must not read outside it.
    const int ui = std::clamp(int(u), 0, N - 1);
    const int vi = std::clamp(int(v), 0, N - 1);
    return inputMap[ui][vi];
}

bool warper::isPointInTriangle(const triangle &t, QPoint p)
{
    // Exact integer form of the barycentric test, so that edges and corners count as inside
    // for both windings without rounding at the edge s + t = 1.
    const qint64 x1 = t.getP1().x(), y1 = t.getP1().y();
    const qint64 x2 = t.getP2().x(), y2 = t.getP2().y();
    const qint64 x3 = t.getP3().x(), y3 = t.getP3().y();
    const qint64 px = p.x(), py = p.y();
    const qint64 d = x1 * (y2 - y3) + y1 * (x3 - x2) + x2 * y3 - x3 * y2;
    if (d == 0)
        return false;
    // s = sn / -d, t = tn / d; scale both by the sign of d so the bounds need no division.
    qint64 sn = -(x2 * y1 + (x1 - x2) * py + (y2 - y1) * px - x1 * y2);
    qint64 tn = y1 * x3 + (x1 - x3) * py + (y3 - y1) * px - x1 * y3;
    qint64 dd = d;
    if (dd < 0) {
        sn = -sn;
        tn = -tn;
        dd = -dd;
    }
    return sn >= 0 && sn <= dd && tn >= 0 && tn <= dd && sn + tn <= dd;
}

void warper::decentrage()
{
    shiftMap(outputMap, -qint64(toOffset.x()), -qint64(toOffset.y()), true);
}
