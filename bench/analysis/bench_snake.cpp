// One automatic contour of a synthetic tooth, as the analysis object runs it when a case
// loads (goal: under 100 ms).
#include "snake.h"

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <cmath>
#include <vector>

namespace {

void silence(QtMsgType, const QMessageLogContext &, const QString &) {}

// A crown wider at the incisal edge than at the cervical end, about 190 x 270 pixels.
std::vector<quint8> toothMask()
{
    std::vector<quint8> m(400 * 400, 0);
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            const double v = (y - 200) / 135.0;
            const double halfWidth = 95.0 - 15.0 * v;
            const double u = (x - 200) / halfWidth;
            if (u * u + v * v <= 1.0)
                m[x * 400 + y] = 255;
        }
    return m;
}

void BM_AutomaticContour(benchmark::State &state)
{
    qInstallMessageHandler(silence);
    const std::vector<quint8> mask = toothMask();
    int pixels = 0;
    int iterations = 0;
    for (auto _ : state) {
        SnakeLock lock;
        snake *s = initSnake();
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 400; ++y)
                s->masque[x][y] = mask[x * 400 + y];
        s->iterationsMax = 200;
        s->poidsUniformite = 100;
        s->poidsCourbure = 110;
        s->poidsEloignement = 200;
        s->poidsInertia = 200;
        const resultSnake contour = *run(5);
        benchmark::DoNotOptimize(contour);
        pixels = contour.nbPixels;
        iterations = contour.nbIterations;
    }
    state.counters["pixels"] = pixels;
    state.counters["passes"] = iterations;
    qInstallMessageHandler(nullptr);
}
BENCHMARK(BM_AutomaticContour)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
