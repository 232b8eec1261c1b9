// Record export files on the program's own database server: exporting one full record (goal:
// under 1 s) and importing it again with its tests (goal: under 1 s). Run from the build tree:
//   bench/data_bench_export
#include <benchserver.h>
#include <fichefixture.h>
#include <sql_tools.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// Times the export of one seeded record to a file and the import of such a file. The benchmark
// functions receive nothing but their State, so main hands them the fixture, the SQL object, the
// record id and the file path through these globals. main has to seed the record and export it
// once before the benchmarks run, since the import reads the file left by that first export.
DbFixture* g_fx = nullptr;
SQL_tools* g_sql = nullptr;
uint g_record = 0;
QString g_file;
constexpr uint kUser = 1;

// Empties the numbered folder first, so the first file listed comes from this call and not from an
// earlier one with the same n. An empty string reports a failed export or one that left no file.
QString exportOnce(int n)
{
    const QString folder = g_fx->home().path() + QStringLiteral("/bench-export/%1").arg(n);
    QDir(folder).removeRecursively();
    if (!g_sql->saveficheUser(folder, kUser, g_record, 0, QStringLiteral("Helene Dadiro")))
        return QString();
    const QStringList files = QDir(folder).entryList(QDir::Files);
    return files.isEmpty() ? QString() : folder + QLatin1Char('/') + files.first();
}

void BM_ExportRecord(benchmark::State& state)
{
    // Starts again at 0 each time the library calls this function, so folder numbers repeat
    // between calls. The first export uses 1, which leaves folder 0 and the file in g_file
    // untouched.
    int n = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        const QString path = exportOnce(++n);
        if (path.isEmpty()) {
            state.SkipWithError("export failed");
            return;
        }
        bytes = QFileInfo(path).size();
    }
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_ExportRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportRecord(benchmark::State& state)
{
    for (auto _ : state) {
        if (!g_sql->loadficheUser(901, 9, 909, QStringLiteral("Laboratoire"), g_file, false)) {
            state.SkipWithError("import failed");
            return;
        }
        state.PauseTiming();
        // Brings the table back to the seeded record outside the timed span. Otherwise rows added
        // by earlier imports would pile up and later iterations would work on a larger table.
        g_fx->execLocal(QStringLiteral("DELETE FROM fiche WHERE idFiche <> ?"), {g_record});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The import may show message boxes (not here: messages off), which need the widgets.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchServer server;
    if (!server.ok())
        return 1;
    DbFixture& fx = server.fx();
    SQL_tools sql;
    sql.updateVersion(1.201f);
    g_fx = &fx;
    g_sql = &sql;
    fx.clearLocal({QStringLiteral("fiche")});
    FicheSeed card;
    card.idUser = kUser;
    g_record = fx.insertLocal(QStringLiteral("fiche"), card.localRow());
    g_file = g_record ? exportOnce(0) : QString();
    if (g_file.isEmpty()) {
        std::fprintf(stderr, "seeding the record failed\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    g_sql = nullptr;
    g_fx = nullptr;
    return 0;
}
