/*
 * Times the colour conversions of ColorTools on a made-up picture of 400 x 400 pixels with six
 * bands each. One generator supplies the raw values, interleaved by pixel; the per-pixel
 * benchmarks read them in that form, while the batch conversion and the plain reference loop read
 * them rearranged into one plane per band. Since both of these work on identical planes, their
 * times can be compared directly. Each benchmark prepares its input before its loop and reports
 * its throughput in pixels.
 */
#include "colortools.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <cmath>
#include <vector>

namespace {

constexpr int PIXELS = 400 * 400;

// Six 11-bit bands per pixel, as the device delivers them.
std::vector<quint16> syntheticMeasurement()
{
    // The fixed seed gives the same values in every run, so timings stay comparable. bounded()
    // excludes its limit, so values run from 0 to 2047. Pixel p owns entries 6p to 6p + 5: pixel 2
    // has 12 to 17.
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
        // Each pass starts again from the raw values, so nothing a pass leaves in bands can feed
        // the next one. The copy is kept out of the timing.
        state.PauseTiming();
        bands = source;
        state.ResumeTiming();
        for (size_t p = 0; p < size_t(PIXELS); ++p) {
            quint16* c = bands.data() + 6 * p;
            ColorTools::spectrumNormalisation(c[0], c[1], c[2], c[3], c[4], c[5]);
        }
        // Makes the compiler treat the buffer as read by someone else, so it cannot drop the work
        // as unused.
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
    // Allocated once and refilled for each pixel, which keeps an allocation per pixel out of the
    // measured time.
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
            // All three results go into the sum, so none of them can be optimised away.
            sum += L + a + b;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * PIXELS);
}
BENCHMARK(BM_spectrumToLab)->Unit(benchmark::kMillisecond);

// The whole measurement as planes, band by band, as the analysis holds it.
std::vector<std::vector<quint16>> syntheticPlanes()
{
    const std::vector<quint16> bands = syntheticMeasurement();
    std::vector<std::vector<quint16>> planes(6, std::vector<quint16>(size_t(PIXELS)));
    // Entry 15 of the interleaved values, for example, is band 3 of pixel 2 and goes to
    // planes[3][2].
    for (size_t p = 0; p < size_t(PIXELS); ++p)
        for (size_t k = 0; k < 6; ++k)
            planes[k][p] = bands[6 * p + k];
    return planes;
}

// Whole-measurement conversion through the batch form (goal: under 3 ms, and no slower than
// 1.2 x the plain reference loop below).
void BM_spectrumToLabPicture(benchmark::State& state)
{
    const std::vector<std::vector<quint16>> planes = syntheticPlanes();
    const quint16* p[6];
    for (int k = 0; k < 6; ++k)
        p[k] = planes[size_t(k)].data();
    std::vector<float> L(PIXELS), a(PIXELS), b(PIXELS);
    const ColorTools ct;
    for (auto _ : state) {
        ct.spectrumToLab(p, PIXELS, L.data(), a.data(), b.data());
        benchmark::DoNotOptimize(L.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * PIXELS);
}
BENCHMARK(BM_spectrumToLabPicture)->Unit(benchmark::kMillisecond);

// Reference: the conversion's steps written plainly over the same planes (library cube root),
// compiled with this program's usual flags.
void BM_spectrumToLabReferenceLoop(benchmark::State& state)
{
    const std::vector<std::vector<quint16>> planes = syntheticPlanes();
    std::vector<float> L(PIXELS), a(PIXELS), b(PIXELS);
    const float gain[6] = {1.0f, 1.0364f, 1.126f, 1.113f, 1.133f, 1.152f};
    const float white[6] = {1323.17f, 1267.01f, 1170.58f, 1176.0f, 1158.0f, 1141.98f};
    const float norm = 1323.17f;
    const float mx[6] = {0.3362f, 0.19536f, 0.1655f, 1.0263f, 0.7514f, 0.1649f};
    const float my[6] = {0.038f, 0.09098f, 0.862f, 0.757f, 0.321f, 0.061f};
    const float mz[6] = {1.77211f, 1.28764f, 0.04216f, 0.0011f, 0.0001f, 0.0f};
    float Xw = 0, Yw = 0, Zw = 0, N = 0;
    for (int k = 0; k < 6; ++k) {
        // The white values take the same path as a pixel does below. Band 0 gives 1.0 * 1323.17 /
        // 1323.17 = 1, band 1 about 0.992.
        const float w = gain[k] * white[k] / norm;
        Xw += mx[k] * w;
        Yw += my[k] * w;
        Zw += mz[k] * w;
        N += my[k];
    }
    // N, the sum of my, is about 2.13 and scales white and pixels alike. A pixel equal to white
    // therefore has three ratios of 1, which gives L = 100 and a = b = 0, up to rounding.
    const float wX = Xw / N, wY = Yw / N, wZ = Zw / N;
    for (auto _ : state) {
        for (size_t i = 0; i < size_t(PIXELS); ++i) {
            float x = 0, y = 0, z = 0;
            for (size_t k = 0; k < 6; ++k) {
                const float s = gain[k] * float(planes[k][i]) / norm;
                x += mx[k] * s;
                y += my[k] * s;
                z += mz[k] * s;
            }
            // The cube root applies above the threshold and a straight line below it; both give
            // about 0.207 where they meet. A black pixel has t = 0, so f is 16 / 116 and L, a and
            // b come out as 0, up to rounding.
            auto f = [](float t) { return t > 0.008856 ? float(std::cbrt(double(t))) : (903.3f * t + 16.0f) / 116.0f; };
            const float fX = f((x / N) / wX), fY = f((y / N) / wY), fZ = f((z / N) / wZ);
            L[i] = 116.0f * fY - 16.0f;
            a[i] = 500.0f * (fX - fY);
            b[i] = 200.0f * (fY - fZ);
        }
        benchmark::DoNotOptimize(L.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * PIXELS);
}
BENCHMARK(BM_spectrumToLabReferenceLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
