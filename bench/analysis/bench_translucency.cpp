// Translucency picture of a measured tooth (goal: under 10 ms), and the same carried onto a
// standard tooth outline, which adds the warp.
#include <benchmark/benchmark.h>

#include "image.h"

#include <QImage>

#include <cmath>
#include <vector>

namespace {

using Analysis::Size;

// The mask and the photo describe the same ellipse and are both addressed by x first, then y, so a
// change to one shape must be made in the mask, the photo and the contour together.
struct ToothScene
{
    ToothScene() : cells(std::size_t(Size) * Size, 0), rows(Size), photo(Size, Size, QImage::Format_RGB32)
    {
        for (int x = 0; x < Size; ++x)
            rows[std::size_t(x)] = cells.data() + std::ptrdiff_t(x) * Size;
        // An elliptic tooth, redder towards the collar and bluer towards the translucent edge.
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                // A value of 1 is the outline: half-axes of 110 and 160 around (200, 200), so the
                // tooth spans x 90 to 310 and y 40 to 360.
                const double r = std::hypot((x - 200) / 110.0, (y - 200) / 160.0);
                if (r <= 1.0) {
                    rows[std::size_t(x)][y] = 255;
                    // From y = 40 to y = 360 red falls from 220 to 140 while the blue base rises
                    // from 150 to 230. The x % 7 term adds up to 6 of fine variation, and no
                    // channel passes 255.
                    photo.setPixel(x, y, qRgb(230 - y / 4, 200 - y / 5, 140 + y / 4 + (x % 7)));
                } else {
                    photo.setPixel(x, y, qRgb(150, 40, 50));
                }
            }
        // The points run once round the same ellipse, from (310, 200) through (200, 360) at i =
        // 150. Stopping before i = 600 avoids repeating the first point.
        for (int i = 0; i < 600; ++i) {
            const double a = 2.0 * M_PI * i / 600;
            contour.points[i] = {quint16(200 + std::lround(110 * std::cos(a))),
                                 quint16(200 + std::lround(160 * std::sin(a)))};
        }
        contour.nbPixels = 600;
        // The standard tooth: a narrower ellipse elsewhere.
        standard = std::vector<quint8>(std::size_t(Size) * Size, 0);
        // Row pointers are taken after the assignment above, which may replace the buffer they
        // point into.
        standardRows.resize(Size);
        for (int x = 0; x < Size; ++x) {
            standardRows[std::size_t(x)] = standard.data() + std::ptrdiff_t(x) * Size;
            for (int y = 0; y < Size; ++y)
                if (std::hypot((x - 190) / 90.0, (y - 210) / 150.0) <= 1.0)
                    standardRows[std::size_t(x)][y] = 255;
        }
    }

    std::vector<quint8> cells;
    std::vector<quint8 *> rows;
    QImage photo;
    resultSnake contour{};
    std::vector<quint8> standard;
    std::vector<quint8 *> standardRows;
};

} // namespace

static void BM_ToIntensity(benchmark::State &state)
{
    ToothScene scene;
    image analysis;
    QImage out(Size, Size, QImage::Format_RGB32);
    for (auto _ : state) {
        analysis.toIntensity(0.0, &scene.photo, scene.rows.data(), &out);
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_ToIntensity)->Unit(benchmark::kMillisecond);

static void BM_CustomTranslucencyMap(benchmark::State &state)
{
    ToothScene scene;
    image analysis;
    QImage translu(Size, Size, QImage::Format_RGB32);
    // Computed once outside the loop, so the timing covers only carrying the finished picture onto
    // the standard outline.
    analysis.toIntensity(0.0, &scene.photo, scene.rows.data(), &translu);
    QImage out(Size, Size, QImage::Format_RGB32);
    for (auto _ : state) {
        analysis.generateCustomTransluMap(&out, &translu, &scene.contour, scene.standardRows.data(), -1);
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_CustomTranslucencyMap)->Unit(benchmark::kMillisecond);

static void BM_DeleteGradient(benchmark::State &state)
{
    ToothScene scene;
    image analysis;
    for (auto _ : state) {
        state.PauseTiming();
        // deleteGradient receives writable rows, so each pass gets a fresh mask with every pixel
        // set, built while the clock is paused. Otherwise a pass could start from the result of
        // the one before.
        std::vector<quint8> mask(std::size_t(Size) * Size, 255);
        std::vector<quint8 *> rows(Size);
        for (int x = 0; x < Size; ++x)
            rows[std::size_t(x)] = mask.data() + std::ptrdiff_t(x) * Size;
        state.ResumeTiming();
        analysis.deleteGradient(&scene.photo, rows.data(), 22);
        benchmark::DoNotOptimize(mask.data());
    }
}
BENCHMARK(BM_DeleteGradient)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
