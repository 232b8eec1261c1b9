// The cloud refresh of a laboratory's lists (goal: a refresh that finds nothing new under 5 s)
// and the automatic acceptance and export of one waiting order (goal: under 3 s). Run inside
// the test environment of tools/run-tests.sh (cloud database, internet check, object store),
// with the tests built:
//   bench/mainwindow-bench_refresh/mainwindow_bench_refresh
#include "caseworld.h"

#include <fiche.h>
#include <hueward_form.h>
#include <modalcloser.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kOwnCases = 50;
constexpr int kReceivedOrders = 10;
CaseWorld* g_world = nullptr;
QTemporaryDir* g_exports = nullptr;
uint g_practitioner = 0;

// An order of a practice to this laboratory: its cloud row, its commandes row, the local copy.
uint seedOrder(FicheSeed seed, uint* cloudId, bool taken)
{
    CaseWorld& w = *g_world;
    seed.idCloudUser1 = g_practitioner;
    seed.idCloudSociete = 9001;
    seed.idCloudSociete2 = w.cloudCompanyId;
    seed.idCloudUser2 = taken ? CaseWorld::USER_CLOUD_ID : 0;
    seed.nom_societe1 = QStringLiteral("Cabinet Dadiro");
    seed.nom_societe2 = QStringLiteral("Labo Lumière");
    seed.avancement = 1;
    seed.send = 1;
    seed.date_creation = QDateTime::currentDateTimeUtc().addSecs(-3600);
    seed.date_modif = seed.date_creation;
    seed.dateDeliver = seed.date_creation.addDays(20);
    seed.VARCHAR1 = QStringLiteral("numBonCommande:A12");
    *cloudId = w.fx->insertCloud(QStringLiteral("fiche"), seed.cloudRow());
    if (!*cloudId)
        return 0;
    w.fx->insertCloud(QStringLiteral("commandes"), {{"loginEmetteur", DbFixture::cloudLogin()},
                                                    {"loginLaboratoire", DbFixture::labLogin()},
                                                    {"etat", 1},
                                                    {"idCloudFiche", *cloudId}});
    seed.idCloudFiche = *cloudId;
    return w.insert(seed);
}

int localCases()
{
    return g_world->fx->scalarLocal(QStringLiteral("SELECT COUNT(*) FROM fiche")).toInt();
}

void BM_RefreshNothingNew(benchmark::State& state)
{
    Hueward* w = g_world->window;
    // A first run settles whatever differs between the seeded rows and the cloud.
    w->on_refreshFiches_clicked();
    const int before = localCases();
    for (auto _ : state)
        w->on_refreshFiches_clicked();
    if (localCases() != before || !w->cloudDate.isValid())
        state.SkipWithError("the refresh changed the local cases or had no cloud");
}
BENCHMARK(BM_RefreshNothingNew)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One waiting order with its whole measurement and photos, handled as the refresh's loop does.
void BM_AutoExportOneOrder(benchmark::State& state)
{
    Hueward* w = g_world->window;
    uint round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FicheSeed seed;
        seed.seed = ++round;
        seed.nom = QStringLiteral("Roux");
        seed.prenom = QStringLiteral("Dado");
        uint cloudId = 0;
        const uint id = seedOrder(seed, &cloudId, false);
        if (!id) {
            state.SkipWithError("seeding failed");
            return;
        }
        const QString folder = g_exports->filePath(QStringLiteral("round%1").arg(round));
        state.ResumeTiming();
        auto* window = new fiche(w->sqlTools, w->user, w->company, w, w->printService);
        const bool done = w->autoExportUnacceptedFiche(window, id, cloudId, folder, true);
        delete window;
        if (!done) {
            state.SkipWithError("the export failed");
            return;
        }
    }
}
BENCHMARK(BM_AutoExportOneOrder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CaseWorld world;
    world.laboratory = true;
    if (!world.start()) {
        std::fprintf(stderr, "window: %s\n", qPrintable(world.why));
        return 1;
    }
    // No box may stop a run: an unexpected one is answered and counted.
    ModalCloser closer;
    QTemporaryDir exports;
    g_world = &world;
    g_exports = &exports;
    world.fx->clearCloud({"utilisateur"});
    g_practitioner = SocieteFixture::seedCloudUser(*world.fx, 9001, QStringLiteral("Bernard"), QStringLiteral("Anne"));
    for (int i = 0; i < kOwnCases; ++i) {
        FicheSeed own;
        own.seed = uint(i + 1);
        own.blobs = FicheSeed::Blobs::Light;
        own.date_creation = QDateTime::currentDateTimeUtc().addSecs(-60 * i);
        own.date_modif = own.date_creation;
        if (!world.insert(own)) {
            std::fprintf(stderr, "seeding failed\n");
            return 1;
        }
    }
    for (int i = 0; i < kReceivedOrders; ++i) {
        FicheSeed order;
        order.seed = uint(1000 + i);
        order.blobs = FicheSeed::Blobs::Light;
        uint cloudId = 0;
        if (!seedOrder(order, &cloudId, true)) {
            std::fprintf(stderr, "seeding failed\n");
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (closer.handledCount() > 0)
        std::fprintf(stderr, "%d message boxes were shown during the runs\n", closer.handledCount());
    QDir(world.window->archiveRoot()).removeRecursively();
    return 0;
}
