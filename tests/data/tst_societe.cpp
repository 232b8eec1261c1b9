/*
 * Checks how a company record travels between the local database row, the societe object and the
 * cloud row. Most tests seed a local row, load it with connect(), act through the object, and then
 * read the tables back through the fixture, so the result is judged by what was stored and not
 * only by what the object reports. The SQL_tools object is shared with the company under test: a
 * successful connect() replaces its cloud login and password with those of the row. init()
 * therefore empties the tables and builds a fresh SQL_tools before each test, and cleanup() checks
 * that the shared cloud connection was closed again.
 */
#include <companysecret.h>
#include <datasettings.h>
#include <dbfixture.h>
#include <noticerecorder.h>
#include <societe.h>
#include <societefixture.h>
#include <sql_tools.h>

#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

using namespace SocieteFixture;

// The company records (local and cloud) and the company object, against the program's own
// database server and the cloud test server.
class TestSociete : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void textToMicroDegrees_data();
    void textToMicroDegrees();
    void typeFollowsLogin_data();
    void typeFollowsLogin();
    void passwordProtectedAtRest();
    void damagedPasswordRefusesLoad();
    void connectLoadsRowAndHandsCredentials();
    void connectRefusesTwoCompanies();
    void connectRefusesUnreadableRow();
    void registeringTwiceGivesOneCloudRow();
    void registrationFailureTellsUser();
    void registrationWithoutLocalRowRegistersNothing();
    void synchronisationKeepsMicroDegrees();
    void synchronisationWithoutDatesStillRuns();
    void oldSocieteLookUp();
    void addressUpdate();
    void addressUpdateLeavesOtherCompaniesAlone();
    void userCounts();
    void companyUpdatesNeedNoId();
    void cleanupTestCase();

private:
    // Seeds one local company; entries in over replace the seed's default columns. A failed check
    // in here returns from this helper only, so the calling test is marked failed but still runs
    // on.
    void makeCompany(const QString& login, const QString& password, const QVariantMap& over = {});
    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
};

void TestSociete::initTestCase()
{
    // One fixture serves the whole run. If this check fails, Qt Test skips the test functions, so
    // they can use fx without testing it.
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
}

void TestSociete::init()
{
    // connect() accepts exactly one local company, so a row left by an earlier test would make the
    // next load fail. The cloud tables are emptied only when the fixture could reach that server.
    fx->clearLocal({"societe", "utilisateur"});
    if (fx->cloudOk())
        fx->clearCloud({"societe", "utilisateur"});
    // These credentials serve the tests that use the cloud without loading a company first. A test
    // that calls connect() gets the login and password of its seeded row instead.
    sql = std::make_unique<SQL_tools>();
    sql->changeId(DbFixture::cloudLogin());
    sql->changePwd(DbFixture::cloudPassword());
}

void TestSociete::cleanup()
{
    // Asked before the reset, while the object that holds the connection still exists.
    if (sql)
        QVERIFY2(!sql->isCloudOpen(), "the shared cloud connection was left open");
    sql.reset();
}

void TestSociete::cleanupTestCase()
{
    fx.reset();
}

void TestSociete::makeCompany(const QString& login, const QString& password, const QVariantMap& over)
{
    QVERIFY2(seedLocalCompany(*fx, login, password, over) > 0, qPrintable(fx->lastError()));
}

// A micro-degree is a millionth of a degree, and the text is cut towards zero, not rounded.
// "0.0000009" is 0.9 micro-degree and gives 0; "-2.3522229" is -2352222.9 and gives -2352222,
// where rounding down would give -2352223. Text that is no number gives 0, the same result as a
// true zero coordinate, so the caller cannot tell them apart.
void TestSociete::textToMicroDegrees_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("micro");
    QTest::newRow("six decimals kept") << "48.856613" << 48856613;
    QTest::newRow("negative") << "-1.5" << -1500000;
    QTest::newRow("below a micro-degree") << "0.0000009" << 0;
    QTest::newRow("below, negative") << "-0.0000009" << 0;
    QTest::newRow("seventh decimal truncated") << "2.3522229" << 2352222;
    QTest::newRow("seventh decimal truncated, negative") << "-2.3522229" << -2352222;
    QTest::newRow("near the antimeridian") << "-179.999999" << -179999999;
    QTest::newRow("not a number") << "nord" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestSociete::textToMicroDegrees()
{
    QFETCH(QString, text);
    QFETCH(int, micro);
    QCOMPARE(SQL_tools::textToMicroDegrees(text), micro);
}

// The expected type is "1" for the login that starts with 1 and "0" for the others, the empty one
// included. "01234" has its 1 in second place and must still give "0". In each row the passed type
// is the opposite of the expected one, so code that merely stored the argument would fail.
void TestSociete::typeFollowsLogin_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("passedType");
    QTest::addColumn<QString>("type");
    QTest::newRow("laboratory") << "1234lab"
                                << "0"
                                << "1";
    QTest::newRow("zero then one") << "01234"
                                   << "1"
                                   << "0";
    QTest::newRow("practice") << "5678"
                              << "1"
                              << "0";
    QTest::newRow("empty login") << ""
                                 << "1"
                                 << "0";
}

void TestSociete::typeFollowsLogin()
{
    QFETCH(QString, login);
    QFETCH(QString, passedType);
    QFETCH(QString, type);
    societe company(sql.get());
    QVERIFY(company.addSociete("Nom", "", "", "", "secret", login, passedType, ""));
    QCOMPARE(fx->scalarLocal("SELECT type FROM societe").toString(), type);

    // The account update derives it again from the new login.
    fx->execLocal("UPDATE societe SET type = 'x'");
    // The order is login, then password. The type column was just overwritten with 'x', so the
    // value left by addSociete cannot satisfy the next comparison.
    QString account[2] = {login, "other-secret"};
    QVERIFY(company.updateAdminData(account));
    QCOMPARE(fx->scalarLocal("SELECT type FROM societe").toString(), type);
    QCOMPARE(fx->scalarLocal("SELECT login FROM societe").toString(), login);
}

void TestSociete::passwordProtectedAtRest()
{
    // The time in milliseconds makes the password distinctive, so finding it in the stored value
    // or in a log line can hardly be a coincidence.
    const QString password = "Pw-" + QString::number(QDateTime::currentMSecsSinceEpoch());
    // Capturing starts before the first write, so the loop at the end of the test covers the
    // insert, the update and both loads.
    DbFixture::LogCapture log;
    societe company(sql.get());
    QSignalSpy stops(&company, &societe::loadingStop);
    QVERIFY(company.addSociete("Cabinet", "", "", "", password, "0abc", "0", ""));
    QCOMPARE(stops.count(), 1);

    const QString stored = fx->scalarLocal("SELECT mot_de_passe FROM societe").toString();
    QVERIFY(!stored.isEmpty());
    QVERIFY(!stored.contains(password));
    // The prefix marks the protected form, so a value stored as plain text fails here even if the
    // search above missed it.
    QVERIFY(stored.startsWith("gcm1:"));
    // Two writes of the same password differ (fresh nonce).
    QString again;
    QVERIFY(CompanySecret::protect(password, &again));
    QVERIFY(again != stored);

    const QFileInfo key(CompanySecret::keyFile());
    QVERIFY(key.exists());
    QCOMPARE(QFileInfo(DataSettings::localPasswordFile()).absolutePath(), key.absolutePath());
    // The mode is read straight from the system. The mask 0777 drops the file type bits and leaves
    // the permissions: 0600 lets the owner read and write and gives group and others nothing.
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(key.filePath()).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);

    // The full way back: connect() reads the protected column, recovers the clear password into
    // the object and hands it to SQL_tools, ready for the next cloud session.
    QVERIFY(company.connect());
    QCOMPARE(company.mot_de_passe, password);
    QCOMPARE(sql->getPwd(), password);

    // The account update protects its password too, and the next load reads it whole.
    const QString changed = QStringLiteral("nouveau mot de passe é ;'\"");
    // The login stays the same, so only the password differs from the first round. Its accent,
    // quotes, semicolon and spaces would show any loss in encoding or quoting.
    QString account[2] = {"0abc", changed};
    QVERIFY(company.updateAdminData(account));
    QVERIFY(!fx->scalarLocal("SELECT mot_de_passe FROM societe").toString().contains(changed));
    QVERIFY(company.connect());
    QCOMPARE(company.mot_de_passe, changed);

    for (const QString& line : log.lines()) {
        QVERIFY2(!line.contains(password), qPrintable(line));
        QVERIFY2(!line.contains(changed), qPrintable(line));
    }
}

void TestSociete::damagedPasswordRefusesLoad()
{
    makeCompany("0abc", "secret");
    QString stored = fx->scalarLocal("SELECT mot_de_passe FROM societe").toString();
    // One altered character of the cipher text: the tag no longer matches.
    const int i = stored.size() - 6;
    // Choosing 'B' when the character is already 'A' guarantees a real change; always writing 'A'
    // would sometimes leave the text intact and the load would rightly succeed.
    stored[i] = stored[i] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    QVERIFY(fx->execLocal("UPDATE societe SET mot_de_passe = ?", {stored}));

    // Values found nowhere else in the test, so that the last two checks prove a failed load left
    // the credentials of SQL_tools alone.
    sql->changeId("kept-login");
    sql->changePwd("kept-password");
    societe company(sql.get());
    QSignalSpy stops(&company, &societe::loadingStop);
    QVERIFY(!company.connect());
    // loadingStop is sent on failure as well, so whoever follows the loading signals is not left
    // waiting.
    QCOMPARE(stops.count(), 1);
    // A refused load fills no field: login stays empty and the id stays 0, although both could be
    // read from the row.
    QCOMPARE(company.login, QString());
    QCOMPARE(company.idSociete, 0u);
    QCOMPARE(sql->getId(), QString("kept-login"));
    QCOMPARE(sql->getPwd(), QString("kept-password"));
}

void TestSociete::connectLoadsRowAndHandsCredentials()
{
    // Coordinates are stored as whole micro-degrees and loaded as degrees: -33868820 becomes
    // -33.868820. Both signs and a longitude above 100 are covered.
    makeCompany("1lab", "s3cret", {{"idCloud", 77}, {"nb_util", 4}, {"lat", -33868820}, {"lon", 151209296}});
    const uint id = fx->scalarLocal("SELECT idSociete FROM societe").toUInt();
    societe company(sql.get());
    // -1 is the version of an object that has not loaded a row yet.
    QCOMPARE(company.version, -1.0f);
    QSignalSpy starts(&company, &societe::loadingStart);
    QSignalSpy incs(&company, &societe::loadingInc);
    QSignalSpy stops(&company, &societe::loadingStop);
    QVERIFY(company.connect());
    QCOMPARE(starts.count(), 1);
    QCOMPARE(stops.count(), 1);
    // Each progress signal must carry a step of 1. The number of steps is left open, so reading
    // one more column does not break the test.
    for (const auto& args : incs)
        QCOMPARE(args.at(0).toInt(), 1);

    QCOMPARE(company.idSociete, id);
    QCOMPARE(company.nom, QString("Cabinet Lumière"));
    QCOMPARE(company.complement_nom, QString("SELARL"));
    QCOMPARE(company.description, QString("Cabinet dentaire"));
    QCOMPARE(company.telephone, QString("0102030405"));
    QCOMPARE(company.date, QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
    QCOMPARE(company.nb_util, 4u);
    QCOMPARE(company.idCloud, 77u);
    QCOMPARE(company.mot_de_passe, QString("s3cret"));
    QCOMPARE(company.derniere_modification, QDateTime(QDate(2022, 8, 9), QTime(10, 11, 12)));
    QCOMPARE(company.login, QString("1lab"));
    QCOMPARE(company.type, QString("1"));
    QCOMPARE(company.marketURL, QString("https://cabinet.example.test"));
    QCOMPARE(company.rawAdresseData, QString("3 Rue des Lilas, 75011 Paris, France"));
    QCOMPARE(company.pays, QString("France"));
    QCOMPARE(company.ville, QString("Paris"));
    QCOMPARE(company.code_postal, QString("75011"));
    QCOMPARE(company.adresse, QString("3 rue des Lilas"));
    QCOMPARE(company.lat, -33.868820);
    QCOMPARE(company.lon, 151.209296);
    QCOMPARE(company.idPlace, QString("place-42"));
    QCOMPARE(company.version, 1.201f);
    QCOMPARE(company.getMail(), QString("contact@cabinet.example.test"));
    // From here on a cloud session opened through this SQL_tools logs in as the loaded company, no
    // longer with the login set in init().
    QCOMPARE(sql->getId(), QString("1lab"));
    QCOMPARE(sql->getPwd(), QString("s3cret"));
}

void TestSociete::connectRefusesTwoCompanies()
{
    makeCompany("0one", "a");
    makeCompany("0two", "b");
    DbFixture::LogCapture log;
    societe company(sql.get());
    QSignalSpy starts(&company, &societe::loadingStart);
    QVERIFY(!company.connect());
    // The message is matched character for character, so changing it in the program means changing
    // it here too.
    QVERIFY(log.contains("Societe : connection impossible numbe rof societe in local DB is wrong"));
    // The rows are counted before loading begins, so this refusal sends no loadingStart, unlike
    // the refusal of a damaged password, which does send its loadingStop.
    QCOMPARE(starts.count(), 0);
    QCOMPARE(company.login, QString());
    QCOMPARE(sql->getId(), DbFixture::cloudLogin());
}

void TestSociete::connectRefusesUnreadableRow()
{
    makeCompany("0abc", "secret");
    // The count still sees one company, but the read itself fails.
    QVERIFY(fx->execLocal("ALTER TABLE societe CHANGE data_varChar2 data_varChar2_off VARCHAR(255)"));
    societe company(sql.get());
    // The result is kept and checked only after the column has its name back. A failing QVERIFY
    // returns at once, and checking here would leave the renamed column to the tests that follow.
    const bool loaded = company.connect();
    QVERIFY(fx->execLocal("ALTER TABLE societe CHANGE data_varChar2_off data_varChar2 VARCHAR(255)"));
    QVERIFY(!loaded);
    QCOMPARE(company.login, QString());
    QCOMPARE(sql->getId(), DbFixture::cloudLogin());
    QCOMPARE(sql->getPwd(), DbFixture::cloudPassword());
}

void TestSociete::registeringTwiceGivesOneCloudRow()
{
    DB_REQUIRE_CLOUD(*fx);
    // The same login serves as the company's login and as the cloud account, because connect()
    // hands it to SQL_tools for opening the cloud.
    makeCompany(DbFixture::cloudLogin(), DbFixture::cloudPassword());
    societe company(sql.get());
    QVERIFY(company.connect());
    // Records the notices meant for the user, so that the last check can prove both registrations
    // stayed silent.
    NoticeRecorder notices;
    const uint first = company.registerOnCloud();
    QVERIFY(first > 0);
    // The new id has to arrive in three places: the return value, the object and the local row.
    // Later cloud updates depend on it, since an idCloud of 0 means not registered.
    QCOMPARE(company.idCloud, first);
    QCOMPARE(fx->scalarLocal("SELECT idCloud FROM societe").toUInt(), first);

    const QString where = "FROM societe WHERE login = ?";
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) " + where, {DbFixture::cloudLogin()}).toInt(), 1);
    QCOMPARE(fx->scalarCloud("SELECT idSocieteCloud " + where, {DbFixture::cloudLogin()}).toUInt(), first);
    // The coordinates reach the cloud as whole micro-degrees, equal to the last digit.
    QCOMPARE(fx->scalarCloud("SELECT lat " + where, {DbFixture::cloudLogin()}).toInt(), 48856613);
    QCOMPARE(fx->scalarCloud("SELECT lon " + where, {DbFixture::cloudLogin()}).toInt(), 2352222);
    QCOMPARE(fx->scalarCloud("SELECT type " + where, {DbFixture::cloudLogin()}).toString(), QString("0"));
    QCOMPARE(fx->scalarCloud("SELECT nom " + where, {DbFixture::cloudLogin()}).toString(), QString("Cabinet Lumière"));
    QCOMPARE(fx->scalarCloud("SELECT date_inscription " + where, {DbFixture::cloudLogin()}).toDateTime(),
             QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
    QCOMPARE(fx->scalarCloud("SELECT nb_util " + where, {DbFixture::cloudLogin()}).toInt(), 0);

    // Again, as after a reinstallation: the existing row is taken over, nothing inserted.
    fx->execLocal("UPDATE societe SET idCloud = 0");
    // The object keeps its own copy of the id, so it is cleared along with the row. With both at
    // 0, the id returned next can only come from the cloud.
    company.idCloud = 0;
    DbFixture::LogCapture log;
    QCOMPARE(company.registerOnCloud(), first);
    QCOMPARE(company.idCloud, first);
    QCOMPARE(fx->scalarLocal("SELECT idCloud FROM societe").toUInt(), first);
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) " + where, {DbFixture::cloudLogin()}).toInt(), 1);
    // Counted without the login filter too, which would reveal a second row inserted under another
    // login.
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM societe").toInt(), 1);
    // A single closing line means that the second registration did its whole work in one cloud
    // session.
    QCOMPARE(log.count("-> db : Cloud off"), 1);
    QCOMPARE(notices.count(), 0);
}

void TestSociete::registrationFailureTellsUser()
{
    DB_REQUIRE_CLOUD(*fx);
    // The password is right for the local record but wrong for the cloud account. connect() needs
    // only the local row and succeeds; the failure comes when registration opens the cloud.
    makeCompany(DbFixture::cloudLogin(), "not-the-cloud-password", {{"idCloud", 0}});
    societe company(sql.get());
    QVERIFY(company.connect());
    NoticeRecorder notices;
    // 0 is the failure result, and the object's idCloud stays 0 as well, so the company still
    // counts as unregistered and can try again.
    QCOMPARE(company.registerOnCloud(), 0u);
    QCOMPARE(company.idCloud, 0u);
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.last().title, QString("Attention"));
    QCOMPARE(notices.last().text, QString("L'inscription de votre société sur le cloud a échoué.\n"
                                          "Veuillez réessayer plus tard."));
    // The fixture reads with its own access, so the wrong password given to SQL_tools does not
    // prevent this check.
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM societe").toInt(), 0);
}

void TestSociete::registrationWithoutLocalRowRegistersNothing()
{
    DB_REQUIRE_CLOUD(*fx);
    // init() emptied the local table, so no row has this id. The call goes straight to SQL_tools,
    // without a company object, and must return 0 and insert nothing.
    QCOMPARE(sql->sendSocieteToCloud(12345), 0u);
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM societe").toInt(), 0);
}

// A float has 24 significant bits, so between 32 and 64 its neighbouring values lie about
// 0.0000038 apart, and between 128 and 256 about 0.000015. A coordinate passing through one would
// come back some micro-degrees off, which the exact comparisons on both databases would catch.
void TestSociete::synchronisationKeepsMicroDegrees()
{
    DB_REQUIRE_CLOUD(*fx);
    // Above 32 degrees a float cannot hold micro-degrees: these must survive all the same.
    makeCompany(DbFixture::cloudLogin(), DbFixture::cloudPassword(),
                {{"lat", 48856613}, {"lon", -179999999}, {"nb_util", 3}});
    // The two rows start with different user counts, 3 locally and 9 on the cloud. Reading 3 from
    // the cloud at the end shows that synchronisation copies the local value over the cloud's.
    const uint cloudId = seedCloudCompany(*fx, DbFixture::cloudLogin(), {{"nb_util", 9}});
    QVERIFY(cloudId > 0);
    fx->execLocal("UPDATE societe SET idCloud = ?", {cloudId});
    societe company(sql.get());
    QVERIFY(company.connect());
    // The values are found by position: 11 is the latitude, 12 the longitude, 15 the version.
    // Inserting or reordering an entry shifts the ones after it, so the size is checked as well.
    const QStringList texts = company.synchronisationTexts();
    QCOMPARE(texts.size(), 17);
    QCOMPARE(texts.at(11), QString("48.856613"));
    QCOMPARE(texts.at(12), QString("-179.999999"));
    QCOMPARE(texts.at(15), QString("1.201"));

    const QString where = " FROM societe WHERE login = ?";
    const QVariantList login{DbFixture::cloudLogin()};
    // Each round writes to the cloud and then reloads the object from the local row. Repeating it
    // shows a conversion error that would creep in or grow from one pass to the next.
    for (int round = 0; round < 3; ++round) {
        QVERIFY(company.synchroniseCloud());
        QVERIFY(company.connect());
        QCOMPARE(fx->scalarCloud("SELECT lat" + where, login).toInt(), 48856613);
        QCOMPARE(fx->scalarCloud("SELECT lon" + where, login).toInt(), -179999999);
    }
    QCOMPARE(fx->scalarLocal("SELECT lat FROM societe").toInt(), 48856613);
    // The mail set by the settings dialog goes with the next synchronisation.
    company.setMail("nouveau@cabinet.example.test");
    QVERIFY(company.synchroniseCloud());
    QCOMPARE(fx->scalarCloud("SELECT nb_util" + where, login).toInt(), 3);
    QCOMPARE(fx->scalarCloud("SELECT mail" + where, login).toString(), QString("nouveau@cabinet.example.test"));
    QCOMPARE(fx->scalarCloud("SELECT marketUrl" + where, login).toString(), QString("https://cabinet.example.test"));
    QCOMPARE(fx->scalarCloud("SELECT version" + where, login).toDouble(), 1.201);
    QCOMPARE(fx->scalarCloud("SELECT date_inscription" + where, login).toDateTime(),
             QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
    QCOMPARE(fx->scalarCloud("SELECT derniere_modification" + where, login).toDateTime(),
             QDateTime(QDate(2022, 8, 9), QTime(10, 11, 12)));
    const QDateTime seen = fx->scalarCloud("SELECT derniere_connection" + where, login).toDateTime();
    // Written as the computer's UTC time, read back with the same fields.
    const QDateTime nowUtc = QDateTime::currentDateTimeUtc();
    // Both times are rebuilt from bare date and time fields, so they are read in the same zone and
    // its offset cancels out. Compared with the true UTC value, a computer two hours ahead would
    // show a difference of 7200 seconds, far above the 120 allowed.
    QVERIFY(qAbs(seen.secsTo(QDateTime(nowUtc.date(), nowUtc.time()))) < 120);
}

void TestSociete::synchronisationWithoutDatesStillRuns()
{
    DB_REQUIRE_CLOUD(*fx);
    // A null QVariant of type DateTime stores SQL NULL in the date column, which the object loads
    // as an invalid date.
    makeCompany(DbFixture::cloudLogin(), DbFixture::cloudPassword(), {{"date", QVariant(QVariant::DateTime)}});
    QVERIFY(seedCloudCompany(*fx, DbFixture::cloudLogin()) > 0);
    societe company(sql.get());
    QVERIFY(company.connect());
    QVERIFY(!company.date.isValid());
    QVERIFY(company.synchroniseCloud());
    // The missing date travels as NULL; it neither stops the synchronisation nor turns into some
    // default date.
    QVERIFY(fx->scalarCloud("SELECT date_inscription FROM societe").isNull());

    // A cloud that refuses the password: false, and only the log says so.
    sql->changePwd("wrong");
    // Only SQL_tools was given the wrong password. The company still holds the right one, so the
    // failure shows that the cloud session uses the credentials of SQL_tools.
    DbFixture::LogCapture log;
    QVERIFY(!company.synchroniseCloud());
    QVERIFY(log.contains("Problem of synchronisation of local societe on the cloud"));
}

void TestSociete::oldSocieteLookUp()
{
    DB_REQUIRE_CLOUD(*fx);
    // The answer is a pair of texts, cloud id then version. Two zeros mean that no row was found
    // for the login.
    QCOMPARE(sql->isOldSocieteOnCloud(), QStringList({"0", "0"}));
    const uint id = seedCloudCompany(*fx, DbFixture::cloudLogin());
    QCOMPARE(sql->isOldSocieteOnCloud(), QStringList({QString::number(id), "1.201"}));
    // Another login's row is not ours.
    QVERIFY(seedCloudCompany(*fx, DbFixture::labLogin()) > 0);
    QCOMPARE(sql->isOldSocieteOnCloud(), QStringList({QString::number(id), "1.201"}));
    sql->changePwd("wrong");
    // A cloud that cannot be opened gives the same pair of zeros as a missing row, so the caller
    // cannot tell the two cases apart from the result.
    QCOMPARE(sql->isOldSocieteOnCloud(), QStringList({"0", "0"}));
}

void TestSociete::addressUpdate()
{
    DB_REQUIRE_CLOUD(*fx);
    makeCompany(DbFixture::cloudLogin(), DbFixture::cloudPassword());
    societe company(sql.get());
    QVERIFY(company.connect());
    // The order is fixed: full address, country, town, postcode, street, latitude, longitude,
    // place id. The longitude has seven decimals on purpose: "-4.8357229" must be stored as
    // -4835722, its last digit cut off.
    const QStringList address{"1 Quai Nord, 69001 Lyon, France",
                              "France",
                              "Lyon",
                              "69001",
                              "1 quai Nord",
                              "45.767513",
                              "-4.8357229",
                              "place-lyon"};

    // Unregistered: the local row only.
    QVERIFY(company.updateSocieteAdresseData(address));
    QCOMPARE(fx->scalarLocal("SELECT ville FROM societe").toString(), QString("Lyon"));
    QCOMPARE(fx->scalarLocal("SELECT lat FROM societe").toInt(), 45767513);
    QCOMPARE(fx->scalarLocal("SELECT lon FROM societe").toInt(), -4835722);
    // updateSocieteAdresseData writes the database only. The row now says Lyon while the object
    // keeps the Paris address it loaded.
    QCOMPARE(company.ville, QString("Paris"));
    QCOMPARE(company.lat, 48.856613);

    // Registered: the cloud row follows.
    const uint id = seedCloudCompany(*fx, DbFixture::cloudLogin());
    // A non-zero idCloud is what makes the same call write to the cloud too, so setting the field
    // is enough to switch the behaviour.
    company.idCloud = id;
    QStringList moved = address;
    // Position 2 is the town and 5 the latitude. "45.766" has only three decimals and must still
    // be scaled in full, to 45766000.
    moved[2] = "Villeurbanne";
    moved[5] = "45.766";
    QVERIFY(company.updateSocieteAdresseData(moved));
    QCOMPARE(fx->scalarCloud("SELECT ville FROM societe WHERE idSocieteCloud = ?", {id}).toString(),
             QString("Villeurbanne"));
    QCOMPARE(fx->scalarCloud("SELECT lat FROM societe WHERE idSocieteCloud = ?", {id}).toInt(), 45766000);
    QCOMPARE(fx->scalarCloud("SELECT idPlace FROM societe WHERE idSocieteCloud = ?", {id}).toString(),
             QString("place-lyon"));

    // Through setGeolocData the fields follow at once.
    DbFixture::LogCapture log;
    // Takes the same eight values in the same order, but sets the object's fields as well as the
    // rows.
    QVERIFY(company.setGeolocData("raw", "Belgique", "Liège", "4000", "rue X", "50.632557", "5.579666", "place-liege"));
    QVERIFY(log.contains("Societe -> Ajout/modif de données de géolocalisation."));
    QCOMPARE(company.ville, QString("Liège"));
    QCOMPARE(company.lat, 50.632557);
    QCOMPARE(fx->scalarCloud("SELECT lon FROM societe WHERE idSocieteCloud = ?", {id}).toInt(), 5579666);
}

void TestSociete::addressUpdateLeavesOtherCompaniesAlone()
{
    DB_REQUIRE_CLOUD(*fx);
    makeCompany(DbFixture::cloudLogin(), DbFixture::cloudPassword());
    const uint other = seedCloudCompany(*fx, DbFixture::labLogin());
    // The session logs in with one login while the id belongs to the row of another. The call
    // still returns true and changes the local row, but the cloud row keeps its seeded town: an id
    // alone does not give access to it.
    QVERIFY(sql->updateSocieteAdresseData({"raw", "Suisse", "Genève", "1201", "rue Y", "46.2", "6.14", "p"}, other));
    QCOMPARE(fx->scalarLocal("SELECT ville FROM societe").toString(), QString("Genève"));
    QCOMPARE(fx->scalarCloud("SELECT ville FROM societe WHERE idSocieteCloud = ?", {other}).toString(),
             QString("Marseille"));
}

// The local and cloud counters start apart, at 2 and 5, and each moves by its own step, never
// copied from the other. Local goes 2, 3, 4, 3 and cloud goes 5, 5, 6, 5, so an overwrite in
// either direction would show.
void TestSociete::userCounts()
{
    DB_REQUIRE_CLOUD(*fx);
    makeCompany(DbFixture::cloudLogin(), DbFixture::cloudPassword(), {{"nb_util", 2}});
    const uint id = seedCloudCompany(*fx, DbFixture::cloudLogin(), {{"nb_util", 5}});
    societe company(sql.get());
    QVERIFY(company.connect());
    const auto cloudCount = [&]() {
        return fx->scalarCloud("SELECT nb_util FROM societe WHERE idSocieteCloud = ?", {id}).toInt();
    };

    // Not registered: only the local count moves, and the result says the cloud did not.
    QVERIFY(!company.incrementUsers());
    QCOMPARE(company.nb_util, 3u);
    QCOMPARE(fx->scalarLocal("SELECT nb_util FROM societe").toInt(), 3);
    QCOMPARE(cloudCount(), 5);

    company.idCloud = id;
    QVERIFY(company.incrementUsers());
    QCOMPARE(company.nb_util, 4u);
    QCOMPARE(cloudCount(), 6);

    // The spies are created only now, so the earlier increments are not in their counts.
    QSignalSpy starts(&company, &societe::loadingStart);
    QSignalSpy stops(&company, &societe::loadingStop);
    QVERIFY(company.decrementUsers());
    QCOMPARE(starts.count(), 1);
    QCOMPARE(stops.count(), 1);
    QCOMPARE(company.nb_util, 3u);
    QCOMPARE(fx->scalarLocal("SELECT nb_util FROM societe").toInt(), 3);
    QCOMPARE(cloudCount(), 5);

    // The number of users is counted from the user table, not from the company's counter.
    QCOMPARE(company.getNbUser(), 0u);
    QVERIFY(fx->execLocal("INSERT INTO utilisateur (nom, prenom) VALUES ('A', 'a'), ('B', 'b')"));
    QCOMPARE(company.getNbUser(), 2u);
    QVERIFY(fx->execLocal("DELETE FROM utilisateur"));
}

// No connect() comes first, so the object has loaded no id. The updates still reach the row, which
// relies on the local table holding a single company.
void TestSociete::companyUpdatesNeedNoId()
{
    makeCompany("0abc", "secret");
    societe company(sql.get());
    // The values go by position, name first and mail last; the mail is stored in the column
    // data_varChar1.
    QString values[7] = {"Nouveau nom", "SAS", "Desc", "0600000000", "0", "https://n.example.test", "n@example.test"};
    QVERIFY(company.updateSociete(values));
    QCOMPARE(fx->scalarLocal("SELECT nom FROM societe").toString(), QString("Nouveau nom"));
    QCOMPARE(fx->scalarLocal("SELECT data_varChar1 FROM societe").toString(), QString("n@example.test"));
    QCOMPARE(company.nom, QString()); // the fields are the caller's to assign

    // Unlike updateSociete, this sets the field and the row together.
    company.setVersion(1.5f);
    QCOMPARE(company.version, 1.5f);
    QCOMPARE(fx->scalarLocal("SELECT version FROM societe").toDouble(), 1.5);
    QCOMPARE(sql->nbSociete(), 1u);
}

// The moc include below is needed because the Q_OBJECT class is declared in a .cpp file; without
// it the class has no meta-object code and the program does not link.
QTEST_MAIN(TestSociete)
#include "tst_societe.moc"
