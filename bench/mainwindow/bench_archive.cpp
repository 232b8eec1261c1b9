// The archive tab over 5,000 archived PDFs (goal: one rebuild, tree or filtered list, under
// 100 ms) and the record files (goal: export or import under 0.5 s per record). Run inside the
// test environment of tools/run-tests.sh (cloud database), with the tests built:
//   bench/mainwindow-bench_archive/mainwindow_bench_archive
#include "caseworld.h"

#include <hueward_form.h>
#include <printer.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDirIterator>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Measures the window's archive list on a generated folder tree, and a round trip of one record
// through a file. main starts the window first, because the archive root comes from it, then fills
// that root and publishes both objects through these globals. The list benchmarks check the model
// after their loop, so an empty or wrong list is reported as an error and not as a fast time.
constexpr int kPdfs = 5000;
CaseWorld* g_world = nullptr;
QTemporaryDir* g_scratch = nullptr;

// Deletes everything below root before filling it. The files spread over 100 people and 12 months,
// which gives 300 folders, three for each person. For i = 1234 the path is "Patient 34/2024-11"
// and the name "2024-01-01 10-00-34 Nom1234_Prenom.pdf"; the full i in the name keeps files apart.
// Each holds just a PDF header line.
bool seedArchive(const QString& root)
{
    QDir(root).removeRecursively();
    for (int i = 0; i < kPdfs; ++i) {
        const QString dir =
            root + QStringLiteral("/Patient %1/2024-%2").arg(i % 100).arg(i % 12 + 1, 2, 10, QLatin1Char('0'));
        QDir().mkpath(dir);
        QFile f(dir + QStringLiteral("/2024-01-01 10-00-%1 Nom%2_Prenom.pdf").arg(i % 60).arg(i));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("%PDF-1.4\n");
    }
    return true;
}

void BM_ArchiveTree(benchmark::State& state)
{
    for (auto _ : state)
        g_world->window->buildArchiveListe(QString());
    // One top-level row is expected for each of the 100 "Patient" folders.
    if (g_world->window->archiveModel->rowCount() != 100)
        state.SkipWithError("the tree does not hold 100 people");
}
BENCHMARK(BM_ArchiveTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_ArchiveFilter(benchmark::State& state)
{
    for (auto _ : state)
        g_world->window->buildArchiveListe(QStringLiteral("nom12 nom4"));
    if (g_world->window->archiveModel->rowCount() == 0)
        state.SkipWithError("the filter found nothing");
}
BENCHMARK(BM_ArchiveFilter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// One record written to a file and read back per iteration.
void BM_ExportImportOneRecord(benchmark::State& state)
{
    Hueward* w = g_world->window;
    FicheSeed seed;
    seed.idCloudSociete = g_world->cloudCompanyId;
    const uint id = g_world->insert(seed);
    int round = 0;
    for (auto _ : state) {
        // A new folder for each round, so the search below finds this round's file and not an
        // earlier one.
        const QString folder = g_scratch->filePath(QStringLiteral("round%1").arg(++round));
        if (!w->sqlTools->saveficheUser(folder, g_world->userId, id, 0, QStringLiteral("Bench"))) {
            state.SkipWithError("export failed");
            return;
        }
        QDirIterator it(folder, {QStringLiteral("*.file-user-TOVIK")}, QDir::Files);
        // hasNext must be tested before next is called. An import result of 0 counts as success.
        if (!it.hasNext() || w->importFicheFiles({it.next()}) != 0) {
            state.SkipWithError("import failed");
            return;
        }
    }
}
BENCHMARK(BM_ExportImportOneRecord)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CaseWorld world;
    if (!world.start()) {
        std::fprintf(stderr, "window: %s\n", qPrintable(world.why));
        return 1;
    }
    QTemporaryDir scratch;
    if (!seedArchive(world.window->archiveRoot())) {
        std::fprintf(stderr, "archive seeding failed\n");
        return 1;
    }
    g_world = &world;
    g_scratch = &scratch;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The archive root is removed by hand, while the scratch folder deletes itself when it goes
    // out of scope.
    QDir(world.window->archiveRoot()).removeRecursively();
    return 0;
}
