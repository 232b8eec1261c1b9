/*
 * Builds in memory the inputs that the picture benchmarks pass to the analysis object, so they
 * need no stored record. Scene's constructor fills the masks, coefficients and band planes through
 * Rows, which presents one flat buffer as a T** indexed [x][y], then traces the contour, clears
 * the gum distance map and asks makeGuide for shades in the requested format. list() then hands
 * out the planes in band order. Those pointers borrow the scene's memory, so the scene must
 * outlive the calls that use them.
 */
#pragma once

// The synthetic measurement the analysis picture benchmarks share: a 160 x 240 tooth with the
// gum at its small-y end, six drifting bands, its rectangular contour and a 16-shade guide.
#include "image.h"

#include <QList>

#include <algorithm>
#include <memory>
#include <vector>

namespace benchscene {

constexpr int Size = 400;
constexpr int Bands = 6;

// The row pointers refer to this object's own cells. A copy would keep pointers into the source's
// buffer, so pass it by reference.
template<typename T>
struct Rows
{
    explicit Rows(T fill = T()) : cells(std::size_t(Size) * Size, fill), rows(Size)
    {
        for (int x = 0; x < Size; ++x)
            rows[std::size_t(x)] = cells.data() + std::ptrdiff_t(x) * Size;
    }
    T **data() { return rows.data(); }
    std::vector<T> cells;
    std::vector<T *> rows;
};

// A 16-shade guide spread over the tooth's range; channels normalised in the new format.
inline shade_guide makeGuide(bool newFormat)
{
    shade_guide guide;
    for (int i = 0; i < 16; ++i) {
        shade_entry e;
        e.name = QStringLiteral("S%1").arg(i);
        qint64 sum = 0;
        for (int k = 0; k < Bands; ++k) {
            e.rawChannels[k] = 1250 + 150 * k + 25 * i * (k + 1);
            sum += e.rawChannels[k];
        }
        // Needs the complete sum, hence the second loop. Shade 0 has raw values 1250 to 2000 with
        // sum 9750, so its first channel becomes 1250 * 6000 / 9750 = 769; truncation leaves its
        // total at 5997, just under 6000.
        for (int k = 0; k < Bands; ++k)
            e.channels[k] = newFormat ? int(e.rawChannels[k] * 6000 / sum) : e.rawChannels[k];
        guide.shades << e;
    }
    guide.loadedShades = guide.shades;
    guide.nbShades = guide.shades.size();
    guide.name = QStringLiteral("Bench");
    guide.newFormat = newFormat;
    return guide;
}

struct Scene
{
    // planes(Bands) constructs each element in place, so every plane's row pointers refer to its
    // own cells.
    explicit Scene(bool newFormat)
        : mask(0), gum(255), coef(0), planes(Bands), contour(std::make_unique<resultSnake>())
    {
        // A 160 x 240 tooth with the gum at its small-y end; its spectrum drifts along both axes.
        const int x0 = 120, y0 = 80, x1 = 280, y1 = 320;
        for (int x = 0; x < Size; ++x) {
            for (int y = 0; y < Size; ++y) {
                const bool tooth = x >= x0 && x <= x1 && y >= y0 && y <= y1;
                mask.data()[x][y] = tooth ? 255 : 0;
                if (y <= y0)
                    gum.data()[x][y] = 0;
                // Falls from 140 * 50 = 7000 at y = 80 to 0 at y = 220, and stays 0 from there on.
                coef.data()[x][y] = tooth ? std::max(0, 140 - (y - y0)) * 50 : 0;
                for (int k = 0; k < Bands; ++k)
                    planes[std::size_t(k)].data()[x][y] =
                        quint16(tooth ? 1200 + 150 * k + (x * (k + 1)) / 3 - y / 4 : 40 + k);
            }
        }
        // Must come before the points are added; it leaves the entries past nbPixels at zero.
        std::fill_n(reinterpret_cast<char *>(contour.get()), sizeof(resultSnake), 0);
        int n = 0;
        auto add = [&](int x, int y) { contour->points[n++] = {quint16(x), quint16(y)}; };
        // Each side leaves out its last corner, which the next side adds first. The result is a
        // closed outline of 240 + 160 + 240 + 160 = 800 neighbouring points with no duplicate.
        for (int y = y0; y < y1; ++y)
            add(x0, y);
        for (int x = x0; x < x1; ++x)
            add(x, y1);
        for (int y = y1; y > y0; --y)
            add(x1, y);
        for (int x = x1; x > x0; --x)
            add(x, y0);
        contour->nbPixels = quint16(n);

        for (auto &column : analysis->carteDistanceGencive)
            std::fill(std::begin(column), std::end(column), 0);
        guide = makeGuide(newFormat);
    }

    QList<quint16 **> list()
    {
        QList<quint16 **> l;
        for (auto &p : planes)
            l << p.data();
        return l;
    }

    std::unique_ptr<image> analysis = std::make_unique<image>();
    Rows<quint8> mask, gum;
    Rows<int> coef;
    std::vector<Rows<quint16>> planes;
    std::unique_ptr<resultSnake> contour;
    int gumVector[Bands] = {2100, 2300, 2500, 2600, 3000, 3200};
    shade_guide guide;
};

} // namespace benchscene
