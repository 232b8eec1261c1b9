/*
 * Exercises the cloud reads and writes of SQL_tools by seeding tables through the fixture's own
 * database connection and reading through the object under test, or the reverse for the log
 * tables. The fixture lives for the whole run, while init() empties the cloud tables and builds a
 * new SQL_tools before each test function, so a version or password set in one test does not reach
 * the next. cleanup() then requires the shared cloud connection to be closed. Where a refusal
 * matters, the captured log shows whether a connection was attempted at all. main() restarts the
 * process under a French locale, on which the expected notifications and changelog entries rest.
 */
#include <dbfixture.h>
#include <sql_tools.h>

#include <tovik_globals.h>

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

// The cloud catalogues (shade guides, notifications, changelog, software versions) and logs
// (damaged data, installs, device per login) against the cloud test server. The process runs
// under a French locale (see main), so the catalogue language is "fr".
class TestCatalogue : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void catalogueLanguage_data();
    void catalogueLanguage();
    void shadeGuides();
    void notificationsInTheLanguageOldestFirst();
    void changelogUpToThisVersion();
    void updateOfferNeedsTheRunningVersion();
    void updateOfferListsNewerVersions();
    void damagedDataLog();
    void installLog();
    void deviceLogInsertUpdateInsert();
    void deviceLogOnAPoolThreadBesideTheSharedConnection();
    void deviceLogNeedsSerialAndFirmware();
    void withoutCloudNothingIsRead();

private:
    // Declared before sql, so that it is destroyed after it if cleanup has not already released
    // both.
    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
};

void TestCatalogue::initTestCase()
{
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
}

// Qt Test also runs this before each data row. Without a cloud server only the clearing is
// skipped, because some tests check behaviour that needs no connection. The new SQL_tools starts
// with its default version, which updateOfferNeedsTheRunningVersion() depends on.
void TestCatalogue::init()
{
    if (fx->cloudOk())
        fx->clearCloud(
            {"shadeGuides", "notification", "changelog", "Logiciel_version", "log", "installLog", "chromalyneToLogin"});
    sql = std::make_unique<SQL_tools>();
    sql->changeId(DbFixture::cloudLogin());
    sql->changePwd(DbFixture::cloudPassword());
}

void TestCatalogue::cleanup()
{
    // Every operation leaves the shared cloud connection closed.
    if (sql)
        QVERIFY(!sql->isCloudOpen());
    // A failed check above returns before this line; the next init() then replaces the old object.
    sql.reset();
}

void TestCatalogue::cleanupTestCase()
{
    fx.reset();
}

// The rows fix the rule: a locale beginning with lower-case "fr" gives "fr" whatever the folder
// holds; another language needs a file whose base name equals its language part, else the result
// is "en". For "de_AT", "de.v2.qm" is cut at the first dot to "de" and matches. For "pt_BR",
// "pt_BR.qm" is cut to "pt_BR", which is not "pt", so the result is "en".
void TestCatalogue::catalogueLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("entries"); // of the folder "lang"; "-" for no folder
    QTest::addColumn<QString>("language");
    QTest::newRow("French of Canada, no folder") << "fr_CA" << QStringList{"-"} << "fr";
    QTest::newRow("French, folder without fr") << "fr_FR" << QStringList{"de.qm"} << "fr";
    QTest::newRow("German with de.qm") << "de_DE" << QStringList{"de.qm", "it.qm"} << "de";
    QTest::newRow("German without") << "de_DE" << QStringList{"it.qm"} << "en";
    QTest::newRow("base name up to the first dot") << "de_AT" << QStringList{"de.v2.qm"} << "de";
    QTest::newRow("Brazilian with pt_BR.qm only") << "pt_BR" << QStringList{"pt_BR.qm"} << "en";
    QTest::newRow("German, no folder") << "de_DE" << QStringList{"-"} << "en";
    QTest::newRow("case-sensitive French") << "FR_fr" << QStringList{} << "en";
    QTest::newRow("C locale") << "C" << QStringList{"de.qm"} << "en";
}

void TestCatalogue::catalogueLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, entries);
    QFETCH(QString, language);
    QTemporaryDir dir;
    QString folder = dir.path() + "/lang/";
    // The marker "-" selects a path that is never created, which differs from an empty list: that
    // one creates the folder and leaves it empty.
    if (entries == QStringList{"-"}) {
        folder = dir.path() + "/missing/lang/";
    } else {
        QVERIFY(QDir().mkpath(folder));
        for (const QString& e : entries) {
            QFile f(folder + e);
            // Only the file's name counts here, so it stays empty; the file closes when f leaves
            // scope, before the lookup.
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }
    QCOMPARE(SQL_tools::catalogueLanguage(locale, folder), language);
}

void TestCatalogue::shadeGuides()
{
    DB_REQUIRE_CLOUD(*fx);
    // A large binary value that starts with a zero byte, so text handling would cut it short. The
    // i / 7 term shifts the pattern from one run of 256 bytes to the next, so a lost or swapped
    // block changes the result as well.
    QByteArray data(300'000, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 131 + i / 7) & 0xff);
    const uint vita = fx->insertCloud(
        "shadeGuides", {{"version", 3}, {"nom", "VITA classical"}, {"date", QDate(2023, 9, 1)}, {"data", data}});
    const uint chromascop = fx->insertCloud(
        "shadeGuides",
        {{"version", 12}, {"nom", "Chromascop"}, {"date", QDate(2021, 1, 15)}, {"data", QByteArray("small")}});
    QVERIFY(vita > 0 && chromascop > 0);

    QList<QStringList> list = sql->getShadeGuideList();
    // The test does not fix the order of the list, so it sorts by id. The ids are strings and are
    // compared as numbers, since as text "10" would come before "9".
    std::sort(list.begin(), list.end(),
              [](const QStringList& a, const QStringList& b) { return a[0].toInt() < b[0].toInt(); });
    QCOMPARE(list, (QList<QStringList>{{QString::number(vita), "3", "VITA classical", "2023-09-01"},
                                       {QString::number(chromascop), "12", "Chromascop", "2021-01-15"}}));
    QCOMPARE(sql->getShadeGuideData(int(vita)), data);
    QCOMPARE(sql->getShadeGuideData(int(chromascop)), QByteArray("small"));
    // An id that has no row gives an empty array, not an error.
    QCOMPARE(sql->getShadeGuideData(int(chromascop) + 100), QByteArray());
}

void TestCatalogue::notificationsInTheLanguageOldestFirst()
{
    DB_REQUIRE_CLOUD(*fx);
    // Guards the precondition of this test: under another language the "fr" rows below would be
    // filtered out.
    QCOMPARE(SQL_tools::catalogueLanguage(), QString("fr"));
    // Inserted before the earlier one, so that an order by insertion would fail the checks below.
    const uint late = fx->insertCloud("notification", {{"type", "webinar"},
                                                       {"creationDate", QDateTime(QDate(2024, 5, 2), QTime(18, 30))},
                                                       {"message", "Webinaire : la teinte en céramique"},
                                                       {"url", "https://example.test/webinaire?id=12&l=fr"},
                                                       {"lang", "fr"}});
    const uint early = fx->insertCloud("notification", {{"type", "update"},
                                                        {"creationDate", QDateTime(QDate(2024, 1, 10), QTime(7, 5))},
                                                        {"message", "Nouvelle version"},
                                                        {"url", ""},
                                                        {"lang", "fr"}});
    // In another language, so it must not be in the result: four rows go in and three come out.
    fx->insertCloud("notification", {{"type", "webinar"},
                                     {"creationDate", QDateTime(QDate(2024, 2, 1), QTime(8, 0))},
                                     {"message", "Webinar"},
                                     {"lang", "en"}});
    const uint undated = fx->insertCloud("notification", {{"type", "info"}, {"message", "Sans date"}, {"lang", "fr"}});

    const QList<SQL_tools::CloudNotification> list = sql->getCloudNotificationList();
    QCOMPARE(list.size(), 3);
    // An empty date sorts first and gives a null date-time.
    QCOMPARE(uint(list[0].idNotification), undated);
    QVERIFY(list[0].creationDate.isNull());
    QCOMPARE(uint(list[1].idNotification), early);
    QCOMPARE(list[1].type, QString("update"));
    // The date was written without a time zone and comes back with the same clock digits marked as
    // UTC: 07:05 stays 07:05 and is not converted.
    QCOMPARE(list[1].creationDate, QDateTime(QDate(2024, 1, 10), QTime(7, 5), Qt::UTC));
    // Checked separately because QDateTime compares instants: on a machine set to UTC, a local
    // time would pass the comparison above.
    QCOMPARE(list[1].creationDate.timeSpec(), Qt::UTC);
    QVERIFY(list[1].url.isEmpty());
    QCOMPARE(uint(list[2].idNotification), late);
    QCOMPARE(list[2].message, QString("Webinaire : la teinte en céramique"));
    QCOMPARE(list[2].url, QUrl("https://example.test/webinaire?id=12&l=fr"));
}

void TestCatalogue::changelogUpToThisVersion()
{
    DB_REQUIRE_CLOUD(*fx);
    // The expected list below is worked out for this version, so a new version number stops the
    // test here and the entries must be adapted with it.
    QCOMPARE(Tovik_Globals::COMMERCIAL_VERSION, 1.201);
    struct Entry
    {
        const char* version;
        const char* lang;
    };
    // Versions compare as decimal numbers, so "1.19" is 1.190 and lies below "1.2". Against 1.201,
    // the entries 1.202 and 2.0 are too high, and "en" and "de" are the wrong language, which
    // leaves three.
    const QList<Entry> entries = {{"1.2", "fr"},  {"1.202", "fr"}, {"1.201", "fr"}, {"2.0", "fr"},
                                  {"1.19", "fr"}, {"1.201", "en"}, {"1.1", "de"}};
    // Keyed by language and version together, since 1.201 exists in both "fr" and "en".
    QMap<QString, uint> ids;
    for (const Entry& e : entries)
        ids.insert(QString(e.lang) + e.version,
                   fx->insertCloud("changelog", {{"content", QString("Changements %1").arg(e.version)},
                                                 {"version", e.version},
                                                 {"dateCreation", QDateTime(QDate(2023, 6, 1), QTime(12, 0))},
                                                 {"lang", e.lang}}));

    const QList<SQL_tools::CloudChangelogEntry> list = sql->getCloudChangelogList();
    QStringList versions;
    // Three fixed decimals hide the rounding of the float and make 1.2 read as "1.200".
    for (const auto& e : list)
        versions << QString::number(double(e.version), 'f', 3);
    // Never above this program's version; the highest first.
    QCOMPARE(versions, (QStringList{"1.201", "1.200", "1.190"}));
    QCOMPARE(uint(list[0].idChangelog), ids.value("fr1.201"));
    QCOMPARE(list[0].content, QString("Changements 1.201"));
    QCOMPARE(list[0].version, 1.201f);
    QCOMPARE(list[0].date, QDateTime(QDate(2023, 6, 1), QTime(12, 0), Qt::UTC));
}

// No version is set here, so the call stops at the default of -1 before it tries the cloud; the
// last check proves that no connection was logged. The test therefore runs without a server.
void TestCatalogue::updateOfferNeedsTheRunningVersion()
{
    DbFixture::LogCapture log;
    QVERIFY(sql->getSoftwareUpdateInfo().isEmpty());
    QVERIFY(log.contains("ChromalyneVersion -1.00000"));
    QVERIFY(log.contains("Updater problem, version is at default -1"));
    QVERIFY(!log.contains("-> db : Cloud"));
}

void TestCatalogue::updateOfferListsNewerVersions()
{
    DB_REQUIRE_CLOUD(*fx);
    sql->updateVersion(1.201f);
    // Only versions strictly above 1.201 may be offered: 1.2 is lower and 1.201 is equal, while
    // 1.20101 is newer by just 0.00001. They are inserted out of numeric order to show that the
    // offer follows the ids.
    for (const char* v : {"1.3", "1.2", "1.201", "1.20101", "2.0"})
        fx->insertCloud("Logiciel_version", {{"numero_version", v},
                                             {"critical", QString(v) == "2.0" ? 1 : 0},
                                             {"url_site_aide", "https://aide.example.test/"},
                                             {"nom_fichier", QString("Chromalyne-%1.pkg").arg(v)}});
    DbFixture::LogCapture log;
    // The result is held by column: each key is a column name and its list has one value per
    // offered row, so the same index in two lists belongs to the same version.
    const QMap<QString, QVariantList> offer = sql->getSoftwareUpdateInfo();
    QVERIFY(log.contains("ChromalyneVersion 1.20100"));
    QVERIFY(offer.contains("idVersion"));
    QVERIFY(offer.contains("url_site_aide"));
    QStringList files;
    for (const QVariant& v : offer.value("nom_fichier"))
        files << v.toString();
    // Ordered by idVersion, so in the order published.
    QCOMPARE(files, (QStringList{"Chromalyne-1.3.pkg", "Chromalyne-1.20101.pkg", "Chromalyne-2.0.pkg"}));
    QCOMPARE(offer.value("critical").size(), 3);
    // The last offered row is 2.0, the one inserted as critical.
    QCOMPARE(offer.value("critical").last().toInt(), 1);
    // One call opens and closes the connection once. The count has to be taken before the second
    // call below, which would add its own line.
    QCOMPARE(log.count("-> db : Cloud off"), 1);

    // Running the highest published version leaves nothing to offer.
    sql->updateVersion(2.0f);
    QVERIFY(sql->getSoftwareUpdateInfo().isEmpty());
}

void TestCatalogue::damagedDataLog()
{
    DB_REQUIRE_CLOUD(*fx);
    // Built from the login at run time and compared byte for byte after the round trip.
    const QByteArray data = ("loginSociete:" + DbFixture::cloudLogin()).toUtf8();
    sql->logErrorCloud(0, "dataCorruption", "Lambda data truncated on USB import.", data);
    QSqlQuery q(fx->cloud());
    QVERIFY(q.exec("SELECT errorNumber, type, description, data FROM log"));
    QVERIFY(q.next());
    QVERIFY(q.value(0).toInt() > 0); // the server numbers the reports
    QCOMPARE(q.value(1).toString(), QString("dataCorruption"));
    QCOMPARE(q.value(2).toString(), QString("Lambda data truncated on USB import."));
    QCOMPARE(q.value(3).toByteArray(), data);
    QVERIFY(!q.next());
}

void TestCatalogue::installLog()
{
    DB_REQUIRE_CLOUD(*fx);
    DbFixture::LogCapture log;
    // Two seconds of margin on either side allow for a stored time that carries no milliseconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    sql->logSoftwareInstall("0cabinetparc", "update");
    QVERIFY(log.contains("Logging intall - type : update"));
    QSqlQuery q(fx->cloud());
    QVERIFY(q.exec("SELECT login, installType, installDatetime, compileTime, commercialVersion,"
                   " internalVersion, aditionalInformation FROM installLog"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QString("0cabinetparc"));
    QCOMPARE(q.value(1).toString(), QString("update"));
    QVERIFY(q.value(2).toDateTime() >= before);
    QVERIFY(q.value(2).toDateTime() <= QDateTime::currentDateTime().addSecs(2));
    // The form of __DATE__ and __TIME__ joined by a space. A day below 10 is padded with a space,
    // as in "Jun  1 2023 12:00:00", hence the blank in the first class of the day.
    const QRegularExpression stamp("^[A-Z][a-z]{2} [ 123][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}$");
    QVERIFY2(stamp.match(q.value(3).toString()).hasMatch(), qPrintable(q.value(3).toString()));
    QCOMPARE(q.value(4).toDouble(), 1.201);
    QCOMPARE(q.value(5).toString(), Tovik_Globals::INTERNAL_VERSION);
    QCOMPARE(q.value(6).toString(), Tovik_Globals::OS_NAME);
}

namespace {
// Reads through the fixture's connection, so the check does not depend on the object under test.
// Ordering by id gives insertion order, so the last row is the newest.
QList<QStringList> deviceRows(DbFixture& fx)
{
    QList<QStringList> rows;
    QSqlQuery q(fx.cloud());
    q.exec("SELECT login, qySerialNumber, qyEmbeddedVersion FROM chromalyneToLogin ORDER BY id");
    while (q.next())
        rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    return rows;
}
} // namespace

// The number of rows the login already has decides the write: none inserts, exactly one updates
// that row, and two or more insert again, since no single row can be picked as the current one.
void TestCatalogue::deviceLogInsertUpdateInsert()
{
    DB_REQUIRE_CLOUD(*fx);
    const QString login = DbFixture::cloudLogin();
    // A row of another login must neither count as this login's row nor be changed.
    fx->insertCloud("chromalyneToLogin",
                    {{"login", "1otherlab"}, {"qySerialNumber", "QY-0001"}, {"qyEmbeddedVersion", "2.0.1"}});

    DbFixture::LogCapture log;
    sql->logChromalyneToLogin("QY-2207-0042", "3.4.0");
    QVERIFY(log.contains("Logging chromalyne to login " + login));
    QVERIFY(log.contains("INSERT INTO chromalyneToLogin"));
    QCOMPARE(deviceRows(*fx),
             (QList<QStringList>{{"1otherlab", "QY-0001", "2.0.1"}, {login, "QY-2207-0042", "3.4.0"}}));

    // One row: updated in place.
    sql->logChromalyneToLogin("QY-2207-0042", "3.5.1");
    QVERIFY(log.contains("UPDATE chromalyneToLogin"));
    QCOMPARE(deviceRows(*fx),
             (QList<QStringList>{{"1otherlab", "QY-0001", "2.0.1"}, {login, "QY-2207-0042", "3.5.1"}}));

    // Two rows for the login (written elsewhere): a third is added.
    fx->insertCloud("chromalyneToLogin",
                    {{"login", login}, {"qySerialNumber", "QY-1999-0007"}, {"qyEmbeddedVersion", "1.0"}});
    sql->logChromalyneToLogin("QY-2301-0100", "3.5.1");
    const QList<QStringList> rows = deviceRows(*fx);
    // The other laboratory's row, the updated one, the one inserted by hand and the new one. The
    // row at index 1 must still hold its earlier values.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.last(), (QStringList{login, "QY-2301-0100", "3.5.1"}));
    QCOMPARE(rows[1], (QStringList{login, "QY-2207-0042", "3.5.1"}));
    // The statements are logged with their placeholders.
    QVERIFY(!log.contains("INSERT INTO chromalyneToLogin (login, qySerialNumber, qyEmbeddedVersion) VALUES ('"));
}

// A Qt database connection may be used only in the thread that created it, so the job cannot
// borrow the session opened here. The test shows that both can be open together and that the job
// leaves no connection behind.
void TestCatalogue::deviceLogOnAPoolThreadBesideTheSharedConnection()
{
    DB_REQUIRE_CLOUD(*fx);
    // The device link starts it on the pool and does not wait: no scope of ours around it,
    // and the interface thread may hold the shared connection meanwhile.
    SQL_tools::CloudSession shared(sql.get());
    QVERIFY(shared.isOpen());
    QFuture<void> job =
        QtConcurrent::run(sql.get(), &SQL_tools::logChromalyneToLogin, QString("QY-2207-0042"), QString("3.4.0"));
    // The job works on the raw pointer from sql, so it must end before cleanup() destroys that
    // object.
    job.waitForFinished();
    QVERIFY(shared.db().isOpen());
    QSqlQuery q(shared.db());
    QVERIFY(q.exec("SELECT qySerialNumber FROM chromalyneToLogin"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QString("QY-2207-0042"));
    // Drops the query's hold on the connection before the session closes, because Qt complains
    // when a connection is removed while a query still refers to it.
    q = QSqlQuery();
    shared.close();
    // Any other name would be a connection the pool job registered and did not remove.
    for (const QString& name : QSqlDatabase::connectionNames())
        QVERIFY2(name == "local" || name == "cloud" || name.startsWith("fixture_"), qPrintable(name));
}

// An empty serial number or an empty firmware version makes the call return without logging or
// connecting, so only the row count needs the cloud.
void TestCatalogue::deviceLogNeedsSerialAndFirmware()
{
    DbFixture::LogCapture log;
    sql->logChromalyneToLogin("", "3.4.0");
    sql->logChromalyneToLogin("QY-2207-0042", "");
    QVERIFY(log.lines().isEmpty());
    if (fx->cloudOk())
        QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM chromalyneToLogin").toInt(), 0);
}

void TestCatalogue::withoutCloudNothingIsRead()
{
    // With a row present, the empty results below come from the refused connection and not from an
    // empty table.
    if (fx->cloudOk())
        fx->insertCloud("shadeGuides", {{"version", 1}, {"nom", "VITA"}, {"data", QByteArray("x")}});
    sql->changePwd("not-the-password");
    // Needed for the count below: at the default version the update query would return before
    // trying to connect, giving seven failures instead of eight.
    sql->updateVersion(1.201f);
    DbFixture::LogCapture log;
    QVERIFY(sql->getShadeGuideList().isEmpty());
    QVERIFY(sql->getShadeGuideData(1).isEmpty());
    QVERIFY(sql->getCloudNotificationList().isEmpty());
    QVERIFY(sql->getCloudChangelogList().isEmpty());
    QVERIFY(sql->getSoftwareUpdateInfo().isEmpty());
    sql->logErrorCloud(0, "dataCorruption", "x", QByteArray());
    sql->logSoftwareInstall("0cabinetparc", "install");
    sql->logChromalyneToLogin("QY-1", "1.0");
    // One failed attempt for each of the five reads and three log writes above.
    QCOMPARE(log.count("-> db : Cloud failed to open"), 8);
    QVERIFY(!log.contains("-> db : Cloud on"));
    // The fixture's connection keeps the right password, so it can still confirm that nothing was
    // written.
    if (fx->cloudOk()) {
        QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM log").toInt(), 0);
        QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM installLog").toInt(), 0);
        QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM chromalyneToLogin").toInt(), 0);
    }
}

int main(int argc, char** argv)
{
    // The catalogue language follows the system locale, which the toolkit reads during static
    // initialisation: run again under a French locale.
    if (qgetenv("LC_ALL") != "fr_FR.UTF-8") {
        qputenv("LC_ALL", "fr_FR.UTF-8");
        // On success this replaces the process and does not return, so the two lines after it run
        // only on failure. The arguments are passed on, which keeps test selection and output
        // options working.
        execv("/proc/self/exe", argv);
        std::perror("execv");
        return 1;
    }
    QCoreApplication app(argc, argv);
    TestCatalogue test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_catalogue.moc"
