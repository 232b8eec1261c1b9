#include "colortools.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <vector>

namespace {

constexpr int PIXELS = 400 * 400;

// Six 11-bit bands per pixel, as the device delivers them.
std::vector<quint16> syntheticMeasurement()
{
    QRandomGenerator rng(7);
    std::vector<quint16> bands(size_t(PIXELS) * 6);
    for (quint16& b : bands)
        b = quint16(rng.bounded(2048));
    return bands;
}

void BM_spectrumNormalisation(benchmark::State& state)
{
    const std::vector<quint16> source = syntheticMeasurement();
    std::vector<quint16> bands;
    for (auto _ : state) {
        state.PauseTiming();
        bands = source;
        state.ResumeTiming();
        for (size_t p = 0; p < size_t(PIXELS); ++p) {
            quint16* c = bands.data() + 6 * p;
            ColorTools::spectrumNormalisation(c[0], c[1], c[2], c[3], c[4], c[5]);
        }
        benchmark::DoNotOptimize(bands.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * PIXELS);
}
BENCHMARK(BM_spectrumNormalisation)->Unit(benchmark::kMillisecond);

void BM_spectrumToLab(benchmark::State& state)
{
    const std::vector<quint16> source = syntheticMeasurement();
    const ColorTools ct;
    QVector<int> spectrum(6);
    for (auto _ : state) {
        float sum = 0;
        for (size_t p = 0; p < size_t(PIXELS); ++p) {
            const quint16* c = source.data() + 6 * p;
            int* sp = spectrum.data();
            for (int i = 0; i < 6; ++i)
                sp[i] = c[i];
            float L, a, b;
            ct.spectrumToLab(spectrum, L, a, b);
            sum += L + a + b;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * PIXELS);
}
BENCHMARK(BM_spectrumToLab)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
