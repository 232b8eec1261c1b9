// L*a*b* of every pixel of a 400 x 400 tooth picture (goal: under 20 ms).
#include <benchmark/benchmark.h>

#include "image.h"

#include <vector>

static void BM_RGB2LAB_Picture(benchmark::State &state)
{
    constexpr int Pixels = 400 * 400;
    // Tooth-like colours that vary over the picture, so every branch of the conversion runs.
    std::vector<quint32> rgb(Pixels);
    for (int i = 0; i < Pixels; ++i) {
        const int x = i / 400, y = i % 400;
        rgb[std::size_t(i)] = quint32(((140 + x / 4) & 255) << 16 | ((110 + y / 5) & 255) << 8 | ((x + y) / 4 & 255));
    }
    std::vector<int> lab(std::size_t(Pixels) * 3);
    image img;
    for (auto _ : state) {
        for (int i = 0; i < Pixels; ++i) {
            const quint32 c = rgb[std::size_t(i)];
            img.RGB2LAB(c >> 16 & 255, c >> 8 & 255, c & 255, &lab[std::size_t(i) * 3], &lab[std::size_t(i) * 3 + 1],
                        &lab[std::size_t(i) * 3 + 2]);
        }
        benchmark::DoNotOptimize(lab.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Pixels);
}
BENCHMARK(BM_RGB2LAB_Picture)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
