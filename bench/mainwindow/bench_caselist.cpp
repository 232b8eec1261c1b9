// The case list over 10,000 local records of the logged user (goals: one page of 200 tiles under
// 300 ms, a full rebuild under 1 s, the page query under 50 ms). Run inside the test environment
// of tools/run-tests.sh (cloud database), with the tests built:
//   bench/mainwindow_bench_caselist
#include "windowworld.h"

#include <flowlayout.h>
#include <societe.h>
#include <sql_tools.h>
#include <utilisateur.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdio>

namespace {

// Number of rows seed() inserts for the logged user, enough that one page of 200 tiles covers a
// fiftieth of them.
constexpr int kRecords = 10000;
// Null until main() has opened the window and seeded the records; the benchmarks use it unchecked,
// so none may run before that.
Hueward* g_window = nullptr;

void BM_PageOf200Tiles(benchmark::State& state)
{
    for (auto _ : state) {
        g_window->build_fiche_cours_list(QString(), 1);
        // The count is tested after each build, so a short or empty page ends the benchmark with
        // an error instead of giving a flattering time.
        if (g_window->ficheCoursLayout->count() != 200) {
            state.SkipWithError("the page does not hold 200 tiles");
            return;
        }
    }
}
// Wall-clock time is measured because CPU time would leave out the waits on the database server.
BENCHMARK(BM_PageOf200Tiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_FullRebuild(benchmark::State& state)
{
    for (auto _ : state)
        g_window->build_fiche_list(QString());
}
BENCHMARK(BM_FullRebuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PageQuery(benchmark::State& state)
{
    Hueward* w = g_window;
    for (auto _ : state) {
        QSqlQuery q = w->sqlTools->selectFicheCoursFromUser(uint(w->user->idUtilisateur), QString(), w->user->idCloud,
                                                            w->company->idCloud, 25, 200);
        int n = 0;
        // The rows are read inside the timed loop, so the figure covers fetching them as well as
        // executing the query.
        while (q.next())
            ++n;
        if (n != 200) {
            state.SkipWithError("the page query did not return 200 rows");
            return;
        }
    }
}
BENCHMARK(BM_PageQuery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

bool seed(DbFixture& fx, uint userId)
{
    QSqlDatabase db = fx.local();
    // One transaction around all the inserts avoids a commit per row.
    db.transaction();
    QSqlQuery q(db);
    q.prepare("INSERT INTO fiche (idUser, avancement, nom, prenom, date_creation, date_modif, isIntensityLambdas) "
              "VALUES (?, 0, 'Lefèvre', 'Hélène', ?, ?, 1)");
    for (int i = 0; i < kRecords; ++i) {
        // Dates lie one minute apart, so no two records share one: i = 0 gives 2024-01-01 00:00
        // UTC, i = 9999 gives 2024-01-07 22:39.
        const QDateTime when = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i * 60);
        // Values fill the placeholders in order: user, creation date, modification date. After
        // exec() the next round starts again at the first.
        q.addBindValue(userId);
        q.addBindValue(when);
        q.addBindValue(when);
        if (!q.exec())
            return false;
    }
    return db.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    DbFixture fx;
    if (!fx.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(fx.error()));
        return 1;
    }
    WindowWorld world(fx);
    if (!world.open(false, {{"Martin", "Paul", "Dr.", "501"}})) {
        std::fprintf(stderr, "window: %s\n", qPrintable(world.why()));
        return 1;
    }
    const uint userId = fx.scalarLocal("SELECT MAX(idUtilisateur) FROM utilisateur").toUInt();
    // The short circuit matters: records are inserted only once connect() has succeeded, and under
    // the same id.
    if (!world.window->user->connect(userId) || !seed(fx, userId)) {
        std::fprintf(stderr, "seeding failed: %s\n", qPrintable(fx.lastError()));
        return 1;
    }
    g_window = world.window;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    world.release();
    world.startup().serverDown();
    return 0;
}
