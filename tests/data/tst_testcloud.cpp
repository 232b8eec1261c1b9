#include <dbfixture.h>
#include <poolconnection.h>
#include <sql_tools.h>

#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

// The cloud database each test program gets on the shared cloud test server: the program's
// own connections reach it (not the server's "hueward"), its ids are its own, and it lives as
// long as the program that made it; the installations a test starts share it.
class TestTestCloud : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void programConnectionsSeeTheFixturesRows_data();
    void programConnectionsSeeTheFixturesRows();
    void idsInARangeOfItsOwn();
    void childInstallationSharesIt();
    void droppedWhenItsProgramEnds();
    void portsNoConnectionTakes();
    void cleanupTestCase();

private:
    // The program number (chromalyne_tests.programs) the process took after `after` (process
    // ids come round again in a run), 0 when it took none.
    uint numberOf(qint64 pid, uint after = 0);
    uint lastNumber();
    bool databaseExists(const QString& name);

    std::unique_ptr<DbFixture> fx;
};

void TestTestCloud::initTestCase()
{
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
    DB_REQUIRE_CLOUD(*fx);
    QVERIFY(DbFixture::cloudDatabase().startsWith("hueward_t"));
    QCOMPARE(qEnvironmentVariable("CHROMALYNE_TEST_CLOUD_DATABASE"), DbFixture::cloudDatabase());
}

void TestTestCloud::init()
{
    fx->clearCloud({"societe", "fiche"});
}

uint TestTestCloud::numberOf(qint64 pid, uint after)
{
    return fx->scalarCloud("SELECT MAX(id) FROM chromalyne_tests.programs WHERE pid = ? AND id > ?", {pid, after})
        .toUInt();
}

uint TestTestCloud::lastNumber()
{
    return fx->scalarCloud("SELECT COALESCE(MAX(id), 0) FROM chromalyne_tests.programs").toUInt();
}

bool TestTestCloud::databaseExists(const QString& name)
{
    return fx->scalarCloud("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = ?", {name}).toInt()
           == 1;
}

void TestTestCloud::programConnectionsSeeTheFixturesRows_data()
{
    QTest::addColumn<bool>("onPool");
    QTest::addColumn<bool>("poolBusy");
    QTest::newRow("shared cloud connection") << false << false;
    QTest::newRow("pool job's own connection") << true << false;
    // A job not started yet is run by the thread that waits for it (here the interface
    // thread, on the shared connection), as under a full load.
    QTest::newRow("pool job run by the waiting thread") << true << true;
}

// A connection on another database than the fixture's would not find the row just written.
void TestTestCloud::programConnectionsSeeTheFixturesRows()
{
    QFETCH(bool, onPool);
    QFETCH(bool, poolBusy);
    SQL_tools sql;
    sql.changeId(DbFixture::cloudLogin());
    sql.changePwd(DbFixture::cloudPassword());
    const QString name = QStringLiteral("Cabinet %1").arg(onPool ? "du pool" : "de l'interface");
    const uint id = fx->insertCloud("societe", {{"login", DbFixture::cloudLogin()}, {"nom", name}, {"type", "0"}});
    QVERIFY2(id, qPrintable(fx->lastError()));
    const auto read = [&sql, id]() {
        PoolConnections pool(&sql);
        if (!sql.SQL_connectionCloud())
            return QString("(no cloud)");
        QString found;
        {
            QSqlQuery q(sql.cloudDb());
            q.prepare("SELECT nom FROM societe WHERE idSocieteCloud = ?");
            q.addBindValue(id);
            found = q.exec() && q.next() ? q.value(0).toString() : q.lastError().text();
            if (found.isEmpty()) {
                // What this connection sees instead, for the failure message.
                QSqlQuery d(sql.cloudDb());
                d.exec(
                    "SELECT CONCAT_WS(' ', 'not found; database', DATABASE(), 'autocommit', @@autocommit, "
                    "'in transaction', @@in_transaction, 'ids', (SELECT GROUP_CONCAT(idSocieteCloud) FROM societe))");
                found = d.next() ? d.value(0).toString() : d.lastError().text();
            }
        }
        sql.SQL_disconnectionCloud();
        return found;
    };
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    QSemaphore release;
    QList<QFuture<void>> busy;
    if (poolBusy)
        for (int i = 0; i < threads; ++i)
            busy << QtConcurrent::run([&release] { release.acquire(); });
    const QString got = onPool ? QtConcurrent::run(read).result() : read();
    release.release(busy.size());
    for (QFuture<void>& f : busy)
        f.waitForFinished();
    if (got != name)
        qWarning().noquote() << "the fixture sees" << id << "in" << DbFixture::cloudDatabase() << "as"
                             << fx->scalarCloud("SELECT nom FROM societe WHERE idSocieteCloud = ?", {id}).toString();
    QCOMPARE(got, name);
    // The server's own database never saw it.
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM hueward.societe WHERE nom = ?", {name}).toInt(), 0);
}

// Objects in the shared store are named after cloud ids: another program's ids must differ.
void TestTestCloud::idsInARangeOfItsOwn()
{
    const uint n = DbFixture::cloudDatabase().mid(QStringLiteral("hueward_t").size()).toUInt();
    QVERIFY(n > 0);
    QCOMPARE(numberOf(QCoreApplication::applicationPid()), n);
    const uint first = 100000 + (n - 1) % 120 * 5000;
    const uint caseId = fx->insertCloud("fiche", {{"nom", "Patient"}});
    const uint companyId = fx->insertCloud("societe", {{"login", "1rangetest"}, {"nom", "Labo"}, {"type", "1"}});
    for (uint id : {caseId, companyId})
        QVERIFY2(id >= first && id < first + 5000, qPrintable(QString::number(id)));
}

void TestTestCloud::childInstallationSharesIt()
{
    const uint before = lastNumber();
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QCoreApplication::applicationDirPath() + "/data_roadpeer", QStringList());
    QVERIFY(peer.waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([&peer] { return peer.canReadLine() || peer.state() != QProcess::Running; }, 180000));
    const QByteArray ready = peer.readLine();
    QVERIFY2(ready.contains("\"ready\":true"), ready.constData());
    // It made no database of its own.
    QCOMPARE(numberOf(peer.processId(), before), 0u);
    peer.write("quit\n");
    QVERIFY(peer.waitForFinished(60000));
    QVERIFY(databaseExists(DbFixture::cloudDatabase()));
}

void TestTestCloud::droppedWhenItsProgramEnds()
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove("CHROMALYNE_TEST_CLOUD_DATABASE");
    const uint before = lastNumber();
    QProcess peer;
    peer.setProcessEnvironment(e);
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QCoreApplication::applicationDirPath() + "/data_roadpeer", QStringList());
    QVERIFY(peer.waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([&peer] { return peer.canReadLine() || peer.state() != QProcess::Running; }, 180000));
    const QByteArray ready = peer.readLine();
    QVERIFY2(ready.contains("\"ready\":true"), ready.constData());
    const uint n = numberOf(peer.processId(), before);
    QVERIFY(n > 0);
    const QString own = QStringLiteral("hueward_t%1").arg(n);
    QVERIFY(own != DbFixture::cloudDatabase());
    QVERIFY(databaseExists(own));
    peer.write("quit\n");
    QVERIFY(peer.waitForFinished(60000));
    QCOMPARE(peer.exitCode(), 0);
    QVERIFY(!databaseExists(own));
}

// Ports for the servers a test starts: below where the system picks the local ports of
// outgoing connections, consecutive when asked, and never given twice in a run.
void TestTestCloud::portsNoConnectionTakes()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("CHROMALYNE_TESTENV"), "run through tools/run-tests.sh");
    QFile range("/proc/sys/net/ipv4/ip_local_port_range");
    QVERIFY(range.open(QIODevice::ReadOnly));
    const int outgoingFrom = QString::fromLatin1(range.readAll()).simplified().section(' ', 0, 0).toInt();
    const QList<int> pair = DbFixture::freePorts(2);
    QCOMPARE(pair.size(), 2);
    QCOMPARE(pair[1], pair[0] + 1);
    QList<int> all = pair;
    for (int i = 0; i < 5; ++i)
        all << DbFixture::freePort();
    for (int port : all) {
        QVERIFY2(port >= 1024 && port < outgoingFrom, qPrintable(QString::number(port)));
        QCOMPARE(all.count(port), 1);
    }
}

void TestTestCloud::cleanupTestCase()
{
    fx.reset();
}

QTEST_MAIN(TestTestCloud)
#include "tst_testcloud.moc"
