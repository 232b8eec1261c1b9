#ifndef ZONINGFIXTURES_H
#define ZONINGFIXTURES_H

#include "resultsnake.h"
#include "warpfixtures.h"

#include <QList>
#include <QPoint>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

// Synthetic teeth for the zoning tests: contours, tooth and gum masks, and ownership of the zone
// maps the analysis object hands back.
namespace zoningfixtures {

constexpr int Size = 400;

// A 400 x 400 mask with row pointers, indexed [x][y].
struct Mask
{
    explicit Mask(quint8 fill = 0) : cells(std::size_t(Size) * Size, fill), rows(Size)
    {
        for (int x = 0; x < Size; ++x)
            rows[std::size_t(x)] = cells.data() + std::ptrdiff_t(x) * Size;
    }
    Mask(const Mask &) = delete;
    Mask &operator=(const Mask &) = delete;

    quint8 &at(int x, int y) { return rows[std::size_t(x)][y]; }
    quint8 **data() { return rows.data(); }

    // Fill the rectangle x0..x1, y0..y1 (inclusive).
    void fillRect(int x0, int y0, int x1, int y1, quint8 value)
    {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                at(x, y) = value;
    }

    std::vector<quint8> cells;
    std::vector<quint8 *> rows;
};

// A map made by the analysis object (400 rows allocated as arrays), released on destruction.
class OwnedMap
{
public:
    explicit OwnedMap(quint8 **map) : m(map) {}
    ~OwnedMap()
    {
        if (!m)
            return;
        for (int x = 0; x < Size; ++x)
            delete[] m[x];
        delete[] m;
    }
    OwnedMap(const OwnedMap &) = delete;
    OwnedMap &operator=(const OwnedMap &) = delete;

    quint8 at(int x, int y) const { return m[x][y]; }
    quint8 **data() const { return m; }

    // Every distinct value in the map, ascending.
    std::vector<int> values() const
    {
        bool seen[256] = {};
        for (int x = 0; x < Size; ++x)
            for (int y = 0; y < Size; ++y)
                seen[m[x][y]] = true;
        std::vector<int> out;
        for (int v = 0; v < 256; ++v)
            if (seen[v])
                out.push_back(v);
        return out;
    }

private:
    quint8 **m;
};

inline std::unique_ptr<resultSnake> contourOf(const QList<QPoint> &pixels)
{
    auto snake = std::make_unique<resultSnake>();
    std::memset(snake.get(), 0, sizeof(resultSnake));
    const int n = std::min<int>(pixels.size(), resultSnake::maxPixels);
    for (int i = 0; i < n; ++i)
        snake->points[i] = {quint16(pixels.at(i).x()), quint16(pixels.at(i).y())};
    snake->nbPixels = quint16(n);
    return snake;
}

// The outline of the rectangle x0..x1, y0..y1, each pixel once, in contour order.
inline QList<QPoint> rectangleOutline(int x0, int y0, int x1, int y1)
{
    QList<QPoint> pixels;
    for (int y = y0; y < y1; ++y)
        pixels.append(QPoint(x0, y));
    for (int x = x0; x < x1; ++x)
        pixels.append(QPoint(x, y1));
    for (int y = y1; y > y0; --y)
        pixels.append(QPoint(x1, y));
    for (int x = x1; x > x0; --x)
        pixels.append(QPoint(x, y0));
    return pixels;
}

// A rectangular tooth: its contour and its tooth mask (255 on and inside the contour).
struct RectTooth
{
    RectTooth(int x0_, int y0_, int x1_, int y1_)
        : x0(x0_), y0(y0_), x1(x1_), y1(y1_), contour(contourOf(rectangleOutline(x0_, y0_, x1_, y1_)))
    {
        mask.fillRect(x0, y0, x1, y1, 255);
    }
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }

    int x0, y0, x1, y1;
    std::unique_ptr<resultSnake> contour;
    Mask mask;
};

// Gum masks (0 = gum) that decide which end of the tooth gets band 1.
enum class Gum { AtSmallY, AtLargeY, None };

inline void layGum(Mask &gum, Gum where, int y0, int y1)
{
    std::fill(gum.cells.begin(), gum.cells.end(), quint8(255));
    if (where == Gum::AtSmallY)
        gum.fillRect(0, 0, Size - 1, y0, 0);
    else if (where == Gum::AtLargeY)
        gum.fillRect(0, y1, Size - 1, Size - 1, 0);
}

} // namespace zoningfixtures

#endif // ZONINGFIXTURES_H
