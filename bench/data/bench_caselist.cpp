// The case list of a laboratory after some years: one 200-row page (first and eleventh), a
// filtered first page (a filter that matches about 2 % of the records, one that matches none)
// and the two counts, over 5,000 and then 50,000 seeded records, in one run (goals at 50,000:
// a page and the count under 50 ms, a filtered page under 200 ms; no worse than linear growth
// from 5,000). Rows carry the contour and small measurement blobs, so they are as wide as a
// record's row gets in its page. Run from the build tree:
//   bench/data_bench_caselist
#include <dbfixture.h>
#include <fichefixture.h>
#include <sql_tools.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QSqlQuery>

#include <cstdio>

namespace {

DbFixture* g_fx = nullptr;
SQL_tools* g_sql = nullptr;
int g_seeded = 0;
constexpr uint kUser = 1, kCloudUser = 101, kCompany = 501;

// Adds records up to `total`: the laboratory's own records in preparation and mailed orders,
// orders it received (taken by this user, by a colleague or by nobody yet), orders its users
// sent, and closed ones.
bool seedUpTo(int total)
{
    const QDateTime base(QDate(2019, 1, 1), QTime(8, 0), Qt::UTC);
    QString error;
    while (g_seeded < total) {
        QList<QVariantMap> rows;
        const int batch = qMin(2500, total - g_seeded);
        for (int j = 0; j < batch; ++j) {
            const int i = g_seeded + j;
            FicheSeed card;
            card.blobs = FicheSeed::Blobs::Light;
            card.seed = uint(i % 50);
            const int kind = i % 5;
            card.avancement = uint(kind);
            card.idUser = (i % 7 == 0) ? 2 : kUser;
            card.idCloudFiche = kind == 0 ? 0 : uint(10000 + i);
            card.idCloudUser1 = kind == 0 ? 0 : (i % 3 == 0 ? kCloudUser : 300 + uint(i % 40));
            card.idCloudSociete = i % 3 == 0 ? kCompany : 700 + uint(i % 40);
            card.idCloudSociete2 = kind == 0 || kind == 4 ? 0 : (i % 3 == 0 ? 900 : kCompany);
            card.idCloudUser2 = (kind == 1 || kind == 2) && i % 4 == 1 ? (i % 8 == 1 ? kCloudUser : 102) : 0;
            card.send = kind == 0 ? 0 : 1;
            card.date_creation = base.addSecs(1800 * qint64(i));
            card.date_modif = base.addSecs(1800 * qint64(i) + 600 + (i % 11) * 60);
            card.nom = QStringLiteral("Patient%1").arg(i);
            card.nom_societe2 = card.idCloudSociete2 ? QStringLiteral("Laboratoire %1").arg(i % 40) : QString();
            rows << card.localRow();
        }
        if (FicheFixture::insert(g_fx->local(), "fiche", rows, &error).size() != rows.size()) {
            std::fprintf(stderr, "seeding the case list failed: %s\n", qPrintable(error));
            return false;
        }
        g_seeded += batch;
    }
    g_fx->execLocal("ANALYZE TABLE fiche");
    return true;
}

double g_warmupMs = 0;

// The benchmarks of each size run after those of the size before; the records are added
// before the first of them, outside the timing. Writing them pushed most row pages out of the
// server's memory, as a restart empties it: the warm-up the program starts when its case list
// is first built then runs, and its own time is reported ("warmup_ms").
bool ensureSeeded(benchmark::State& state)
{
    if (g_seeded < state.range(0)) {
        if (!seedUpTo(int(state.range(0)))) {
            state.SkipWithError("seeding failed");
            return false;
        }
        QElapsedTimer warm;
        warm.start();
        if (g_sql->warmCaseList().result() != g_seeded) {
            state.SkipWithError("warm-up failed");
            return false;
        }
        g_warmupMs = double(warm.nsecsElapsed()) / 1e6;
    }
    state.counters["warmup_ms"] = g_warmupMs;
    return true;
}

void runPage(benchmark::State& state, const QString& filter, int page)
{
    if (!ensureSeeded(state))
        return;
    // The first run after the records were written and the warm-up is timed apart
    // ("first_ms"), the iterations then show the list asked again.
    QElapsedTimer first;
    first.start();
    {
        QSqlQuery q = g_sql->selectFicheCoursFromUser(kUser, filter, kCloudUser, kCompany, page, 200);
        while (q.next())
            benchmark::DoNotOptimize(q.value(0));
    }
    // Google Benchmark calls the function more than once: keep the very first figure.
    static QMap<QString, double> firstRuns;
    const QString key = QStringLiteral("%1/%2/%3").arg(filter).arg(page).arg(state.range(0));
    if (!firstRuns.contains(key))
        firstRuns.insert(key, double(first.nsecsElapsed()) / 1e6);
    state.counters["first_ms"] = firstRuns.value(key);
    int rows = 0;
    for (auto _ : state) {
        QSqlQuery q = g_sql->selectFicheCoursFromUser(kUser, filter, kCloudUser, kCompany, page, 200);
        rows = 0;
        while (q.next()) {
            for (int c = 0; c < 15; ++c)
                benchmark::DoNotOptimize(q.value(c));
            ++rows;
        }
    }
    state.counters["records"] = g_seeded;
    state.counters["rows"] = rows;
}

void BM_Page(benchmark::State& state)
{
    runPage(state, QString(), 0);
}
void BM_Page11(benchmark::State& state)
{
    runPage(state, QString(), 10);
}
void BM_FilteredPage(benchmark::State& state)
{
    runPage(state, QStringLiteral("Patient12"), 0);
}
void BM_FilteredPageNoMatch(benchmark::State& state)
{
    runPage(state, QStringLiteral("Durand"), 0);
}

void BM_CountCurrent(benchmark::State& state)
{
    if (!ensureSeeded(state))
        return;
    uint n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = g_sql->getNumberOfFicheCours(kUser, kCloudUser, kCompany));
    state.counters["records"] = g_seeded;
    state.counters["count"] = n;
}

void BM_CountList(benchmark::State& state)
{
    if (!ensureSeeded(state))
        return;
    uint n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = g_sql->countFicheCoursFromUser(kUser, QString(), kCloudUser, kCompany));
    state.counters["records"] = g_seeded;
    state.counters["count"] = n;
}

void registerAll(int records)
{
    for (auto [name, fn] : {std::pair{"Page", BM_Page},
                            {"Page11", BM_Page11},
                            {"FilteredPage", BM_FilteredPage},
                            {"FilteredPageNoMatch", BM_FilteredPageNoMatch},
                            {"CountCurrent", BM_CountCurrent},
                            {"CountList", BM_CountList}})
        benchmark::RegisterBenchmark(name, fn)->Arg(records)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QString zip = QCoreApplication::applicationDirPath() + QStringLiteral("/BDD.zip");
    if (!QFile::exists(zip))
        QFile::copy(QStringLiteral(CHROMALYNE_BINARY_DIR "/bin/BDD.zip"), zip);
    DbFixture fx;
    if (!fx.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(fx.error()));
        return 1;
    }
    SQL_tools sql;
    g_fx = &fx;
    g_sql = &sql;
    fx.clearLocal({"fiche"});
    registerAll(5000);
    registerAll(50000);
    benchmark::RunSpecifiedBenchmarks();
    g_sql = nullptr;
    g_fx = nullptr;
    return 0;
}
