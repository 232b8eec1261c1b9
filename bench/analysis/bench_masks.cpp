// The gum-line distance map as a case loads it, and the gum dilation it runs on smooth and on
// noisy masks (the one-square-per-change form for comparison).
#include "image.h"
#include "maskfixtures.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>

namespace {

using maskfixtures::Plane;
using maskfixtures::Planes;
using maskfixtures::Size;
using MaskPtr = std::unique_ptr<quint8[][Size]>;

// A crown (ellipse) in a gum mask that is gum everywhere else, and a contour of about 1,400
// reddish pixels in the gum: every contour pixel seeds, the worst case for the pruning.
struct GumScene
{
    GumScene()
    {
        record.fill({400, 420, 450, 470, 480, 500});
        for (int x = 0; x < Size; ++x)
            for (int y = 0; y < Size; ++y) {
                const double u = (x - 200) / 120.0, v = (y - 200) / 150.0;
                const bool crown = u * u + v * v <= 1.0;
                dent.at(x, y) = crown ? 255 : 0;
                gencive.at(x, y) = crown ? 255 : 0;
                if (!crown)
                    record.set(x, y, {150, 160, 200, 250, 600, 550});
            }
        contour = maskfixtures::contourOf(maskfixtures::rectangleOutline(30, 30, 369, 369));
        blob = maskfixtures::encodePlanes(record);
    }

    Planes record;
    Planes planes;
    Plane<quint8> dent;
    Plane<quint8> gencive;
    resultSnake contour;
    QByteArray blob;
};

void BM_GumMap(benchmark::State &state)
{
    GumScene scene;
    auto img = std::make_unique<image>();
    QList<quint16 **> l = scene.planes.list();
    for (auto _ : state) {
        img->convertByteArraytoTabs(&scene.blob, l, scene.dent.data(), scene.gencive.data(), &scene.contour, true);
        benchmark::DoNotOptimize(img->carteDistanceGencive[200][200]);
    }
    state.counters["seeds"] = scene.contour.nbPixels;
}
BENCHMARK(BM_GumMap)->Unit(benchmark::kMillisecond);

// noise: per mille of pixels flipped on a round blob.
MaskPtr testMask(int noise)
{
    std::mt19937 rng(3);
    MaskPtr m = std::make_unique<quint8[][Size]>(Size);
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const bool blob = (x - 200) * (x - 200) + (y - 200) * (y - 200) < 120 * 120;
            m[x][y] = (blob != (int(rng() % 1000) < noise)) ? 255 : 0;
        }
    return m;
}

void BM_Dilation(benchmark::State &state)
{
    const MaskPtr source = testMask(int(state.range(0)));
    MaskPtr work = std::make_unique<quint8[][Size]>(Size);
    image img;
    for (auto _ : state) {
        std::memcpy(work.get(), source.get(), sizeof(quint8) * Size * Size);
        img.dilatationFast(work.get(), 400, 400, 40);
        benchmark::DoNotOptimize(work[200][200]);
    }
}
BENCHMARK(BM_Dilation)->Arg(0)->Arg(20)->Arg(500)->Unit(benchmark::kMillisecond);

// One 40 x 40 square painted per change, for comparison.
void BM_DilationOneSquarePerChange(benchmark::State &state)
{
    const MaskPtr source = testMask(int(state.range(0)));
    MaskPtr work = std::make_unique<quint8[][Size]>(Size);
    for (auto _ : state) {
        std::memcpy(work.get(), source.get(), sizeof(quint8) * Size * Size);
        for (int x = 40; x <= 359; ++x)
            for (int y = 40; y <= 359; ++y)
                if (source[x][y] != source[x][y + 1])
                    for (int i = x - 20; i < x + 20; ++i)
                        std::memset(&work[i][y - 20], 0, 40);
        benchmark::DoNotOptimize(work[200][200]);
    }
}
BENCHMARK(BM_DilationOneSquarePerChange)->Arg(0)->Arg(20)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
