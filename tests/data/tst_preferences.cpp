/*
 * Stores preference strings through SQL_tools, reads them back and checks the tables directly
 * through the fixture. A missing row reads as an empty string, while a failed cloud read gives the
 * text error, which the setters must refuse so that it never replaces real preferences. The chart
 * test and the list of orders work on local rows seeded by SQL or by the fixture. The tables are
 * emptied before each test, the cloud one just when the server is available, so the local tests
 * also run without it.
 */
#include <dbfixture.h>
#include <fichefixture.h>
#include <sql_tools.h>

#include <QSqlQuery>
#include <QtTest>

// Lab preferences in societeData, locally and on the cloud test server, the US chart test and
// the orders a laboratory has fetched that none of its users accepted.
class TestPreferences : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void localStoreReplacesTheString();
    void cloudStoreReplacesTheString();
    void companyWithoutCloudIdStoresNothing();
    void unreachableCloudReadsAsError();
    void readFailureIsNeverStored();
    void localReadFailureLogsTwoLines();
    void usNumberChart_data();
    void usNumberChart();
    void nonAcceptedOrders();

private:
    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
};

namespace {
// Two ids, so that a write for one company can be shown to leave the other alone.
constexpr uint kCompany = 501, kLab = 900;
// Items are separated by semicolons, with a colon between key and value. The string includes an
// empty value, slashes and accented letters, which have to survive being stored and read.
const QString kPrefs =
    QStringLiteral("prefAge:1;prefGenre:0;prefPictures:1;prefCommandQY:1;prefMailAlert:0;prefAutoAccept:1;"
                   "prefFicheAuto:0;prefFicheAutoName:;prefTeethNumberChart:US;prefMeasureUnit:mm;"
                   "prefAutoAcceptFolder:/Commandes/Acceptées");
} // namespace

void TestPreferences::initTestCase()
{
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
}

void TestPreferences::init()
{
    fx->clearLocal({"societeData", "fiche"});
    // Without a cloud server the clearing is left out, and the tests that need no cloud can go on.
    if (fx->cloudOk())
        fx->clearCloud({"societeData"});
    sql = std::make_unique<SQL_tools>();
    sql->changeId(DbFixture::cloudLogin());
    sql->changePwd(DbFixture::cloudPassword());
}

void TestPreferences::cleanup()
{
    if (sql)
        QVERIFY(!sql->isCloudOpen());
    sql.reset();
}

void TestPreferences::cleanupTestCase()
{
    // Releases the fixture after the last test, when cleanup has already released the SQL_tools
    // object.
    fx.reset();
}

// A second store for the same company replaces the whole string; it neither merges items nor adds
// a row.
void TestPreferences::localStoreReplacesTheString()
{
    // No row yet, which reads as empty.
    QCOMPARE(sql->getProsthesistPreferencesLocal(kCompany), QString());
    QVERIFY(sql->setProsthesistPreferencesLocal(kCompany, "prefAge:0"));
    QVERIFY(sql->setProsthesistPreferencesLocal(kCompany, kPrefs));
    QVERIFY(sql->setProsthesistPreferencesLocal(kLab, "prefAutoAccept:1"));
    QCOMPARE(sql->getProsthesistPreferencesLocal(kCompany), kPrefs);
    QCOMPARE(sql->getProsthesistPreferencesLocal(kLab), QString("prefAutoAccept:1"));
    // Two stores were made for this company, so a plain insert would show up here as 2 or as a
    // failed second store.
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM societeData WHERE idSociete = ?", {kCompany}).toInt(), 1);
    // From a pool job too.
    QCOMPARE(sql->run([this]() { return sql->getProsthesistPreferencesLocal(kCompany); }).result(), kPrefs);
}

void TestPreferences::cloudStoreReplacesTheString()
{
    DB_REQUIRE_CLOUD(*fx);
    DbFixture::LogCapture log;
    QCOMPARE(sql->getProsthesistPreferencesCloud(kLab), QString()); // no row: empty, not "error"
    QVERIFY(sql->setProsthesistPreferencesCloud(kLab, "prefAge:1"));
    QVERIFY(sql->setProsthesistPreferencesCloud(kLab, kPrefs));
    QCOMPARE(sql->getProsthesistPreferencesCloud(kLab), kPrefs);
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM societeData WHERE idSociete = ?", {kLab}).toInt(), 1);
    // Each operation opened and closed the shared connection.
    QCOMPARE(log.count("-> db : Cloud on"), 4);
    // Two reads and two writes make four; the count query sent through the fixture is not among
    // them.
    QCOMPARE(log.count("-> db : Cloud off"), 4);
    // The cloud string does not leak into the local table.
    QCOMPARE(sql->getProsthesistPreferencesLocal(kLab), QString());
}

// Id 0 means the company has no cloud id. Both setters return false, and the log shows that the
// cloud connection was not opened for it.
void TestPreferences::companyWithoutCloudIdStoresNothing()
{
    DbFixture::LogCapture log;
    QVERIFY(!sql->setProsthesistPreferencesLocal(0, kPrefs));
    QVERIFY(!sql->setProsthesistPreferencesCloud(0, kPrefs));
    QVERIFY(!log.contains("-> db : Cloud on"));
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM societeData").toInt(), 0);
    // Reading the cloud table directly needs the server, so this part depends on it.
    if (fx->cloudOk())
        QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM societeData").toInt(), 0);
}

void TestPreferences::unreachableCloudReadsAsError()
{
    sql->changePwd("not-the-password");
    DbFixture::LogCapture log;
    QCOMPARE(sql->getProsthesistPreferencesCloud(kLab), QString("error"));
    QVERIFY(!sql->setProsthesistPreferencesCloud(kLab, kPrefs));
    // One failure for the read and one for the write. As nothing was opened, no closing message
    // may follow.
    QCOMPARE(log.count("-> db : Cloud failed to open"), 2);
    QVERIFY(!log.contains("-> db : Cloud off"));
}

void TestPreferences::readFailureIsNeverStored()
{
    // The restore copies the cloud string into the local table: a failed read must not become
    // the company's preferences, locally or on the cloud.
    QVERIFY(sql->setProsthesistPreferencesLocal(kCompany, kPrefs));
    sql->changePwd("not-the-password");
    const QString read = sql->getProsthesistPreferencesCloud(kCompany);
    QCOMPARE(read, QString("error"));
    // The local database works here, so it is the text error itself that is refused. The string
    // stored before must still be there.
    QVERIFY(!sql->setProsthesistPreferencesLocal(kCompany, read));
    QCOMPARE(sql->getProsthesistPreferencesLocal(kCompany), kPrefs);
    // This company has no row yet, and the refused store must not create one.
    QVERIFY(!sql->setProsthesistPreferencesLocal(kLab, read));
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM societeData WHERE idSociete = ?", {kLab}).toInt(), 0);
    if (fx->cloudOk()) {
        // With the right password back, a refusal by the cloud setter can come from the value and
        // no longer from the connection.
        sql->changePwd(DbFixture::cloudPassword());
        QVERIFY(!sql->setProsthesistPreferencesCloud(kCompany, read));
        QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM societeData").toInt(), 0);
    }
}

// Renaming the table makes the read fail. The reader then returns an empty string, as for a
// missing row, and the log is what shows the difference.
void TestPreferences::localReadFailureLogsTwoLines()
{
    QVERIFY(fx->execLocal("RENAME TABLE societeData TO societeData_away"));
    DbFixture::LogCapture log;
    const QString read = sql->getProsthesistPreferencesLocal(kCompany);
    const bool chart = sql->isUSNumberChart(kCompany);
    // Taken before the table is renamed back, so that the log holds just the two calls.
    const QStringList lines = log.lines();
    // Must come before the comparisons: a failing QCOMPARE leaves the function at once, and the
    // table would stay renamed for the tests after it.
    QVERIFY(fx->execLocal("RENAME TABLE societeData_away TO societeData"));
    QCOMPARE(read, QString());
    QVERIFY(!chart);
    // Two lines for each of the two calls, since isUSNumberChart reads the preferences too.
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines[0].contains("societeData"), qPrintable(lines[0]));
    // The second line is the statement with its placeholder, not with the company id.
    QCOMPARE(lines[1], QString("SELECT preferences FROM societeData WHERE idSociete = :idSociete"));
}

// The answer is true when one item, wherever it stands, is exactly the key and US with a single
// colon between them. Case counts, blanks are not trimmed, and empty items are skipped.
void TestPreferences::usNumberChart_data()
{
    QTest::addColumn<QString>("preferences");
    QTest::addColumn<bool>("us");
    QTest::newRow("full string") << kPrefs << true;
    QTest::newRow("second item") << "prefAge:1;prefTeethNumberChart:US" << true;
    QTest::newRow("lower-case value") << "prefAge:1;prefTeethNumberChart:us" << false;
    QTest::newRow("lower-case key") << "prefteethnumberchart:US" << false;
    // Split at the colons this gives three parts instead of two, so it does not count.
    QTest::newRow("third part") << "prefTeethNumberChart:US:x" << false;
    QTest::newRow("other value first, US later")
        << "prefTeethNumberChart:classic;prefAge:0;prefTeethNumberChart:US" << true;
    QTest::newRow("other value only") << "prefTeethNumberChart:FDI" << false;
    QTest::newRow("blank around the value") << "prefTeethNumberChart: US" << false;
    QTest::newRow("empty items around") << ";;prefTeethNumberChart:US;" << true;
    QTest::newRow("the text error") << "error" << false;
    QTest::newRow("empty") << "" << false;
}

void TestPreferences::usNumberChart()
{
    QFETCH(QString, preferences);
    QFETCH(bool, us);
    // The text "error" can only reach the table from outside the program.
    QVERIFY(fx->execLocal("REPLACE INTO societeData (idSociete, preferences) VALUES (?, ?)", {kCompany, preferences}));
    QCOMPARE(sql->isUSNumberChart(kCompany), us);
    // A company without a row gets the same answer as one with an empty string.
    QVERIFY(!sql->isUSNumberChart(kLab)); // no row
}

// An order is listed when it has a cloud id, avancement 1, send 1, no idCloudUser2 and the given
// laboratory. Apart from its id, each row left out differs from the listed ones in one field, so
// dropping one of the conditions would let a row through.
void TestPreferences::nonAcceptedOrders()
{
    struct Row
    {
        uint idCloudFiche, avancement, send, idCloudUser2, idCloudSociete2;
        bool listed;
    };
    const QList<Row> rows = {
        {70, 1, 1, 0, kLab, true},  {71, 1, 1, 0, kLab, true}, {72, 1, 1, 12, kLab, false}, // taken by a lab user
        {0, 1, 1, 0, kLab, false},                                                          // never on the cloud
        {73, 1, 0, 0, kLab, false},                                                         // not fetched
        {74, 2, 1, 0, kLab, false},                                                         // shipped
        {75, 0, 1, 0, kLab, false},                                                         // returned
        {76, 1, 1, 0, 901, false},                                                          // another laboratory
    };
    // Pairs of local id and cloud id, the local one known only after the insert.
    QList<QPair<uint, uint>> expected;
    for (const Row& r : rows) {
        FicheSeed card;
        card.blobs = FicheSeed::Blobs::None;
        card.idCloudFiche = r.idCloudFiche;
        card.avancement = r.avancement;
        card.send = r.send;
        card.idCloudUser2 = r.idCloudUser2;
        card.idCloudSociete2 = r.idCloudSociete2;
        const uint id = fx->insertLocal("fiche", card.localRow());
        QVERIFY(id > 0);
        if (r.listed)
            expected << qMakePair(id, r.idCloudFiche);
    }
    QList<QPair<uint, uint>> got = sql->getProsthesistNonAcceptedFiches(kLab);
    // Sorting makes the comparison independent of the query's order. The expected list stays in
    // insertion order, so it relies on the local ids rising from insert to insert.
    std::sort(got.begin(), got.end());
    QCOMPARE(got, expected);
    QVERIFY(sql->getProsthesistNonAcceptedFiches(902).isEmpty());
}

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
