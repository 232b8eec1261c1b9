#include <sql_tools.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <pwd.h>
#include <unistd.h>

// The lab directory's map-area query over a cloud table of 10,000 companies, as the lab
// search window runs it on every move of the map (goal: under 200 ms).
//
// Needs the cloud test server of tools/testenv (the CHROMALYNE_TEST_CLOUD_* variables that
// tools/testenv/servers.d/10-clouddb.sh exports). Seeds companies with logins "1bench..."
// and removes them at the end. Settings go to a temporary folder.

namespace {

constexpr int kCompanies = 10000;
const QString kAdmin = QStringLiteral("bench_admin");
SQL_tools* g_sql = nullptr;

QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

bool run(QSqlQuery& q)
{
    if (q.exec())
        return true;
    std::fprintf(stderr, "bench_lookup: %s\n", qPrintable(q.lastError().text()));
    return false;
}

// 10,000 companies over France and its neighbours: four in five are laboratories with an
// address, the others practices or laboratories without one.
bool seed(QSqlDatabase db)
{
    QSqlQuery del(db);
    if (!del.exec(QStringLiteral("DELETE FROM societe WHERE login LIKE '1bench%'")))
        return false;
    QRandomGenerator rng(42);
    constexpr int batch = 500;
    for (int start = 0; start < kCompanies; start += batch) {
        QStringList rows;
        for (int i = 0; i < batch; ++i)
            rows << QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?)");
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO societe (login, nom, ville, type, rawAdresseData, lat, "
                                 "lon, `rank`) VALUES ")
                  + rows.join(QLatin1Char(',')));
        for (int i = start; i < start + batch; ++i) {
            const int kind = rng.bounded(10);
            q.addBindValue(QStringLiteral("1bench%1").arg(i, 5, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("Laboratoire %1").arg(i));
            q.addBindValue(QStringLiteral("Ville %1").arg(i % 500));
            q.addBindValue(kind < 9 ? QStringLiteral("1") : QStringLiteral("0"));
            q.addBindValue(kind < 8 ? QStringLiteral("%1 rue du Test").arg(i) : QString());
            q.addBindValue(41000000 + rng.bounded(10000000)); // 41 to 51 degrees north
            q.addBindValue(-5000000 + rng.bounded(15000000)); // 5 west to 10 east
            q.addBindValue(rng.bounded(100000));
        }
        if (!run(q))
            return false;
    }
    return true;
}

// Arg: side of the visible rectangle in tenths of a degree, centred on Paris.
void rectangle(const benchmark::State& state, float* sw, float* ne)
{
    const float half = float(state.range(0)) / 20.0f;
    sw[0] = 48.85f - half;
    sw[1] = 2.35f - half;
    ne[0] = 48.85f + half;
    ne[1] = 2.35f + half;
}

// The whole operation: opens the cloud connection (TLS), queries, closes it.
void BM_MapAreaOperation(benchmark::State& state)
{
    float sw[2], ne[2];
    rectangle(state, sw, ne);
    qint64 rows = 0;
    for (auto _ : state) {
        const SqlColumnMap map = g_sql->market_getSocieteInBounds(sw[0], sw[1], ne[0], ne[1], {});
        rows = sqlColumnRows(map);
        benchmark::DoNotOptimize(map);
    }
    state.counters["labs"] = double(rows);
}
BENCHMARK(BM_MapAreaOperation)->Arg(5)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// The statement alone, on a connection kept open.
void BM_MapAreaStatement(benchmark::State& state)
{
    float sw[2], ne[2];
    rectangle(state, sw, ne);
    if (!g_sql->SQL_connectionCloud()) {
        state.SkipWithError("cloud connection failed");
        return;
    }
    qint64 rows = 0;
    for (auto _ : state) {
        const SqlColumnMap map = g_sql->market_getSocieteInBounds(sw[0], sw[1], ne[0], ne[1], {});
        rows = sqlColumnRows(map);
        benchmark::DoNotOptimize(map);
    }
    g_sql->SQL_disconnectionCloud();
    state.counters["labs"] = double(rows);
}
BENCHMARK(BM_MapAreaStatement)->Arg(5)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (env("CHROMALYNE_TEST_CLOUD_PORT").isEmpty() || env("CHROMALYNE_TEST_CLOUD_SOCKET").isEmpty()) {
        std::fprintf(stderr, "bench_lookup: cloud test server not found (CHROMALYNE_TEST_CLOUD_* "
                             "unset): start the servers of tools/testenv first\n");
        return 1;
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    {
        QSettings s(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
        s.setValue(QStringLiteral("Cloud/productionHost"), env("CHROMALYNE_TEST_CLOUD_HOST"));
        s.setValue(QStringLiteral("Cloud/testHost"), env("CHROMALYNE_TEST_CLOUD_HOST"));
        s.setValue(QStringLiteral("Cloud/port"), env("CHROMALYNE_TEST_CLOUD_PORT").toInt());
        s.setValue(QStringLiteral("Cloud/sslCa"), env("CHROMALYNE_TEST_CA_CERT"));
        s.setValue(QStringLiteral("Database/localPort"), 1); // no local server is needed
        s.setValue(QStringLiteral("Database/folder"), config.path());
    }

    int status = 0;
    {
        // The cloud server's administrator, through its socket, seeds the table.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), kAdmin);
        const passwd* pw = getpwuid(getuid());
        admin.setUserName(pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("root"));
        admin.setDatabaseName(QStringLiteral("hueward"));
        admin.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + env("CHROMALYNE_TEST_CLOUD_SOCKET"));
        if (!admin.open() || !seed(admin)) {
            std::fprintf(stderr, "bench_lookup: seeding failed: %s\n", qPrintable(admin.lastError().text()));
            status = 1;
        } else {
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
            auto sql = std::make_unique<SQL_tools>();
            sql->changeId(env("CHROMALYNE_TEST_CLOUD_LOGIN"));
            sql->changePwd(env("CHROMALYNE_TEST_CLOUD_PASSWORD"));
            g_sql = sql.get();
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            g_sql = nullptr;
            sql.reset();
            qInstallMessageHandler(nullptr);
        }
        QSqlQuery cleanup(admin);
        cleanup.exec(QStringLiteral("DELETE FROM societe WHERE login LIKE '1bench%'"));
        admin.close();
    }
    QSqlDatabase::removeDatabase(kAdmin);
    return status;
}
