// Case records on the program's own database server: reading one large record whole (goal:
// a 20 MB record under 300 ms) and one 200-row page of the case list over 5,000 records
// (goal: under 150 ms), with and without a filter. Run from the build tree:
//   bench/data_bench_fiche
#include <benchserver.h>
#include <fichefixture.h>
#include <sql_tools.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstdio>

namespace {

// Fills the local table with one large record and 5,000 light ones, then times a full read of the
// large one, a page of the list and the count behind the list. The benchmarks share the connection
// and the large record's id through these globals, so main sets the pointers, then calls seed,
// then runs them. They only read, so the same rows serve the whole run.
DbFixture* g_fx = nullptr;
SQL_tools* g_sql = nullptr;
uint g_bigRecord = 0;
constexpr uint kUser = 1, kCloudUser = 101, kCompany = 501;

bool seed()
{
    g_fx->clearLocal({"fiche"});
    FicheSeed big;
    big.contextPhotoBytes = 5'000'000;
    QString error;
    const QList<uint> ids = FicheFixture::insert(g_fx->local(), "fiche", {big.localRow()}, &error);
    if (ids.size() != 1) {
        std::fprintf(stderr, "seeding the large record failed: %s\n", qPrintable(error));
        return false;
    }
    g_bigRecord = ids.first();

    QList<QVariantMap> rows;
    const QDateTime base(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < 5000; ++i) {
        FicheSeed card;
        card.blobs = FicheSeed::Blobs::Light;
        card.seed = uint(i % 50);
        // The remainder drives both the progress value and which cloud ids are zero. For i = 14,
        // kind is 4, so idCloudSociete2 is 0; 14 is also a multiple of 7, so the row belongs to
        // user 2. It is created at 22:00 on 1 January 2020 and modified at 22:10.
        const int kind = i % 5;
        card.avancement = uint(kind);
        card.idUser = (i % 7 == 0) ? 2 : kUser;
        card.idCloudUser1 = kind == 0 ? 0 : kCloudUser;
        card.idCloudSociete = kCompany;
        card.idCloudSociete2 = kind == 4 ? 0 : 900;
        card.date_creation = base.addSecs(3600 * i);
        card.date_modif = base.addSecs(3600 * i + 600);
        card.nom = QStringLiteral("Patient%1").arg(i);
        rows << card.localRow();
    }
    if (FicheFixture::insert(g_fx->local(), "fiche", rows, &error).size() != rows.size()) {
        std::fprintf(stderr, "seeding the case list failed: %s\n", qPrintable(error));
        return false;
    }
    // Refreshes the table's index statistics after the bulk insert, so the server plans the timed
    // queries for the rows now present.
    g_fx->execLocal("ANALYZE TABLE fiche");
    return true;
}

void BM_ReadWholeRecord(benchmark::State& state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        QSqlQuery q = g_sql->getFichelocal(g_bigRecord);
        if (!q.next()) {
            state.SkipWithError("record not read");
            return;
        }
        // Reset in each iteration, so the counter gives the size of one record and not a running
        // sum. Every column is converted to bytes, which makes the loop touch the whole row; a
        // number counts as the length of its text.
        bytes = 0;
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            bytes += r.value(i).toByteArray().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_ReadWholeRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListPage(benchmark::State& state)
{
    // The second argument switches the filter on and the first is the page number. Of the seeded
    // names, 111 begin with Patient12: 12 itself, 120 to 129 and 1200 to 1299.
    const QString filter = state.range(1) ? QStringLiteral("Patient12") : QString();
    int rows = 0;
    for (auto _ : state) {
        QSqlQuery q = g_sql->selectFicheCoursFromUser(kUser, filter, kCloudUser, kCompany, int(state.range(0)), 200);
        rows = 0;
        while (q.next()) {
            // Reads the values as well as stepping through the rows, so the cost of getting them
            // out of the result is timed too.
            for (int c = 0; c < 15; ++c)
                benchmark::DoNotOptimize(q.value(c));
            ++rows;
        }
    }
    state.counters["rows"] = rows;
}
// Page 0 and page 10 (the server skips 2,000 rows first), then a filtered first page.
BENCHMARK(BM_ListPage)->Args({0, 0})->Args({10, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageCount(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_sql->countFicheCoursFromUser(kUser, QString(), kCloudUser, kCompany));
}
BENCHMARK(BM_PageCount)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchServer server;
    if (!server.ok())
        return 1;
    DbFixture& fx = server.fx();
    SQL_tools sql;
    g_fx = &fx;
    g_sql = &sql;
    // Needs g_fx, which is set just above. A partly filled table would give misleading times, so a
    // failed seed ends the program before anything is measured.
    if (!seed())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    g_sql = nullptr;
    g_fx = nullptr;
    return 0;
}
