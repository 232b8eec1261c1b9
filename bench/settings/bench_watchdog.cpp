// One check of the cloud watcher over 500 cloud cases of the user (goal: under 200 ms): both
// private connections, the three selections, the two nested comparisons, with every case
// matched locally and nothing to update. Run inside the test environment of
// tools/run-tests.sh (cloud database):
//   bench/settings_bench_watchdog
#include <dbfixture.h>
#include <societe.h>
#include <sql_tools.h>
#include <utilisateur.h>
#include <watchdog.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>

#include <cstdio>

namespace {

// Written as idCloudUser1 in both tables and given to the user object in main(); these must stay
// equal for the seeded cases to belong to the watched user.
const uint kUser = 501;
const int kCases = 500;
watchDog* g_dog = nullptr;

void BM_WatchDogCheck(benchmark::State& state)
{
    for (auto _ : state) {
        const watchDog::Counts n = g_dog->checkCloud();
        // A run counts only if the check took place and its total is zero. Otherwise the timing
        // would describe a skipped check or one that found differences.
        if (!n.ran || n.total() != 0) {
            state.SkipWithError("the check did not run over matched cases");
            return;
        }
    }
    state.counters["cases"] = kCases;
}
BENCHMARK(BM_WatchDogCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Fills both databases with kCases matching pairs. Each cloud row is inserted first, because its
// generated id is what links the local row to it. Returns false at the first insert that fails.
bool seed(DbFixture& fx, uint practice, uint lab)
{
    // Rows left by an earlier run would change the number of cases and could break the one-to-one
    // match.
    fx.clearCloud({"fiche"});
    fx.clearLocal({"fiche"});
    QSqlDatabase cloud = fx.cloud();
    QSqlDatabase local = fx.local();
    cloud.transaction();
    local.transaction();
    QSqlQuery c(cloud);
    c.prepare("INSERT INTO fiche (idFiche, idCloudUser1, idCloudUser2, idCloudSociete, idCloudSociete2, "
              "avancement, send, nom, prenom, version) VALUES (?, ?, 701, ?, ?, 1, 1, 'Lefèvre', 'Hélène', 1.201)");
    QSqlQuery l(local);
    l.prepare("INSERT INTO fiche (idUser, idCloudFiche, idCloudUser1, idCloudUser2, idCloudSociete, "
              "idCloudSociete2, avancement, send, nom, prenom) VALUES (1, ?, ?, 701, ?, ?, 1, 1, 'Lefèvre', 'Hélène')");
    for (int i = 0; i < kCases; ++i) {
        // idFiche runs from 1 to 500 here; it is not the id that links the pair, which is read
        // back below.
        c.addBindValue(i + 1);
        c.addBindValue(kUser);
        c.addBindValue(practice);
        c.addBindValue(lab);
        if (!c.exec())
            return false;
        // Must be read before the next insert through this query, which would replace it.
        const uint id = c.lastInsertId().toUInt();
        l.addBindValue(id);
        l.addBindValue(kUser);
        l.addBindValue(practice);
        l.addBindValue(lab);
        if (!l.exec())
            return false;
    }
    // The local commit is attempted only when the cloud one has succeeded.
    return cloud.commit() && local.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The archive is put beside the executable before the fixture is built; a copy already there
    // is kept.
    const QString zip = QCoreApplication::applicationDirPath() + QStringLiteral("/BDD.zip");
    if (!QFile::exists(zip))
        QFile::copy(QStringLiteral(CHROMALYNE_BINARY_DIR "/bin/BDD.zip"), zip);
    DbFixture fx;
    if (!fx.ok() || !fx.cloudOk()) {
        // The message gives the local server's error if that one failed, otherwise the cloud's.
        std::fprintf(stderr, "needs the local server and the test servers of tools/run-tests.sh: %s\n",
                     qPrintable(fx.ok() ? fx.cloudError() : fx.error()));
        return 1;
    }
    fx.clearCloud({"fiche", "societe"});
    // The ids returned for the two companies go into every seeded case, and the practice's also
    // into the company object below.
    const uint practice =
        fx.insertCloud("societe", {{"login", DbFixture::cloudLogin()}, {"nom", "Cabinet du Parc"}, {"type", "0"}});
    const uint lab =
        fx.insertCloud("societe", {{"login", DbFixture::labLogin()}, {"nom", "Laboratoire Étoile"}, {"type", "1"}});
    if (!seed(fx, practice, lab)) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }
    SQL_tools sql;
    // The same login as the practice's row above, so the watcher connects as that company.
    sql.changeId(DbFixture::cloudLogin());
    sql.changePwd(DbFixture::cloudPassword());
    utilisateur user(&sql);
    // The fields are set by hand instead of through a login: 1 is the idUser written in the local
    // INSERT, kUser the cloud id of the same user.
    user.idUtilisateur = 1;
    user.idCloud = kUser;
    societe company(&sql);
    company.idCloud = practice;
    // The watcher is given pointers to the three objects above; declared after them, it is
    // destroyed first.
    watchDog dog(&sql, &user, &company);
    g_dog = &dog;
    benchmark::RunSpecifiedBenchmarks();
    g_dog = nullptr;
    fx.clearCloud({"fiche", "societe"});
    fx.clearLocal({"fiche"});
    return 0;
}
