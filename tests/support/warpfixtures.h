#ifndef WARPFIXTURES_H
#define WARPFIXTURES_H

#include <QList>
#include <QPoint>

#include <cmath>
#include <cstdlib>
#include <vector>

// Synthetic tooth outlines and maps for the warper tests and benchmark.
namespace warpfixtures {

constexpr int Size = 400;

// Pixels of the straight lines between consecutive vertices, the last back to the first, as
// the active contour lays out its result.
inline QList<QPoint> polygonOutline(const QList<QPoint> &vertices)
{
    QList<QPoint> pixels;
    for (int i = 0; i < vertices.size(); ++i) {
        QPoint a = vertices.at(i);
        const QPoint b = vertices.at((i + 1) % vertices.size());
        const int dx = std::abs(b.x() - a.x()), sx = a.x() < b.x() ? 1 : -1;
        const int dy = -std::abs(b.y() - a.y()), sy = a.y() < b.y() ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            pixels.append(a);
            if (a == b)
                break;
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                a.rx() += sx;
            }
            if (e2 <= dx) {
                err += dx;
                a.ry() += sy;
            }
        }
    }
    return pixels;
}

inline QList<QPoint> ellipseOutline(QPoint centre, int rx, int ry, int vertices = 40)
{
    QList<QPoint> v;
    for (int i = 0; i < vertices; ++i) {
        const double angle = 2.0 * M_PI * i / vertices;
        v.append(QPoint(centre.x() + int(std::lround(rx * std::cos(angle))),
                        centre.y() + int(std::lround(ry * std::sin(angle)))));
    }
    return polygonOutline(v);
}

inline QList<QPoint> translated(const QList<QPoint> &points, QPoint by)
{
    QList<QPoint> out;
    for (const QPoint &p : points)
        out.append(p + by);
    return out;
}

// A 400 x 400 int map with row pointers, as callers hand it to the warper.
struct IntMap
{
    explicit IntMap(int fill = 255) : cells(std::size_t(Size) * Size, fill), rows(Size)
    {
        for (int x = 0; x < Size; ++x)
            rows[std::size_t(x)] = cells.data() + std::ptrdiff_t(x) * Size;
    }
    // Moving keeps the cells' buffer, so the row pointers stay valid; a copy would not.
    IntMap(const IntMap &) = delete;
    IntMap &operator=(const IntMap &) = delete;
    IntMap(IntMap &&) = default;
    IntMap &operator=(IntMap &&) = default;

    int &at(int x, int y) { return rows[std::size_t(x)][y]; }
    int at(int x, int y) const { return rows[std::size_t(x)][y]; }
    int **data() { return rows.data(); }

    std::vector<int> cells;
    std::vector<int *> rows;
};

// Values 0 to 249 that differ between neighbours in both directions, so a sample read one
// pixel off is recognisable.
inline int pattern(int x, int y)
{
    return (x * 7 + y * 13) % 250;
}

inline IntMap patternMap()
{
    IntMap m;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            m.at(x, y) = pattern(x, y);
    return m;
}

} // namespace warpfixtures

#endif // WARPFIXTURES_H
