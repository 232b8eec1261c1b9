// One warp of a full translucency map from one tooth outline onto another (goal: under 100 ms).
#include <benchmark/benchmark.h>

#include "warper.h"
#include "warpfixtures.h"

#include <memory>

using namespace warpfixtures;

static void BM_WarpOutlineToOutline(benchmark::State &state)
{
    // Reference outline as a translucency template is drawn, target like a measured tooth:
    // larger, elsewhere, with more contour points.
    const QList<QPoint> from = ellipseOutline(QPoint(200, 200), 110, 80, 40);
    const QList<QPoint> to = ellipseOutline(QPoint(215, 185), 140, 95, 60);
    IntMap map = patternMap();
    for (auto _ : state) {
        auto w = std::make_unique<warper>(map.data(), from, to, 20);
        w->computeDeformOpti();
        if (w->getErrorOccured()) {
            state.SkipWithError("outline trace failed");
            break;
        }
        benchmark::DoNotOptimize(w->outputMap[200][200]);
    }
}
BENCHMARK(BM_WarpOutlineToOutline)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
