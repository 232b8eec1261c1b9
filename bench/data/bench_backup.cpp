// Backups on the program's own database server: a full backup of 200 records with full
// measurements (goal: under 30 s), and the restore of a backup of 1,000 records with the test
// of every record (goal: peak memory growth under 100 MB, the measurements being read one at a
// time). Run from the build tree:
//   bench/data_bench_backup
// In a sanitizer build, AddressSanitizer keeps freed memory aside (256 MB by default), which
// the peak growth then shows: run it with ASAN_OPTIONS=quarantine_size_mb=0.
#include <benchserver.h>
#include <fichefixture.h>
#include <sql_tools.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>

namespace {

// The full backup opens its folder in the file browser: not here.
class UrlSink : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl&) {}
};

DbFixture* g_fx = nullptr;
SQL_tools* g_sql = nullptr;
constexpr uint kUser = 1;

// Copies the table's rows onto themselves on the server until it holds `count` rows: the
// client sends one record only.
bool multiply(int count)
{
    QStringList columns = FicheFixture::localColumns();
    columns.removeOne(QStringLiteral("idFiche"));
    const QString list = columns.join(QStringLiteral(", "));
    for (;;) {
        const int rows = g_fx->scalarLocal(QStringLiteral("SELECT COUNT(*) FROM fiche")).toInt();
        if (rows == 0)
            return false;
        if (rows >= count)
            return true;
        if (!g_fx->execLocal(
                QStringLiteral("INSERT INTO fiche (%1) SELECT %1 FROM fiche LIMIT %2").arg(list).arg(count - rows)))
            return false;
    }
}

// Largest resident size since the last reset, and the reset (Linux).
qint64 peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
qint64 currentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void BM_FullBackup200(benchmark::State& state)
{
    g_fx->clearLocal({QStringLiteral("fiche"), QStringLiteral("utilisateur")});
    g_fx->insertLocal(QStringLiteral("utilisateur"), {{QStringLiteral("idUtilisateur"), kUser},
                                                      {QStringLiteral("nom"), "Dadiro"},
                                                      {QStringLiteral("prenom"), "Paul"},
                                                      {QStringLiteral("idCloud"), 101}});
    FicheSeed card;
    card.idUser = kUser;
    if (!g_fx->insertLocal(QStringLiteral("fiche"), card.localRow()) || !multiply(200)) {
        state.SkipWithError("seeding failed");
        return;
    }
    int n = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        const QString folder = g_fx->home().path() + QStringLiteral("/bench-backup/%1/").arg(++n);
        QDir(folder).removeRecursively();
        if (!g_sql->saveDB(folder)) {
            state.SkipWithError("backup failed");
            return;
        }
        state.PauseTiming();
        const QString file =
            QDir(folder + QStringLiteral("Saves/Complete")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
        bytes = QFileInfo(folder + QStringLiteral("Saves/Complete/") + file
                          + QStringLiteral("/Dadiro Paul/Dadiro Paul.user-TOVIK"))
                    .size();
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_FullBackup200)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

void BM_RestoreCheck1000(benchmark::State& state)
{
    g_fx->clearLocal({QStringLiteral("fiche"), QStringLiteral("utilisateur")});
    g_fx->insertLocal(QStringLiteral("utilisateur"), {{QStringLiteral("idUtilisateur"), kUser},
                                                      {QStringLiteral("nom"), "Dadiro"},
                                                      {QStringLiteral("prenom"), "Paul"},
                                                      {QStringLiteral("idCloud"), 101}});
    // Small blobs, but a full-size measurement that compresses to almost nothing: holding the
    // 1,000 decoded measurements at once would take 1.9 GB.
    FicheSeed card;
    card.idUser = kUser;
    card.blobs = FicheSeed::Blobs::Light;
    QVariantMap row = card.localRow();
    row[QStringLiteral("carte_dent")] = qCompress(QByteArray(400 * 400 * 12, '\x05'), 9);
    if (!g_fx->insertLocal(QStringLiteral("fiche"), row) || !multiply(1000)) {
        state.SkipWithError("seeding failed");
        return;
    }
    const QString folder = g_fx->home().path() + QStringLiteral("/bench-restore/");
    QDir(folder).removeRecursively();
    if (!g_sql->saveDBUser(folder, kUser, QStringLiteral("Dadiro"), QStringLiteral("Paul"))) {
        state.SkipWithError("backup failed");
        return;
    }
    const QString unit =
        QDir(folder + QStringLiteral("SavesUnit")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
    const QString file = folder + QStringLiteral("SavesUnit/") + unit + QStringLiteral("/save.user-TOVIK");
    g_fx->clearLocal({QStringLiteral("fiche")});

    qint64 growth = 0;
    int kept = 0;
    for (auto _ : state) {
        const qint64 before = currentKb();
        resetPeak();
        if (g_sql->restoreDBUser(file, 9, 909, 777) != 0) {
            state.SkipWithError("restore failed");
            return;
        }
        growth = std::max(growth, peakKb() - before);
        state.PauseTiming();
        kept = g_fx->scalarLocal(QStringLiteral("SELECT COUNT(*) FROM fiche")).toInt();
        g_fx->clearLocal({QStringLiteral("fiche")});
        state.ResumeTiming();
    }
    state.counters["records"] = kept;
    state.counters["peakGrowthMB"] = double(growth) / 1024.0;
}
BENCHMARK(BM_RestoreCheck1000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchServer server;
    if (!server.ok())
        return 1;
    DbFixture& fx = server.fx();
    UrlSink sink;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");
    SQL_tools sql;
    sql.updateVersion(1.201f);
    g_fx = &fx;
    g_sql = &sql;
    benchmark::RunSpecifiedBenchmarks();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    g_sql = nullptr;
    g_fx = nullptr;
    return 0;
}

#include "bench_backup.moc"
