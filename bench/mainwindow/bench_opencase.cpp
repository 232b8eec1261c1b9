// A click on a case tile to a usable case window (goal: under 1 s): the whole opening of the
// main window (record read, checks, decoding on the pool, building), then the second click
// that closes it, on the synthetic measurement. Run inside the test environment of
// tools/run-tests.sh (cloud database), with the benchmarks built:
//   bench/mainwindow-bench_opencase/mainwindow_bench_opencase
#include "caseworld.h"

#include <fiche.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

CaseWorld* g_world = nullptr;
uint g_id = 0;

void BM_TileClickToUsableWindow(benchmark::State& state)
{
    Hueward* w = g_world->window;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        w->get_id_from_fichebutton(g_id);
        const qint64 ns = clock.nsecsElapsed();
        fiche* f = w->openedFiches.value(g_id, nullptr);
        if (!f || !f->isOpened || !w->isEnabled()) {
            state.SkipWithError("the case did not open");
            return;
        }
        state.SetIterationTime(double(ns) / 1e9);
        state.PauseTiming();
        w->get_id_from_fichebutton(g_id); // the second click closes it
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TileClickToUsableWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CaseWorld world;
    if (!world.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(world.why));
        return 1;
    }
    g_world = &world;
    g_id = world.insert(FicheSeed());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
