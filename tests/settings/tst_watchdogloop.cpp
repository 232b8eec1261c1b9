#include <dbfixture.h>
#include <resources_init.h>
#include <societe.h>
#include <sql_tools.h>
#include <utilisateur.h>
#include <watchdog.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

#include <memory>

// The watcher's loop on its own thread, as the main window runs it: when it checks, when it
// holds back, and how it stops. The interval between checks is shortened; the tick stays at
// one second.
//
// The loop puts a check off while the process holds more than two registered connections:
// the fixture's own connections are removed once the tables are cleared, so that only the
// program's "local" and "cloud" remain.
namespace {

const uint kPracticeUser = 501;

// Collects the watcher's signals on this (the interface) thread, queued as the main window
// receives them.
struct Receiver : QObject
{
    QList<int> totals;
    int icons = 0;
};

} // namespace

class TestWatchDogLoop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void idleWhileNobodyLoggedIn();
    void checksSoonAfterLoginThenEveryInterval();
    void heldBackWhileSharedCloudOpen();
    void skippedWithThreeRegisteredConnections();
    void unreachableCloudRetriedEverySecond();
    void silentServerCannotHoldTheThread();
    void stopEndsTheLoop();

private:
    void start(int intervalMs);
    // Stops the loop and returns how long the thread took to finish (-1: not within limit).
    qint64 stop(int limitMs = 30000);
    void login() { user->idUtilisateur = 1; }

    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
    std::unique_ptr<utilisateur> user;
    std::unique_ptr<societe> company;
    std::unique_ptr<Receiver> rx;
    QThread* thread = nullptr;
    watchDog* dog = nullptr;
    uint practiceId = 0;
    QString cloudHost;
    int cloudPort = 0;
};

void TestWatchDogLoop::initTestCase()
{
    chromalyneInitResources();
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
    DB_REQUIRE_CLOUD(*fx);
    fx->clearCloud({"fiche", "societe"});
    fx->clearLocal({"fiche"});
    practiceId =
        fx->insertCloud("societe", {{"login", DbFixture::cloudLogin()}, {"nom", "Cabinet du Parc"}, {"type", "0"}});
    QVERIFY(practiceId);
    // One case of the user whose cloud row is gone: every check counts it (N3 = 1).
    QVERIFY(fx->insertLocal("fiche", {{"idUser", 1},
                                      {"idCloudUser1", kPracticeUser},
                                      {"idCloudSociete", practiceId},
                                      {"idCloudFiche", 4000000000u},
                                      {"avancement", 1},
                                      {"send", 1}}));
    for (const QString& name : QSqlDatabase::connectionNames()) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}

void TestWatchDogLoop::init()
{
    sql = std::make_unique<SQL_tools>();
    sql->changeId(DbFixture::cloudLogin());
    sql->changePwd(DbFixture::cloudPassword());
    cloudHost = SQL_tools::dbCloudIp;
    cloudPort = SQL_tools::dbPort;
    user = std::make_unique<utilisateur>(sql.get());
    user->idCloud = kPracticeUser;
    company = std::make_unique<societe>(sql.get());
    company->idCloud = practiceId;
    rx = std::make_unique<Receiver>();
    QCOMPARE(QSqlDatabase::connectionNames().size(), 2);
}

void TestWatchDogLoop::cleanup()
{
    if (thread)
        stop();
    SQL_tools::dbCloudIp = cloudHost;
    SQL_tools::dbPort = cloudPort;
    rx.reset();
    company.reset();
    user.reset();
    sql.reset();
}

void TestWatchDogLoop::start(int intervalMs)
{
    thread = new QThread;
    dog = new watchDog(sql.get(), user.get(), company.get());
    dog->setCheckInterval(intervalMs);
    dog->moveToThread(thread);
    Receiver* r = rx.get();
    connect(dog, &watchDog::setIconFicheOnCloud, r, [r](int n) { r->totals << n; });
    connect(dog, &watchDog::FicheUIsetIcon, r, [r](uint, const QIcon&) { ++r->icons; });
    thread->start();
    QMetaObject::invokeMethod(dog, "go", Qt::QueuedConnection);
}

qint64 TestWatchDogLoop::stop(int limitMs)
{
    QElapsedTimer t;
    t.start();
    dog->stopRunning();
    thread->quit();
    // The interface thread keeps serving the watcher's snapshot requests meanwhile.
    while (!thread->wait(10) && t.elapsed() < limitMs)
        QCoreApplication::processEvents();
    const qint64 took = thread->isFinished() ? t.elapsed() : -1;
    if (took >= 0) {
        delete dog;
        delete thread;
    } else {
        qWarning() << "watcher thread still running";
    }
    dog = nullptr;
    thread = nullptr;
    QCoreApplication::processEvents();
    return took;
}

void TestWatchDogLoop::idleWhileNobodyLoggedIn()
{
    DbFixture::LogCapture log;
    start(0);
    QTest::qWait(3500);
    QCOMPARE(rx->totals, QList<int>());
    QVERIFY(!log.contains("WatchDog : Verification des mise a jour sur le cloud"));
    QVERIFY(stop() >= 0);
    QVERIFY(log.contains("WatchDog : Coupure du WatchDog..."));
}

void TestWatchDogLoop::checksSoonAfterLoginThenEveryInterval()
{
    start(2000);
    QTest::qWait(3000); // the interval has passed while nobody was logged in
    QCOMPARE(rx->totals.size(), 0);
    QElapsedTimer sinceLogin;
    sinceLogin.start();
    login();
    // At the next tick.
    QTRY_COMPARE_WITH_TIMEOUT(rx->totals.size(), 1, 10000);
    qInfo() << "first check" << sinceLogin.elapsed() << "ms after the login";
    QCOMPARE(rx->totals.at(0), 1); // the local orphan
    // Then one check per interval.
    QTRY_VERIFY_WITH_TIMEOUT(rx->totals.size() >= 2, 15000);
    QCOMPARE(rx->totals.at(1), 1);
    QVERIFY(stop() >= 0);
}

void TestWatchDogLoop::heldBackWhileSharedCloudOpen()
{
    QVERIFY(sql->SQL_connectionCloud());
    QVERIFY(sql->isCloudOpen());
    DbFixture::LogCapture log;
    login();
    start(0);
    QTest::qWait(3500);
    QCOMPARE(rx->totals.size(), 0);
    QVERIFY(!log.contains("WatchDog : Verification des mise a jour sur le cloud"));
    sql->SQL_disconnectionCloud();
    QTRY_COMPARE_WITH_TIMEOUT(rx->totals.size(), 1, 10000);
}

void TestWatchDogLoop::skippedWithThreeRegisteredConnections()
{
    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("pooljob1"));
    DbFixture::LogCapture log;
    login();
    start(0);
    QTRY_VERIFY_WITH_TIMEOUT(log.count("watchdog cancel for threading secrity") >= 2, 10000);
    QCOMPARE(rx->totals.size(), 0);
    QVERIFY(log.contains("pooljob1"));
    QSqlDatabase::removeDatabase(QStringLiteral("pooljob1"));
    QTRY_COMPARE_WITH_TIMEOUT(rx->totals.size(), 1, 10000);
}

void TestWatchDogLoop::unreachableCloudRetriedEverySecond()
{
    // A port where nothing listens.
    quint16 closed = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closed = probe.serverPort();
    }
    SQL_tools::dbCloudIp = QStringLiteral("127.0.0.1");
    SQL_tools::dbPort = closed;
    DbFixture::LogCapture log;
    login();
    start(0);
    QTest::qWait(5500);
    const int attempts = log.count("WatchDog : cloud unreachable");
    QVERIFY2(attempts >= 2 && attempts <= 7, qPrintable(QString::number(attempts)));
    QCOMPARE(rx->totals.size(), 0);
    QCOMPARE(rx->icons, 0);
    QVERIFY(stop() >= 0);
    QCOMPARE(QSqlDatabase::connectionNames().size(), 2);
}

void TestWatchDogLoop::silentServerCannotHoldTheThread()
{
    // A server that accepts the connection and never says a word.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    SQL_tools::dbCloudIp = QStringLiteral("127.0.0.1");
    SQL_tools::dbPort = silent.serverPort();
    DbFixture::LogCapture log;
    login();
    start(0);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("WatchDog : Verification des mise a jour sur le cloud"), 10000);
    const qint64 took = stop(60000);
    QVERIFY2(took >= 0, "the watcher stayed blocked on a silent server");
    QCOMPARE(rx->totals.size(), 0);
    QVERIFY(log.contains("WatchDog : cloud unreachable"));
}

void TestWatchDogLoop::stopEndsTheLoop()
{
    login();
    start(0);
    QTRY_VERIFY_WITH_TIMEOUT(rx->totals.size() >= 1, 10000);
    DbFixture::LogCapture log;
    const qint64 took = stop();
    QVERIFY(took >= 0);
    QVERIFY(log.contains("WatchDog : Coupure du WatchDog..."));
    qInfo() << "stopped after" << took << "ms";
}

QTEST_MAIN(TestWatchDogLoop)
#include "tst_watchdogloop.moc"
