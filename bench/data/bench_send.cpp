// One order sent through the cloud (goal: under 2 s): the cloud row, six picture objects of a
// full measurement, the addressing, the order row, the local record and the laboratory's
// notice, against the local test servers. Run inside the test environment of
// tools/run-tests.sh (cloud database, object store, SMTP):
//   bench/data_bench_send
#include <benchserver.h>
#include <fichefixture.h>
#include <sql_tools.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QtConcurrent>

#include <cstdio>

namespace {

// Times one order sent by update_fiche_to_avancement_1, from a local record to its finished state.
// main checks the environment, writes the mail settings, creates the practice and the laboratory
// in the cloud and logs the SQL object in as the practice. Each iteration then clears the tables,
// inserts a new local record, packs its fields into four lists, sends them and checks the local
// row. Only the send is timed; preparation and checking run with the timer paused.
DbFixture* g_fx = nullptr;
SQL_tools* g_sql = nullptr;
uint g_lab = 0;
uint g_practice = 0;

// An unset variable comes back as an empty string, so main's isEmpty tests catch both unset and
// empty ones.
QString env(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

void BM_SendOrder(benchmark::State& state)
{
    FicheSeed card;
    card.idCloudUser1 = 501;
    card.nom_societe2 = QStringLiteral("Laboratoire Étoile");
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each send starts from empty record and order tables, so no iteration meets rows left by
        // the one before. The companies stay, because g_practice and g_lab must remain valid for
        // the whole run.
        g_fx->clearLocal({"fiche"});
        g_fx->clearCloud({"fiche", "commandes"});
        card.idCloudSociete = g_practice;
        card.idCloudSociete2 = g_lab;
        card.idFiche = 0;
        const uint id = g_fx->insertLocal("fiche", card.localRow());
        // The callee receives bare lists, so meaning depends on position alone: here the practice
        // is at index 4, the laboratory at 5 and the local record id at 7. Inserting or reordering
        // an entry shifts the ones after it.
        const QVector<int> ints = {0,
                                   int(card.exigence),
                                   card.exigenceTrans,
                                   int(card.idCloudUser1),
                                   int(g_practice),
                                   int(g_lab),
                                   int(card.id_dent),
                                   int(id),
                                   int(card.sexe_age)};
        const QVector<QDateTime> dates = {card.date_creation, card.dateDeliver};
        // Indexes 0 and 1 hold the photo and the map, and 2 to 5 the four context photos. The four
        // smaller blobs appended after them start at index 6.
        QVector<QByteArray> blobs = {card.photoDent(), card.carteDent()};
        for (int slot = 1; slot <= 4; ++slot)
            blobs << card.contextPhoto(slot);
        blobs << card.typeCommande() << card.listeDents() << card.calibration() << card.contour();
        bytes = 0;
        // Adds up the first six blobs only, which are the pictures. The later blobs are therefore
        // not part of the "MB uploaded" figure.
        for (int i = 0; i < 6; ++i)
            bytes += blobs.at(i).size();
        // Also read by position. The empty strings at indexes 5 and 13 keep their places, so they
        // cannot simply be dropped.
        const QVector<QString> texts = {card.nom,
                                        card.prenom,
                                        card.nom_societe1,
                                        card.nom_societe2,
                                        card.note_commande,
                                        QString(),
                                        card.typeMoignon,
                                        card.couleurMoignon,
                                        QStringLiteral("BC-1"),
                                        QStringLiteral("sendMail"),
                                        QStringLiteral("isIntensityLambdas"),
                                        QStringLiteral("Dr Martin Paul"),
                                        QStringLiteral("sendCommandByMail"),
                                        QString()};
        state.ResumeTiming();
        // The send runs on a pool thread while this one blocks. The lambda captures by reference,
        // which relies on waitForFinished keeping the lists alive until it ends.
        QtConcurrent::run([&] {
            return g_sql->update_fiche_to_avancement_1(ints, dates, blobs, texts);
        }).waitForFinished();
        state.PauseTiming();
        // The lambda's result is discarded; success is judged by the local row having reached
        // avancement 1.
        if (g_fx->scalarLocal("SELECT avancement FROM fiche WHERE idFiche = ?", {id}).toInt() != 1) {
            state.SkipWithError("the send did not complete");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["MB uploaded"] = double(bytes) / 1e6;
}
// Wall-clock time is needed because the work happens on another thread, which this thread's CPU
// time would not include. The fixed count limits a run to five orders.
BENCHMARK(BM_SendOrder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchServer server;
    if (!server.ok(true))
        return 1;
    if (env("CHROMALYNE_TEST_SMTP_USER").isEmpty() || env("CHROMALYNE_TEST_STORE_DATA").isEmpty()) {
        std::fprintf(stderr, "needs the mail and object-store test servers of tools/run-tests.sh\n");
        return 1;
    }
    DbFixture& fx = server.fx();
    DbFixture::setSetting("NotificationMail/address", env("CHROMALYNE_TEST_SMTP_USER"));
    DbFixture::setSetting("NotificationMail/password", env("CHROMALYNE_TEST_SMTP_PASSWORD"));
    DbFixture::setSetting("NotificationMail/server", "127.0.0.1");
    DbFixture::setSetting("SMTP/portTls", env("CHROMALYNE_TEST_SMTP_PORT_TLS").toInt());
    DbFixture::setSetting("SMTP/caCertificates", env("CHROMALYNE_TEST_CA_CERT"));
    fx.clearCloud({"fiche", "commandes", "societe"});
    // The practice carries the same login that the SQL object uses below, so the order is sent
    // from that company's account. The returned ids are what the benchmark puts into each record
    // and list.
    g_practice =
        fx.insertCloud("societe", {{"login", DbFixture::cloudLogin()}, {"nom", "Cabinet du Parc"}, {"type", "0"}});
    g_lab = fx.insertCloud("societe", {{"login", DbFixture::labLogin()},
                                       {"nom", "Laboratoire Étoile"},
                                       {"type", "1"},
                                       {"mail", "bench-lab@chromalyne.test"}});
    SQL_tools sql;
    sql.changeId(DbFixture::cloudLogin());
    sql.changePwd(DbFixture::cloudPassword());
    sql.updateVersion(1.201f);
    g_fx = &fx;
    g_sql = &sql;
    benchmark::RunSpecifiedBenchmarks();
    // Removes the companies along with the last order, so the cloud tables are left empty.
    fx.clearCloud({"fiche", "commandes", "societe"});
    g_sql = nullptr;
    g_fx = nullptr;
    return 0;
}
