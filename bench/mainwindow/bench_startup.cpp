// Warm start of the program to its user page (goal: under 2 s) and its shutdown without
// transfers (goal: under 2 s), the program run as a child process over a prepared HOME with
// one company and one user, its database server already installed. Run inside the test
// environment of tools/run-tests.sh (cloud database), with the tests built:
//   bench/mainwindow_bench_startup
#include "startupworld.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>

namespace {

StartupWorld* g_world = nullptr;

void BM_StartToUserPageAndClose(benchmark::State& state)
{
    double shownTotal = 0;
    double closeTotal = 0;
    int runs = 0;
    for (auto _ : state) {
        const ProbeRun r = g_world->run(QStringLiteral("close"), QString());
        const QJsonObject shown = r.report.value("shown").toObject();
        if (!r.finished || r.exitCode != 0 || shown.isEmpty()) {
            state.SkipWithError("the program did not reach its user page and end cleanly");
            return;
        }
        const double shownMs = shown.value("atMs").toInt();
        const double closeMs = r.report.value("elapsedMs").toInt();
        state.SetIterationTime((shownMs + closeMs) / 1000.0);
        shownTotal += shownMs;
        closeTotal += closeMs;
        ++runs;
    }
    state.counters["start_to_user_page_ms"] = shownTotal / qMax(1, runs);
    state.counters["shutdown_ms"] = closeTotal / qMax(1, runs);
}
BENCHMARK(BM_StartToUserPageAndClose)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    DbFixture fx;
    if (!fx.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(fx.error()));
        return 1;
    }
    StartupWorld world(fx);
    if (!world.seed(true, {{"Martin", "Paul", "Dr."}})) {
        std::fprintf(stderr, "seeding failed: %s\n", qPrintable(fx.lastError()));
        return 1;
    }
    g_world = &world;
    // One start first, so that the measured ones are warm.
    world.run(QStringLiteral("close"), QString());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    world.serverDown();
    return 0;
}
