/*
 * Tests SQL_tools directly, without a company object: when its local and cloud connections open
 * and close, what it writes to the log, and how it behaves when a server, password or certificate
 * fails. The log is part of the expected behaviour, so many tests capture it and count the lines
 * for cloud openings, closings and failures. A cloud session closes at the end of its scope, which
 * is why several tests use inner blocks and check the connection after them. Work on other threads
 * must bring its own connections. Some tests change settings or a static port, which are shared
 * beyond one test and have to be put back.
 */
#include <datasettings.h>
#include <dbfixture.h>
#include <sql_tools.h>

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// The data-access object against the real servers: its connections, the cloud open/close
// pattern, failure logging, the internet check, the running version and the server date.
class TestSqlTools : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cloudServerFollowsEnvironment();
    void constructionOpensLocalSilently();
    void localReopensAfterClose();
    void twoCloudOperationsLogTheirPairs();
    void failedCloudStatementClosesConnection();
    void wrongPasswordBlocksEveryStatement();
    void failedStatementLogsPlaceholdersNotValues();
    void cloudUsesTlsFromSettings();
    void untrustedCloudCertificateRefused();
    void internetCheck_data();
    void internetCheck();
    void updateVersionReachesCompanyRow();
    void fourByteCharactersSurvive();
    void cloudDateWithoutCloudIsInvalid();
    void poolJobsUseTheirOwnConnections();
    void privateConnectionsAreRemoved();
    void cleanupTestCase();

private:
    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
};

void TestSqlTools::initTestCase()
{
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
}

void TestSqlTools::init()
{
    // The credentials are set by hand because these tests load no company that would supply them.
    sql = std::make_unique<SQL_tools>();
    sql->changeId(DbFixture::cloudLogin());
    sql->changePwd(DbFixture::cloudPassword());
}

void TestSqlTools::cleanup()
{
    // The certificate setting outlives the SQL_tools object. Putting it back here, after every
    // test, keeps the refused certificate of one test from blocking the cloud in the next.
    sql.reset();
    DbFixture::setSetting("Cloud/sslCa", qEnvironmentVariable("CHROMALYNE_TEST_CA_CERT"));
}

void TestSqlTools::cloudServerFollowsEnvironment()
{
    // Two different hosts make the choice visible. The comparison respects case:
    // "tovik-production-01" gets the production host, while the same name with a capital T gets
    // the test host.
    DbFixture::setSetting("Cloud/productionHost", "prod.example.test");
    DbFixture::setSetting("Cloud/testHost", "staging.example.test");
    QCOMPARE(SQL_tools::cloudHostFor("tovik-production-01"), QString("prod.example.test"));
    QCOMPARE(SQL_tools::cloudHostFor("Tovik-production-01"), QString("staging.example.test"));
    QCOMPARE(SQL_tools::cloudHostFor("tovik-staging"), QString("staging.example.test"));
    // Both settings point to the test server again, so the later tests reach it whatever the
    // environment is called.
    DbFixture::setSetting("Cloud/productionHost", qEnvironmentVariable("CHROMALYNE_TEST_CLOUD_HOST"));
    DbFixture::setSetting("Cloud/testHost", qEnvironmentVariable("CHROMALYNE_TEST_CLOUD_HOST"));
}

void TestSqlTools::constructionOpensLocalSilently()
{
    // The object from init() goes first, so its closing line falls outside the capture and the log
    // must be empty after construction.
    sql.reset();
    DbFixture::LogCapture log;
    sql = std::make_unique<SQL_tools>();
    QVERIFY(log.lines().isEmpty());
    // The false argument looks the connection up without opening it; with the default, the check
    // itself could open what it is meant to examine.
    QVERIFY(QSqlDatabase::database("local", false).isOpen());
    QVERIFY(!QSqlDatabase::database("cloud", false).isOpen());
    QVERIFY(sql->isLocalDbOpen());
    QCOMPARE(sql->runningVersion(), -1.0f);
    // The flag has three values here: 0 before a check, 1 after a successful one and 255 after a
    // failed one.
    QCOMPARE(sql->internetFlag(), quint8(0));
    QCOMPARE(SQL_tools::dbCloudName, QString("hueward"));
    sql.reset();
    QVERIFY(log.contains("-> db : Local off"));
    QVERIFY(!QSqlDatabase::database("local", false).isOpen());
}

void TestSqlTools::localReopensAfterClose()
{
    // Closed without SQL_tools knowing. isLocalDbOpen() must then open the connection again and
    // not just report it, as the query that follows proves.
    QSqlDatabase::database("local", false).close();
    QVERIFY(sql->isLocalDbOpen());
    QSqlQuery q(sql->localDb());
    QVERIFY(q.exec("SELECT COUNT(*) FROM fiche"));
}

void TestSqlTools::twoCloudOperationsLogTheirPairs()
{
    DB_REQUIRE_CLOUD(*fx);
    DbFixture::LogCapture log;
    // Each call opens and closes the cloud by itself, so two calls must leave on, off, on, off in
    // that order. A connection kept open between them would leave a single pair.
    const QDate first = sql->getCloudDate();
    const QDate second = sql->getCloudDate();
    QVERIFY(first.isValid());
    QCOMPARE(second, first);
    QCOMPARE(first, QDateTime::currentDateTimeUtc().date());
    QStringList pairs;
    for (const QString& l : log.lines())
        if (l.startsWith("-> db : Cloud"))
            pairs << l;
    QCOMPARE(pairs, QStringList({"-> db : Cloud on", "-> db : Cloud off", "-> db : Cloud on", "-> db : Cloud off"}));
    QVERIFY(!sql->isCloudOpen());
}

void TestSqlTools::failedCloudStatementClosesConnection()
{
    DB_REQUIRE_CLOUD(*fx);
    DbFixture::LogCapture log;
    {
        // The session is declared before the query, so C++ destroys the query first and the
        // connection is closed with no query still using it.
        SQL_tools::CloudSession cloud(sql.get());
        QVERIFY(cloud);
        QVERIFY(sql->isCloudOpen());
        QSqlQuery q(cloud.db());
        q.prepare("SELECT nom FROM no_such_table WHERE idSocieteCloud = :id");
        q.bindValue(":id", 5);
        // The failed statement is reported through the return value and the log only; closing is
        // left to the end of the session's scope.
        QVERIFY(!SQL_tools::exec(q));
    }
    QVERIFY(!sql->isCloudOpen());
    QVERIFY(!QSqlDatabase::database("cloud", false).isOpen());
    QCOMPARE(log.count("-> db : Cloud on"), 1);
    QCOMPARE(log.count("-> db : Cloud off"), 1);
    QVERIFY(log.contains("no_such_table"));
}

void TestSqlTools::wrongPasswordBlocksEveryStatement()
{
    DB_REQUIRE_CLOUD(*fx);
    const QString wrong = "not-the-company-password";
    sql->changePwd(wrong);
    DbFixture::LogCapture log;
    // This is the first of two attempts to open the cloud, the session below being the second,
    // hence the two failure lines expected further down.
    QVERIFY(!sql->getCloudDate().isValid());
    {
        SQL_tools::CloudSession cloud(sql.get());
        QVERIFY(!cloud);
        // A session that failed still gives a database object to build a query on, but statements
        // run on it fail. Testing the session first tells a refused login from a bad statement.
        QSqlQuery q(cloud.db());
        QVERIFY(!q.exec("SELECT 1"));
    }
    QVERIFY(!sql->isCloudOpen());
    QCOMPARE(log.count("-> db : Cloud failed to open"), 2);
    QCOMPARE(log.count("-> db : Cloud on"), 0);
    QCOMPARE(log.count("-> db : Cloud off"), 0);
    const QStringList lines = log.lines();
    for (const QString& l : lines) {
        QVERIFY2(!l.contains(wrong), qPrintable(l));
        QVERIFY2(!l.contains(DbFixture::cloudPassword()), qPrintable(l));
    }
}

void TestSqlTools::failedStatementLogsPlaceholdersNotValues()
{
    DbFixture::LogCapture log;
    QSqlQuery q(sql->localDb());
    // The unknown column makes the server refuse the statement. The bound values are distinctive,
    // so finding one in the log would prove that values are written there.
    q.prepare("INSERT INTO contact (IdUser, contactName, no_such_column) VALUES (:user, :name, :x)");
    q.bindValue(":user", 424242);
    q.bindValue(":name", "Secret-Patient-Name");
    q.bindValue(":x", "Secret-Other");
    QVERIFY(!SQL_tools::exec(q));
    QCOMPARE(log.lines().size(), 1);
    const QString line = log.lines().first();
    // 1054 is the MySQL error for an unknown column. The line must keep the error and the
    // statement text, which is enough to trace the fault without the bound data.
    QVERIFY2(line.contains("QSqlError(\"1054\""), qPrintable(line));
    QVERIFY2(line.contains("no_such_column"), qPrintable(line));
    QVERIFY2(line.contains("INSERT INTO contact (IdUser, contactName, no_such_column) VALUES"), qPrintable(line));
    QVERIFY(!line.contains("Secret-Patient-Name"));
    QVERIFY(!line.contains("Secret-Other"));
    QVERIFY(!line.contains("424242"));
}

void TestSqlTools::cloudUsesTlsFromSettings()
{
    DB_REQUIRE_CLOUD(*fx);
    SQL_tools::CloudSession cloud(sql.get());
    QVERIFY(cloud);
    QSqlQuery q(cloud.db());
    // The server answers with a name and a value, so the cipher is in column 1. It is empty when
    // the connection is not encrypted.
    QVERIFY(q.exec("SHOW SESSION STATUS LIKE 'Ssl_cipher'"));
    QVERIFY(q.next());
    QVERIFY2(!q.value(1).toString().isEmpty(), "cloud connection is not encrypted");
}

void TestSqlTools::untrustedCloudCertificateRefused()
{
    DB_REQUIRE_CLOUD(*fx);
    // A CA that did not sign the server's certificate: the connection must not open.
    DbFixture::setSetting("Cloud/sslCa", qEnvironmentVariable("CHROMALYNE_TEST_UNTRUSTED_CERT"));
    DbFixture::LogCapture log;
    // The connection is opened directly, without a session object, so nothing would close it if it
    // did succeed; cleanup() then drops the whole object.
    QVERIFY(!sql->SQL_connectionCloud());
    QVERIFY(log.contains("-> db : Cloud failed to open"));
    QVERIFY(!sql->isCloudOpen());
}

// The path is added to the address of the test stub and selects its answer. minMs is the least
// time the check must take: the slow case has to wait at least 2900 ms before giving up, which
// shows that a time limit ended it.
void TestSqlTools::internetCheck_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<int>("minMs");
    QTest::newRow("answered") << "" << true << "connection OK" << 0;
    QTest::newRow("error") << "error" << false << "connection Error" << 0;
    QTest::newRow("too slow") << "slow" << false << "connection Error connection too long" << 2900;
    QTest::newRow("nothing listening") << "closed" << false << "connection Error" << 0;
}

void TestSqlTools::internetCheck()
{
    QFETCH(QString, path);
    QFETCH(bool, expected);
    QFETCH(QString, logLine);
    QFETCH(int, minMs);
    QString url = DbFixture::internetUrl();
    // This case uses a local port expected to be closed, so it does not need the stub's address.
    if (path == "closed")
        url = "http://127.0.0.1:9/";
    else if (url.isEmpty())
        QFAIL("internet-check stub not found (CHROMALYNE_TEST_INTERNET_URL is unset): run the "
              "tests through tools/run-tests.sh");
    else
        url += path;
    DbFixture::setSetting("Internet/checkUrl", url);
    DbFixture::LogCapture log;
    QElapsedTimer t;
    t.start();
    QCOMPARE(sql->checkInternetConnection(), expected);
    const qint64 ms = t.elapsed();
    QVERIFY2(ms >= minMs && ms < 4500, qPrintable(QString::number(ms)));
    QCOMPARE(sql->internetFlag(), quint8(expected ? 1 : 255));
    // Searching a list of lines compares whole lines. "connection Error" therefore does not match
    // "connection Error connection too long", and the two kinds of failure stay distinct.
    QVERIFY2(log.lines().contains(logLine), qPrintable(log.lines().join(" | ")));
    DbFixture::setSetting("Internet/checkUrl", DbFixture::internetUrl());
}

void TestSqlTools::updateVersionReachesCompanyRow()
{
    fx->clearLocal({"societe"});
    QVERIFY(fx->insertLocal("societe", {{"nom", "Cabinet Test"}, {"login", "0abc"}}) > 0);
    DbFixture::LogCapture log;
    sql->updateVersion(1.201f);
    QVERIFY(log.lines().isEmpty());
    QCOMPARE(sql->runningVersion(), 1.201f);
    QCOMPARE(fx->scalarLocal("SELECT version FROM societe").toFloat(), 1.201f);
    // The column keeps five decimals. 1.201 has no exact float form, but the tiny error disappears
    // when the value is rounded to 1.20100.
    QCOMPARE(fx->scalarLocal("SELECT CAST(version AS CHAR) FROM societe").toString(), QString("1.20100"));
}

void TestSqlTools::fourByteCharactersSurvive()
{
    // The program's own connection, not the fixture's: emoji in patient names must round-trip.
    fx->clearLocal({"societe"});
    const QString name = QString::fromUtf8("Cabinet Zo\u00e9 \U0001F600");
    QSqlQuery insert(sql->localDb());
    insert.prepare("INSERT INTO societe (nom, login) VALUES (?, '0abc')");
    insert.addBindValue(name);
    QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    QSqlQuery read(sql->localDb());
    QVERIFY(read.exec("SELECT nom, CHAR_LENGTH(nom) FROM societe"));
    QVERIFY(read.next());
    QCOMPARE(read.value(0).toString(), name);
    // The server counts characters: 8 for "Cabinet ", 3 for the next word, a space and the emoji
    // make 13. The QString itself has 14 units, because the emoji takes two in UTF-16.
    QCOMPARE(read.value(1).toInt(), 13);
}

void TestSqlTools::cloudDateWithoutCloudIsInvalid()
{
    // dbPort is static and shared by all SQL_tools objects. It is put back before the first check,
    // as a failing check returns at once and would leave the wrong port to later tests.
    const int port = SQL_tools::dbPort;
    SQL_tools::dbPort = 9; // nothing listens there
    DbFixture::LogCapture log;
    const QDate d = sql->getCloudDate();
    SQL_tools::dbPort = port;
    QVERIFY(!d.isValid());
    QVERIFY(log.contains("-> db : Cloud failed to open"));
    // A connection that never opened must not report a closing, so the on and off lines stay
    // paired.
    QVERIFY(!log.contains("-> db : Cloud off"));
}

void TestSqlTools::poolJobsUseTheirOwnConnections()
{
    DB_REQUIRE_CLOUD(*fx);
    fx->clearLocal({"contact"});
    SQL_tools* tools = sql.get();
    // localDb() depends on the calling thread: inside run() it gives the job's own connection,
    // since a Qt database connection may only be used by the thread that created it. The job
    // returns the number of rows inserted, or -1 on failure.
    QFuture<int> local = tools->run([tools]() {
        QSqlQuery q(tools->localDb());
        q.prepare("INSERT INTO contact (IdUser, contactName) VALUES (:u, :n)");
        q.bindValue(":u", 3);
        q.bindValue(":n", QString::fromUtf8("Laboratoire Étoile"));
        return SQL_tools::exec(q) ? q.numRowsAffected() : -1;
    });
    QFuture<QDate> cloud = tools->run([tools]() { return tools->getCloudDate(); });
    // Both jobs use the raw pointer to SQL_tools, so they must have ended before the test can
    // return and cleanup() destroys the object.
    local.waitForFinished();
    cloud.waitForFinished();
    QCOMPARE(local.result(), 1);
    QVERIFY(cloud.result().isValid());
    QCOMPARE(fx->scalarLocal("SELECT contactName FROM contact WHERE IdUser = 3").toString(),
             QString::fromUtf8("Laboratoire Étoile"));
    QVERIFY(!sql->isCloudOpen());
    for (const QString& name : QSqlDatabase::connectionNames())
        QVERIFY2(!name.contains("pool"), qPrintable(name));

    // Off the interface thread without its own connection, nothing reaches the database.
    bool bareValid = true;
    std::unique_ptr<QThread> bare(QThread::create([tools, &bareValid]() { bareValid = tools->localDb().isValid(); }));
    // bareValid starts as true, so a thread that never ran its code would fail the check below
    // instead of passing by accident.
    bare->start();
    QVERIFY(bare->wait(10000));
    QVERIFY(!bareValid);

    // A job on a thread of its own gets its own connections, removed when it ends.
    QString jobConnection;
    QDate jobDate;
    std::unique_ptr<QThread> job(QThread::create([tools, &jobConnection, &jobDate]() {
        // Declared first, so it covers both calls after it and is destroyed when the job's
        // function ends, still on the thread that made the connections.
        PoolConnections pool(tools);
        jobConnection = tools->localDb().connectionName();
        jobDate = tools->getCloudDate();
    }));
    job->start();
    QVERIFY(job->wait(10000));
    QVERIFY(jobConnection.startsWith("localpool"));
    QVERIFY(jobDate.isValid());
    QVERIFY(!QSqlDatabase::contains(jobConnection));
    QVERIFY(!sql->isCloudOpen());
}

void TestSqlTools::privateConnectionsAreRemoved()
{
    DB_REQUIRE_CLOUD(*fx);
    {
        // The number becomes the end of the connection names, 42 giving localtmp42 and cloudtmp42,
        // so two sets alive at once need different numbers.
        SQL_tools::PrivateConnections tmp(sql.get(), 42);
        QVERIFY(QSqlDatabase::contains("localtmp42"));
        QVERIFY(QSqlDatabase::contains("cloudtmp42"));
        QVERIFY(tmp.localOpen());
        QVERIFY(tmp.cloudOpen());
        QVERIFY(!sql->isCloudOpen()); // the shared cloud connection is not involved
    }
    QVERIFY(!QSqlDatabase::contains("localtmp42"));
    QVERIFY(!QSqlDatabase::contains("cloudtmp42"));
    {
        // The third argument leaves the cloud out, for work that needs only the local database.
        SQL_tools::PrivateConnections tmp(sql.get(), 7, false);
        QVERIFY(tmp.localOpen());
        QVERIFY(!QSqlDatabase::contains("cloudtmp7"));
    }
    QVERIFY(!QSqlDatabase::contains("localtmp7"));
}

void TestSqlTools::cleanupTestCase()
{
    // SQL_tools goes before the fixture, so its connections are closed while the fixture still
    // exists.
    sql.reset();
    fx.reset();
}

// Creates an application object without a graphical interface, so these tests can run with no
// display.
QTEST_GUILESS_MAIN(TestSqlTools)
#include "tst_sqltools.moc"
