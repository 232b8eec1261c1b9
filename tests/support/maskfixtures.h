#ifndef MASKFIXTURES_H
#define MASKFIXTURES_H

#include "resultsnake.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <array>
#include <cstring>
#include <vector>

// 400 x 400 planes, masks and measurement blobs for the tests and benchmarks of the masks,
// the contour and the gum reference.
namespace maskfixtures {

constexpr int Size = 400;

// A plane or mask with row pointers, as the analysis takes them.
template<typename T>
struct Plane
{
    explicit Plane(T fill = T()) : cells(std::size_t(Size) * Size, fill), rows(Size)
    {
        for (int x = 0; x < Size; ++x)
            rows[std::size_t(x)] = cells.data() + std::ptrdiff_t(x) * Size;
    }
    Plane(const Plane &) = delete;
    Plane &operator=(const Plane &) = delete;

    T &at(int x, int y) { return rows[std::size_t(x)][y]; }
    T at(int x, int y) const { return rows[std::size_t(x)][y]; }
    T **data() { return rows.data(); }
    void fill(T v) { std::fill(cells.begin(), cells.end(), v); }

    std::vector<T> cells;
    std::vector<T *> rows;
};

// The six spectral planes, band 1 first.
struct Planes
{
    std::array<Plane<quint16>, 6> band;

    QList<quint16 **> list()
    {
        QList<quint16 **> l;
        for (auto &p : band)
            l.append(p.data());
        return l;
    }
    void set(int x, int y, std::array<quint16, 6> v)
    {
        for (int k = 0; k < 6; ++k)
            band[std::size_t(k)].at(x, y) = v[std::size_t(k)];
    }
    std::array<quint16, 6> get(int x, int y) const
    {
        std::array<quint16, 6> v{};
        for (int k = 0; k < 6; ++k)
            v[std::size_t(k)] = band[std::size_t(k)].at(x, y);
        return v;
    }
    void fill(std::array<quint16, 6> v)
    {
        for (int k = 0; k < 6; ++k)
            band[std::size_t(k)].fill(v[std::size_t(k)]);
    }
};

// The uncompressed carte_dent of the planes: 12 bytes a pixel in row order, six little-endian
// samples, band 1 first.
inline QByteArray encodePlanes(const Planes &p)
{
    QByteArray blob(Size * Size * 12, '\0');
    auto *out = reinterpret_cast<uchar *>(blob.data());
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            for (int k = 0; k < 6; ++k) {
                const quint16 v = p.band[std::size_t(k)].at(x, y);
                const std::size_t at = (std::size_t(x) * Size + y) * 12 + 2 * std::size_t(k);
                out[at] = uchar(v & 0xFF);
                out[at + 1] = uchar(v >> 8);
            }
    return blob;
}

// A contour record of the given pixels (x = data row), in order.
inline resultSnake contourOf(const std::vector<snakePixel> &pixels)
{
    resultSnake c;
    std::memset(&c, 0, sizeof c);
    c.nbPixels = quint16(pixels.size());
    for (std::size_t i = 0; i < pixels.size() && i < std::size_t(resultSnake::maxPixels); ++i)
        c.points[i] = pixels[i];
    return c;
}

// The closed outline of the rectangle [x0, x1] x [y0, y1], clockwise from (x0, y0).
inline std::vector<snakePixel> rectangleOutline(int x0, int y0, int x1, int y1)
{
    std::vector<snakePixel> px;
    for (int y = y0; y < y1; ++y)
        px.push_back({quint16(x0), quint16(y)});
    for (int x = x0; x < x1; ++x)
        px.push_back({quint16(x), quint16(y1)});
    for (int y = y1; y > y0; --y)
        px.push_back({quint16(x1), quint16(y)});
    for (int x = x1; x > x0; --x)
        px.push_back({quint16(x), quint16(y0)});
    return px;
}

} // namespace maskfixtures

#endif // MASKFIXTURES_H
