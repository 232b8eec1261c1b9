/*
 * Runs the cloud and local synchronisation twice over, as the sending practice and as the
 * receiving laboratory, against real test databases and an object store. A test seeds rows through
 * DbFixture and pictures through StoreTestEnv, then calls the plan alone, the whole
 * synchronisation, or one SQL_tools operation, and reads both databases and the store back. The
 * two companies are inserted once and keep their ids for the whole run, while the case rows and
 * the two SQL_tools objects are renewed for each test. Expected results are mostly compact
 * strings, so one comparison covers several lists or columns at once.
 */
#include <dbfixture.h>
#include <fichefixture.h>
#include <sql_tools.h>
#include <storetestenv.h>
#include <synchrorun.h>
#include <tovik_globals.h>

#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <memory>

// The synchronisation of case records against the cloud test server, the program's local
// server and the test object store: the plan over seeded rows of both `fiche` tables, then
// every way of applying it. The process runs in a time zone with daylight saving time.
namespace {

// The four user ids differ between the cloud and local sides, so a test that mixes up the two id
// spaces shows a wrong number and not a lucky match.
const uint kPracticeUser = 501; // cloud id of the practice's user
const uint kLabUser = 701;      // cloud id of the laboratory user
const uint kLabUser2 = 702;     // another user of the same laboratory
const uint kLocalUser = 1;      // local id of the user on either side
// The object name suffixes of the six pictures an order is sent with; a full object name is the
// cloud id followed by the suffix.
const QStringList kSent = {"_pd", "_cd", "_ct1", "_ct2", "_ct3", "_ct4"};
// Adds the three suffixes that are not part of a sent order, nine in total. It is built from
// kSent, so it has to stay below it: constants in one source file are initialised in order of
// declaration.
const QStringList kAll = kSent + QStringList{"_pp", "_cp", "_ct5"};
// A cloud id that no row has: a local order whose cloud row is gone.
const uint kGoneId = 4000000000u;

// "plan:0,2 returned:1 notOnLocal:0 behind:0 newer:0" for the record `id`; a list entry for
// any other id is written "?".
QString summary(const SynchroRun::Outcome& o, uint id)
{
    // Each plan entry holds the cloud id at index 0 and the state at index 1. Entries keep the
    // order of the plan, so two entries for one order would show as "plan:2,2".
    QStringList states;
    for (const QList<uint>& e : o.plan)
        states << (e.value(0) == id ? QString::number(e.value(1)) : QStringLiteral("?"));
    // A matching id counts 1 and a foreign one 1000, so a wrong id can't pass for the right one:
    // one match and one stranger give 1001, while a plain size would give 2.
    const auto count = [id](const QList<uint>& l) {
        int n = 0;
        for (uint v : l)
            n += v == id ? 1 : 1000;
        return n;
    };
    // newer is only a number in the outcome, without ids, so unlike the lists it can't be checked
    // against the record.
    return QStringLiteral("plan:%1 returned:%2 notOnLocal:%3 behind:%4 newer:%5")
        .arg(states.join(QLatin1Char(',')))
        .arg(count(o.returned))
        .arg(count(o.notOnLocal))
        .arg(count(o.behind))
        .arg(o.newer);
}

// Makes a NULL result visible as a word, so that it does not compare equal to an empty string.
QString text(const QVariant& v)
{
    return v.isNull() ? QStringLiteral("NULL") : v.toString();
}

// A DATETIME read as text ("yyyy-MM-dd hh:mm:ss") as the same fields in UTC.
QDateTime utcFromText(const QString& s)
{
    // Takes the ten characters of the date and the eight of the time that start at index 11.
    // Building the value as UTC keeps the fields as they are; as local time, 2024-03-10 02:30:00
    // would be invalid in the time zone of this process.
    return QDateTime(QDate::fromString(s.left(10), "yyyy-MM-dd"), QTime::fromString(s.mid(11, 8), "HH:mm:ss"), Qt::UTC);
}

} // namespace

// Qt Test calls init() and cleanup() around every data row, so each scenario starts with empty
// case tables and fresh SQL_tools objects. The actor of a test decides which of the two
// installations, with its company and user ids, performs the synchronisation.
class TestSynchro : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void planScenarios_data();
    void planScenarios();
    void planRefusesWithoutCloudOrIds();
    void orphansGoWithTheirPicturesWhenOld();

    void downloadIsFieldExact();
    void missingPictureLeavesOrderUnfetched_data();
    void missingPictureLeavesOrderUnfetched();
    void shipmentTakenOver_data();
    void shipmentTakenOver();
    void closeTakenOver_data();
    void closeTakenOver();
    void copyOfMissingRecord_data();
    void copyOfMissingRecord();
    void copyOfReturnedOrder();
    void recoveryNeverDoubles_data();
    void recoveryNeverDoubles();
    void returnedOrders();
    void untakenCopyLeaves_data();
    void untakenCopyLeaves();
    void restore_data();
    void restore();

private:
    // The test tables carry this as an int, since a QTest column needs a type known to the
    // meta-type system and the enum is not registered.
    enum Actor { Practice, Lab };
    SQL_tools* as(int a) { return a == Practice ? practice.get() : lab.get(); }
    uint companyOf(int a) const { return a == Practice ? practiceId : labId; }
    uint userOf(int a) const { return a == Practice ? kPracticeUser : kLabUser; }
    // Plans without applying the entries, so a test can look at the decision itself. The plan
    // still has side effects: it writes rejection notes locally and removes old orphans from the
    // cloud.
    SynchroRun::Outcome planFor(int actor)
    {
        return SynchroRun::plan(as(actor), companyOf(actor), userOf(actor), kLocalUser);
    }
    // An order of the practice's user to the laboratory, as the send leaves it.
    uint cloudOrder(const QVariantMap& overrides = {});
    // The local record of that order at the practice (actor Practice) or the laboratory's
    // copy (actor Lab), then the overrides.
    uint localRow(int actor, uint cloudId, const QVariantMap& overrides = {});
    // Stores one small object per suffix whose body names the suffix, "picture _pd" for instance,
    // so a picture that lands in the wrong column is recognisable.
    void putObjects(uint cloudId, const QStringList& suffixes);
    QStringList objectsLeft(uint cloudId, const QStringList& suffixes);
    QSqlRecord localRecord(uint idCloudFiche);

    // Owns the connections used for seeding and checking, apart from those of the SQL_tools
    // objects under test. It is created in initTestCase() and lives until the test object goes.
    std::unique_ptr<DbFixture> fx;
    // The two installations, replaced by init() before each data row, so a version or password
    // changed by one test does not reach the next.
    std::unique_ptr<SQL_tools> practice;
    std::unique_ptr<SQL_tools> lab;
    // Cloud ids of the two companies, given by the server on insertion. They stay valid between
    // tests because init() leaves the company table alone.
    uint practiceId = 0;
    uint labId = 0;
    QString bucket;
};

void TestSynchro::initTestCase()
{
    // Daylight saving time starts on 2024-03-10 at 02:00 here: 02:30 that day does not exist.
    qputenv("TZ", "America/New_York");
    // Makes the C library read the new TZ value. This is done before the fixture and the
    // connections exist, so that no date is converted with the old zone.
    tzset();
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
    DB_REQUIRE_CLOUD(*fx);
    const QString store = StoreTestEnv::missing();
    QVERIFY2(store.isEmpty(), qPrintable(store));
    // The object store bucket has the name of the environment, and the tests write their pictures
    // there for the tested code to find.
    bucket = Tovik_Globals::ENVIRONMENT_NAME;
    fx->clearCloud({"fiche", "societe", "commandes"});
    // The company's login is the one the practice's SQL_tools connects with, which ties the
    // connection to its company row; the laboratory below is set up the same way.
    practiceId =
        fx->insertCloud("societe", {{"login", DbFixture::cloudLogin()}, {"nom", "Cabinet du Parc"}, {"type", "0"}});
    labId =
        fx->insertCloud("societe", {{"login", DbFixture::labLogin()}, {"nom", "Laboratoire Étoile"}, {"type", "1"}});
    // An insertion that fails yields 0, and 0 means "no company" in the rows, so going on would
    // turn every order into an unaddressed one.
    QVERIFY2(practiceId && labId, qPrintable(fx->lastError()));
}

void TestSynchro::init()
{
    // Clears the cases and the order forms but not the companies, whose ids the tests keep using.
    fx->clearCloud({"fiche", "commandes"});
    fx->clearLocal({"fiche"});
    const auto make = [](const QString& login, const QString& password) {
        auto sql = std::make_unique<SQL_tools>();
        sql->changeId(login);
        sql->changePwd(password);
        // Every test starts as version 1.201; the version tests replace it on their own object.
        sql->updateVersion(1.201f);
        return sql;
    };
    practice = make(DbFixture::cloudLogin(), DbFixture::cloudPassword());
    lab = make(DbFixture::labLogin(), DbFixture::labPassword());
}

void TestSynchro::cleanup()
{
    // Every test has to leave the cloud connection closed, whether it succeeded, was refused or
    // failed half way. The check comes before the reset, because the state is gone with the
    // objects.
    for (SQL_tools* s : {practice.get(), lab.get()})
        QVERIFY(!s->isCloudOpen());
    practice.reset();
    lab.reset();
}

uint TestSynchro::cloudOrder(const QVariantMap& overrides)
{
    // The default is an order waiting for the laboratory: state 1, not fetched (send 0) and not
    // taken (idCloudUser2 0). It is dated now, which keeps it inside the safety margin of the
    // orphan removal unless a test overrides date_modif.
    QVariantMap row{{"idFiche", 12},
                    {"send", 0},
                    {"idCloudUser1", kPracticeUser},
                    {"idCloudUser2", 0},
                    {"idCloudSociete", practiceId},
                    {"idCloudSociete2", labId},
                    {"nom_societe1", "Cabinet du Parc"},
                    {"nom_societe2", "Laboratoire Étoile"},
                    {"nom", "Lefèvre"},
                    {"prenom", "Hélène"},
                    {"avancement", 1},
                    {"version", 1.201},
                    {"date_creation", QDateTime(QDate(2024, 3, 14), QTime(9, 26, 53), Qt::UTC)},
                    {"date_modif", QDateTime::currentDateTimeUtc()}};
    // An override replaces the default of the same key and a new key is added, so a test may also
    // set columns that have no default here.
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        row[it.key()] = it.value();
    // Returns the id given by the server, or 0 after logging the error; callers that depend on the
    // row check it.
    const uint id = fx->insertCloud("fiche", row);
    if (!id)
        qWarning() << fx->lastError();
    return id;
}

uint TestSynchro::localRow(int actor, uint cloudId, const QVariantMap& overrides)
{
    // The note "note locale" is a marker: tests compare it afterwards to see whether the
    // synchronisation overwrote it. The laboratory's copy starts with send 1, as a fetched order
    // does, and the practice's record with send 0.
    QVariantMap row{{"idCloudFiche", cloudId},
                    {"idUser", kLocalUser},
                    {"idCloudUser1", kPracticeUser},
                    {"idCloudSociete", practiceId},
                    {"idCloudSociete2", labId},
                    {"nom_societe2", "Laboratoire Étoile"},
                    {"nom", "Lefèvre"},
                    {"prenom", "Hélène"},
                    {"avancement", 1},
                    {"send", actor == Lab ? 1 : 0},
                    {"note_realisation", "note locale"},
                    {"date_creation", QDateTime(QDate(2024, 3, 14), QTime(9, 26, 53), Qt::UTC)}};
    // An override may replace idCloudFiche too, as one restore scenario does to get a row with
    // cloud id 0.
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        row[it.key()] = it.value();
    return fx->insertLocal("fiche", row);
}

void TestSynchro::putObjects(uint cloudId, const QStringList& suffixes)
{
    for (const QString& s : suffixes)
        StoreTestEnv::putObject(bucket, QString::number(cloudId) + s, ("picture " + s).toUtf8());
}

QStringList TestSynchro::objectsLeft(uint cloudId, const QStringList& suffixes)
{
    // Keeps the order of the given suffixes, so the result can be compared directly with kSent, or
    // with an empty list when everything should be gone.
    QStringList left;
    for (const QString& s : suffixes)
        if (StoreTestEnv::objectExists(bucket, QString::number(cloudId) + s))
            left << s;
    return left;
}

QSqlRecord TestSynchro::localRecord(uint idCloudFiche)
{
    // An empty record stands for both a failed query and a missing row, so callers check isEmpty()
    // before they compare fields. If several rows have the id, the first one returned is used.
    QSqlQuery q(fx->local());
    q.prepare("SELECT * FROM fiche WHERE idCloudFiche = ?");
    q.addBindValue(idCloudFiche);
    if (!q.exec() || !q.next())
        return QSqlRecord();
    return q.record();
}

// ---- The plan ---------------------------------------------------------------------------

void TestSynchro::planScenarios_data()
{
    // The columns describe one order as the two databases hold it and the summary() the plan
    // should give. An expected "plan:" with nothing after it means that no entry was made.
    QTest::addColumn<int>("actor");
    QTest::addColumn<float>("running");
    QTest::addColumn<bool>("withCloud");      // a cloud row (else local rows name kGoneId)
    QTest::addColumn<QVariantMap>("cloud");   // overrides of cloudOrder()
    QTest::addColumn<QVariantList>("locals"); // one map of overrides of localRow() per row
    QTest::addColumn<QString>("expected");

    // Wraps the overrides in a QVariant because the locals column is a list of variants; the
    // cloud() helper returns the plain map its column needs.
    const auto row = [](int avancement, QVariantMap more = {}) {
        more["avancement"] = avancement;
        return QVariant(more);
    };
    // An order the laboratory's user has taken: it names that user and is marked as fetched.
    const QVariantMap taken{{"idCloudUser2", kLabUser}, {"send", 1}};
    const auto cloud = [](int avancement, QVariantMap more = {}) {
        more["avancement"] = avancement;
        return more;
    };
    const float v = 1.201f;

    QTest::newRow("nothing concerns the user") << int(Practice) << v << false << QVariantMap() << QVariantList()
                                               << "plan: returned:0 notOnLocal:0 behind:0 newer:0";
    // Together with the next scenario this fixes the limit for version 1.201: an order of 1.999 is
    // still downloaded, while 2.0 is not planned and only counted as newer.
    QTest::newRow("new order of version 1.999") << int(Lab) << v << true << cloud(1, {{"version", 1.999}})
                                                << QVariantList() << "plan:0 returned:0 notOnLocal:0 behind:0 newer:0";
    QTest::newRow("new order of version 2.0") << int(Lab) << v << true << cloud(1, {{"version", 2.0}}) << QVariantList()
                                              << "plan: returned:0 notOnLocal:0 behind:0 newer:1";
    // With the running version unset (-1), even an order of version 0.5 counts as too new, so
    // nothing is fetched by a program that doesn't know its own version.
    QTest::newRow("new order, running version unset")
        << int(Lab) << -1.0f << true << cloud(1, {{"version", 0.5}}) << QVariantList()
        << "plan: returned:0 notOnLocal:0 behind:0 newer:1";
    QTest::newRow("missing record, running version unset")
        << int(Practice) << -1.0f << true << cloud(1) << QVariantList()
        << "plan: returned:0 notOnLocal:0 behind:0 newer:1";
    // A record that is too new is counted under newer and not under notOnLocal, so the recovery
    // won't try to copy it in.
    QTest::newRow("missing record of version 2.0")
        << int(Practice) << v << true << cloud(1, {{"version", 2.0}}) << QVariantList()
        << "plan: returned:0 notOnLocal:0 behind:0 newer:1";
    // A cloud state ahead of the local one makes an entry that carries the cloud's state, here 2.
    // The state is not raised step by step: further down, cloud 4 over local 1 gives "plan:4".
    QTest::newRow("cloud 2, local 1") << int(Practice) << v << true << cloud(2, taken) << QVariantList{row(1)}
                                      << "plan:2 returned:0 notOnLocal:0 behind:0 newer:0";
    // The version limit holds for records that would have to be downloaded. A change of state on a
    // record already held is planned whatever the version.
    QTest::newRow("cloud 2 of version 2.0, local 1")
        << int(Practice) << v << true << cloud(2, {{"version", 2.0}}) << QVariantList{row(1)}
        << "plan:2 returned:0 notOnLocal:0 behind:0 newer:0";
    QTest::newRow("taken, cloud 3, local 2") << int(Lab) << v << true << cloud(3, taken) << QVariantList{row(2, taken)}
                                             << "plan:3 returned:0 notOnLocal:0 behind:0 newer:0";
    QTest::newRow("cloud 1, local 0") << int(Practice) << v << true << cloud(1) << QVariantList{row(0)}
                                      << "plan:1 returned:0 notOnLocal:0 behind:0 newer:0";
    QTest::newRow("taken, cloud 4, local 1") << int(Lab) << v << true << cloud(4, taken) << QVariantList{row(1, taken)}
                                             << "plan:4 returned:0 notOnLocal:0 behind:0 newer:0";
    // A cloud state of 0 over a local 1 is a refusal, reported as returned and not as behind,
    // although the cloud state is the lower one.
    QTest::newRow("rejected: cloud 0, local 1")
        << int(Practice) << v << true << cloud(0, {{"note_realisation", "Empreinte illisible"}, {"send", 1}})
        << QVariantList{row(1)} << "plan: returned:1 notOnLocal:0 behind:0 newer:0";
    // Without a reason the order is still returned, and planScenarios() then expects the local
    // note to be empty, not the old "note locale".
    QTest::newRow("rejected without a reason")
        << int(Practice) << v << true << cloud(0, {{"send", 1}}) << QVariantList{row(1)}
        << "plan: returned:1 notOnLocal:0 behind:0 newer:0";
    // A local state ahead of the cloud is only reported as behind; there is no plan entry that
    // would take the local record back.
    QTest::newRow("cloud 1, local 2") << int(Practice) << v << true << cloud(1, taken) << QVariantList{row(2)}
                                      << "plan: returned:0 notOnLocal:0 behind:1 newer:0";
    QTest::newRow("equal states") << int(Practice) << v << true << cloud(1, taken) << QVariantList{row(1)}
                                  << "plan: returned:0 notOnLocal:0 behind:0 newer:0";
    QTest::newRow("user's record at 1 missing locally")
        << int(Practice) << v << true << cloud(1) << QVariantList() << "plan: returned:0 notOnLocal:1 behind:0 newer:0";
    // The sender's own record is missed at state 0 as well as at 1, so a refused order can be
    // recovered even after its local record was lost.
    QTest::newRow("user's record at 0 missing locally")
        << int(Practice) << v << true << cloud(0) << QVariantList() << "plan: returned:0 notOnLocal:1 behind:0 newer:0";
    // A laboratory may remove its copy once it has shipped or refused the order. Those states with
    // no copy are normal and reported nowhere.
    QTest::newRow("shipped by this lab, copy removed") << int(Lab) << v << true << cloud(2, taken) << QVariantList()
                                                       << "plan: returned:0 notOnLocal:0 behind:0 newer:0";
    QTest::newRow("rejected by this lab, copy removed")
        << int(Lab) << v << true << cloud(0, {{"send", 1}}) << QVariantList()
        << "plan: returned:0 notOnLocal:0 behind:0 newer:0";
    // send decides between the two treatments of an order without a local copy: at 0 it is new and
    // planned for download, at 1 it was fetched once and counts as missing.
    QTest::newRow("fetched by this lab, copy missing")
        << int(Lab) << v << true << cloud(1, {{"send", 1}}) << QVariantList()
        << "plan: returned:0 notOnLocal:1 behind:0 newer:0";
    QTest::newRow("closed on the cloud, sender's view")
        << int(Practice) << v << true << cloud(3, taken) << QVariantList()
        << "plan: returned:0 notOnLocal:0 behind:0 newer:0";
    // Two local copies of one order give one entry, not two.
    QTest::newRow("two copies, cloud ahead of the first")
        << int(Practice) << v << true << cloud(2, taken) << QVariantList{row(1), row(0)}
        << "plan:2 returned:0 notOnLocal:0 behind:0 newer:0";
    // The first copy is already at 2, but the second is still at 1, so the entry is made all the
    // same: one copy behind the cloud is enough.
    QTest::newRow("two copies, cloud equal to the first")
        << int(Practice) << v << true << cloud(2, taken) << QVariantList{row(2), row(1)}
        << "plan:2 returned:0 notOnLocal:0 behind:0 newer:0";
    // A cloud row that has gone means a returned order only while the local state is 1 or 2. At 0,
    // 3 or 4, in the scenarios below, the missing row is expected and nothing is reported.
    QTest::newRow("local 1, cloud row gone") << int(Practice) << v << false << QVariantMap() << QVariantList{row(1)}
                                             << "plan: returned:1 notOnLocal:0 behind:0 newer:0";
    QTest::newRow("local 2, cloud row gone") << int(Practice) << v << false << QVariantMap() << QVariantList{row(2)}
                                             << "plan: returned:1 notOnLocal:0 behind:0 newer:0";
    QTest::newRow("local 0, cloud row gone") << int(Practice) << v << false << QVariantMap() << QVariantList{row(0)}
                                             << "plan: returned:0 notOnLocal:0 behind:0 newer:0";
    QTest::newRow("local 3, cloud row gone") << int(Practice) << v << false << QVariantMap() << QVariantList{row(3)}
                                             << "plan: returned:0 notOnLocal:0 behind:0 newer:0";
    QTest::newRow("local 4, cloud row gone") << int(Practice) << v << false << QVariantMap() << QVariantList{row(4)}
                                             << "plan: returned:0 notOnLocal:0 behind:0 newer:0";
    // send 2 marks a record that came from a file. Such a row takes no part in the comparison, so
    // its missing cloud row is not read as a return; the same row with send 0 would be.
    QTest::newRow("record from a file, cloud row gone")
        << int(Practice) << v << false << QVariantMap() << QVariantList{row(1, {{"send", 2}})}
        << "plan: returned:0 notOnLocal:0 behind:0 newer:0";
    // The local copy names no user, while the cloud row now names a colleague. For this user the
    // order is lost, so it is listed as returned and the clean-up of copies can deal with it.
    QTest::newRow("untaken copy, another lab user took it")
        << int(Lab) << v << true << cloud(1, {{"idCloudUser2", kLabUser2}, {"send", 1}}) << QVariantList{row(1)}
        << "plan: returned:1 notOnLocal:0 behind:0 newer:0";
    QTest::newRow("another company's order") << int(Lab) << v << true << cloud(1, {{"idCloudSociete2", 999}})
                                             << QVariantList() << "plan: returned:0 notOnLocal:0 behind:0 newer:0";
}

void TestSynchro::planScenarios()
{
    QFETCH(int, actor);
    QFETCH(float, running);
    QFETCH(bool, withCloud);
    QFETCH(QVariantMap, cloud);
    QFETCH(QVariantList, locals);
    QFETCH(QString, expected);

    // Set on this test's own object, before the plan reads it; init() gives the next scenario a
    // fresh one at 1.201.
    as(actor)->updateVersion(running);
    // Without a cloud row the local rows are given kGoneId, and summary() is asked about the same
    // id, so these scenarios are checked in the same way as the others.
    const uint id = withCloud ? cloudOrder(cloud) : kGoneId;
    QVERIFY(id);
    QList<uint> localIds;
    for (const QVariant& l : locals) {
        // The ids are kept in the order of insertion, because the check below treats the first
        // copy differently from the rest.
        localIds << localRow(actor, id, l.toMap());
        QVERIFY(localIds.last());
    }

    const SynchroRun::Outcome o = planFor(actor);
    QCOMPARE(summary(o, id), expected);

    // A rejection writes the laboratory's reason into the first local copy, the others
    // keep their note.
    for (int i = 0; i < localIds.size(); ++i) {
        const QString note =
            fx->scalarLocal("SELECT note_realisation FROM fiche WHERE idFiche = ?", {localIds[i]}).toString();
        // True for the first copy when the cloud is at 0 and the local row at 1. A scenario at
        // cloud 0 with no local row never gets here, as the loop has nothing to run over.
        const bool rejected = i == 0 && withCloud && cloud.value("avancement").toInt() == 0
                              && locals[i].toMap().value("avancement").toInt() == 1;
        QCOMPARE(note, rejected ? cloud.value("note_realisation").toString() : QString("note locale"));
    }
}

void TestSynchro::planRefusesWithoutCloudOrIds()
{
    // This order has no local record and the local row below has no cloud row, so a plan that runs
    // adds one id to notOnLocal and one to returned. With the leftover 7 in each list that makes 2
    // and 2, while plan and behind keep their single leftover.
    const uint id = cloudOrder({{"avancement", 1}});
    localRow(Practice, kGoneId);
    // The caller's lists hold leftovers: they come back empty.
    const auto run = [&](SQL_tools* sql, uint company, uint user) {
        QList<QList<uint>> plan{{7, 7}};
        QList<uint> returned{7}, notOnLocal{7}, behind{7};
        const uint ids[3] = {company, user, kLocalUser};
        // result() waits for the call to end. The lists are captured by reference and read right
        // after, so the wait is needed for their contents as well as for the returned number.
        const uint newer =
            sql->run([&] { return sql->getNumberOfFicheToUpdate(ids, &plan, &returned, &notOnLocal, &behind); })
                .result();
        return QStringList{QString::number(newer), QString::number(plan.size()), QString::number(returned.size()),
                           QString::number(notOnLocal.size()), QString::number(behind.size())};
    };
    // The returned number and the four list sizes. A refusal has to empty the lists, or the caller
    // would act on entries of an earlier refresh.
    const QStringList empty{"0", "0", "0", "0", "0"};

    // Has to exist before the failing call, as it can hold only what is logged during its
    // lifetime.
    DbFixture::LogCapture log;
    practice->changePwd("not the password");
    QCOMPARE(run(practice.get(), practiceId, kPracticeUser), empty);
    QVERIFY(log.contains("Sql problem! refresh aborded"));

    // 0 is "nobody": a company or user without cloud id plans nothing.
    practice->changePwd(DbFixture::cloudPassword());
    QCOMPARE(run(practice.get(), 0, kPracticeUser), empty);
    QCOMPARE(run(practice.get(), practiceId, 0), empty);
    // The refused calls left the cloud row alone. This also shows that the order is still there
    // for the last call, which does find it.
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM fiche WHERE idFicheCloud = ?", {id}).toInt(), 1);

    // With the ids, the same rows give a plan, appended to what the lists held.
    QCOMPARE(run(practice.get(), practiceId, kPracticeUser), (QStringList{"0", "1", "2", "2", "1"}));
}

void TestSynchro::orphansGoWithTheirPicturesWhenOld()
{
    // One hour, well beyond the safety margin in minutes that the orphan removal reads from the
    // settings.
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
    // An orphan is an order with no addressee, idCloudSociete2 being 0. The other rows each change
    // one condition: no date, a recent date, another sender, or an addressee.
    const uint oldOrphan = cloudOrder({{"idCloudSociete2", 0}, {"date_modif", old}});
    // A NULL date counts as old. Otherwise such a row would never pass the margin and would stay
    // for good with its pictures.
    const uint undated = cloudOrder({{"idCloudSociete2", 0}, {"date_modif", QVariant(QVariant::DateTime)}});
    // A send of another computer of the company, still uploading its pictures.
    const uint young = cloudOrder({{"idCloudSociete2", 0}});
    // As old and unaddressed as the first, but sent by the other company: a plan removes orphans
    // of its own company only.
    const uint othersOrphan = cloudOrder({{"idCloudSociete", labId}, {"idCloudSociete2", 0}, {"date_modif", old}});
    const uint addressed = cloudOrder({{"date_modif", old}});
    for (uint id : {oldOrphan, undated, young, othersOrphan, addressed})
        putObjects(id, kSent);

    // The removal is part of planning, so no entry needs to be applied for it to happen.
    planFor(Practice);
    const auto exists = [&](uint id) {
        return fx->scalarCloud("SELECT COUNT(*) FROM fiche WHERE idFicheCloud = ?", {id}).toInt() == 1;
    };
    QVERIFY(!exists(oldOrphan));
    QVERIFY(!exists(undated));
    // The pictures have to go with the row: once the row is deleted, nothing holds the cloud id
    // any more that their names are made from.
    QCOMPARE(objectsLeft(oldOrphan, kSent), QStringList());
    QCOMPARE(objectsLeft(undated, kSent), QStringList());
    for (uint id : {young, othersOrphan, addressed}) {
        QVERIFY(exists(id));
        QCOMPARE(objectsLeft(id, kSent), kSent);
    }

    // The margin is a setting.
    DbFixture::setSetting("Cloud/orphanSafetyMinutes", 0);
    // More than a second has to pass, so that with a margin of 0 the row's date lies clearly in
    // the past even where times are kept in whole seconds.
    QTest::qWait(1100);
    planFor(Practice);
    // Put back before the checks, because a failing check leaves the function at once and the
    // later tests would run with a margin of 0.
    DbFixture::setSetting("Cloud/orphanSafetyMinutes", 10);
    QVERIFY(!exists(young));
    QCOMPARE(objectsLeft(young, kSent), QStringList());
    QVERIFY(exists(othersOrphan));
}

// ---- Applying it ------------------------------------------------------------------------

void TestSynchro::downloadIsFieldExact()
{
    // The fixture derives the cloud row, the stored objects and the expected local row from one
    // set of values, so all three agree without being written out here.
    FicheSeed card;
    card.avancement = 1;
    card.send = 0;
    card.idCloudUser1 = kPracticeUser;
    card.idCloudSociete = practiceId;
    card.idCloudSociete2 = labId;
    card.nom_societe2 = QString::fromUtf8("Laboratoire Étoile");
    // Set on the cloud to show that it doesn't arrive: the expected local note below is empty.
    card.note_realisation = "not for the download";
    card.seed = 7;
    // A time that does not exist in this process's time zone.
    card.date_modif = QDateTime(QDate(2024, 3, 10), QTime(2, 30, 0), Qt::UTC);
    card.version = 1.5f;
    QVariantMap cloudRow = card.cloudRow();
    // The server gives the id. It is then put into the card before cloudObjects() and localRow()
    // are called, since the object names and the local row both depend on it.
    cloudRow.remove("idFicheCloud");
    const uint id = fx->insertCloud("fiche", cloudRow);
    QVERIFY2(id, qPrintable(fx->lastError()));
    card.idCloudFiche = id;
    const QMap<QString, QByteArray> objects = card.cloudObjects();
    for (auto it = objects.cbegin(); it != objects.cend(); ++it)
        QVERIFY(StoreTestEnv::putObject(bucket, it.key(), it.value()));

    // The local creation date is the moment of the download and not the cloud's date. Two seconds
    // of slack on each side allow for times stored in whole seconds.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    const SynchroRun::Outcome o = SynchroRun::synchronise(lab.get(), labId, kLabUser, kLocalUser);
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(2);
    QCOMPARE(summary(o, id), QString("plan:0 returned:0 notOnLocal:0 behind:0 newer:0"));

    const QSqlRecord rec = localRecord(id);
    QVERIFY(!rec.isEmpty());
    // Starts from the card and replaces what a download changes on purpose: send goes from 0 to 1,
    // and the prosthesis photo stays empty.
    QVariantMap expected = card.localRow();
    expected["send"] = 1u;
    expected["idUser"] = 0u;           // the cloud's, which the send leaves at 0
    expected["note_realisation"] = ""; // not written by a download
    expected["photo_prothese"] = QByteArray();
    // Both dates are taken out of the field comparison and read as text below. A date-time turned
    // into local time on the way would be shifted, or invalid for 02:30 on that day.
    expected.remove("date_creation");
    expected.remove("date_modif");
    QCOMPARE(FicheFixture::mismatches(expected, rec), QStringList());
    // Fixes the number of columns, so that a column added to the table fails here until somebody
    // decides how a download should fill it.
    QCOMPARE(rec.count(), 38);

    // Date-times compared as the servers store them.
    QCOMPARE(fx->scalarLocal("SELECT CAST(date_modif AS CHAR) FROM fiche WHERE idCloudFiche = ?", {id}).toString(),
             QString("2024-03-10 02:30:00"));
    const QDateTime createdUtc = utcFromText(
        fx->scalarLocal("SELECT CAST(date_creation AS CHAR) FROM fiche WHERE idCloudFiche = ?", {id}).toString());
    QVERIFY2(createdUtc >= before && createdUtc <= after, qPrintable(createdUtc.toString(Qt::ISODate)));

    // Fetched: the cloud row says so, and the next plan neither downloads it again nor
    // reports anything.
    QCOMPARE(fx->scalarCloud("SELECT send FROM fiche WHERE idFicheCloud = ?", {id}).toInt(), 1);
    // The second plan relies on both traces of the download: the local row at the same state, and
    // the cloud row at send 1, which stops it from counting as new.
    QCOMPARE(summary(planFor(Lab), id), QString("plan: returned:0 notOnLocal:0 behind:0 newer:0"));
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche").toInt(), 1);
}

void TestSynchro::missingPictureLeavesOrderUnfetched_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("how"); // "absent", "empty" or "error" (a body holding the word)
    // Whether the order is saved in spite of the fault. The camera picture and the spectral planes
    // are required, so their loss leaves the order unfetched; a context photo may be missing, and
    // its column then stays empty.
    QTest::addColumn<bool>("stored");
    QTest::newRow("spectral planes hold an error text") << "_cd"
                                                        << "error" << false;
    QTest::newRow("camera picture absent") << "_pd"
                                           << "absent" << false;
    QTest::newRow("spectral planes absent") << "_cd"
                                            << "absent" << false;
    QTest::newRow("camera picture empty") << "_pd"
                                          << "empty" << false;
    QTest::newRow("context photo absent") << "_ct2"
                                          << "absent" << true;
    QTest::newRow("context photo empty") << "_ct4"
                                         << "empty" << true;
}

void TestSynchro::missingPictureLeavesOrderUnfetched()
{
    QFETCH(QString, suffix);
    QFETCH(QString, how);
    QFETCH(bool, stored);

    const uint id = cloudOrder();
    for (const QString& s : kSent) {
        const QString name = QString::number(id) + s;
        // All other pictures are stored properly, so only the one under test can cause the result.
        // For "absent" no branch applies and nothing is stored. The error body is 22 bytes long:
        // two leading bytes, then 7 + 5 + 8 characters of text.
        if (s != suffix)
            StoreTestEnv::putObject(bucket, name, ("picture " + s).toUtf8());
        else if (how == "empty")
            StoreTestEnv::putObject(bucket, name, QByteArray());
        else if (how == "error")
            StoreTestEnv::putObject(bucket, name, QByteArray("\x78\x9c<Error>error</Error>", 22));
    }
    // One plan entry as the refresh passes it on: the user's cloud id, the local user id, the
    // order's cloud id and, last, the planned state. State 0 asks for a download.
    const uint entry[5] = {0, kLabUser, kLocalUser, id, 0};
    // The call returns 0 in the stored and in the unstored scenarios alike, so the outcome is read
    // from the two databases.
    QCOMPARE(lab->run([&] { return lab->getFicheToUpdate(entry); }).result(), 0u);

    // Both numbers move together: the cloud row may be marked as fetched only when the local row
    // exists, or an order would be lost to later refreshes.
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche").toInt(), stored ? 1 : 0);
    QCOMPARE(fx->scalarCloud("SELECT send FROM fiche WHERE idFicheCloud = ?", {id}).toInt(), stored ? 1 : 0);
    // mid(3) keeps the digit of the suffix, so "_ct2" is checked in contexte2. The first photo,
    // stored in every scenario that gets here, has to arrive although another one is missing.
    if (stored) {
        // The store's error answer is never kept as a photo.
        const QString column = "contexte" + suffix.mid(3);
        QCOMPARE(fx->scalarLocal(QString("SELECT COALESCE(LENGTH(%1), 0) FROM fiche").arg(column)).toInt(), 0);
        QCOMPARE(fx->scalarLocal("SELECT contexte1 FROM fiche").toByteArray(), QByteArray("picture _ct1"));
    } else {
        // Planned again by the next refresh.
        QCOMPARE(summary(planFor(Lab), id), QString("plan:0 returned:0 notOnLocal:0 behind:0 newer:0"));
    }
}

void TestSynchro::shipmentTakenOver_data()
{
    QTest::addColumn<int>("localState");
    QTest::addColumn<bool>("taken");
    // A shipment is taken over only by a record that is at state 1. A case not sent (0) or already
    // shipped (2) stays as it is, even though the entry says 2.
    QTest::newRow("local 1") << 1 << true;
    QTest::newRow("local 0") << 0 << false;
    QTest::newRow("local 2") << 2 << false;
}

void TestSynchro::shipmentTakenOver()
{
    QFETCH(int, localState);
    QFETCH(bool, taken);
    // A delivery time that does not exist in the local time zone. Converted to local time and back
    // it would not return as 02:30.
    const QDateTime shipping(QDate(2024, 3, 10), QTime(2, 30, 0), Qt::UTC);
    const uint id = cloudOrder({{"avancement", 2},
                                {"idCloudUser2", kLabUser},
                                {"send", 1},
                                {"dateDeliver", shipping},
                                {"note_realisation", "note du labo"}});
    // Starts with another delivery date than the cloud's, so it shows whether the date was
    // replaced or kept.
    const uint local =
        localRow(Practice, id,
                 {{"avancement", localState}, {"dateDeliver", QDateTime(QDate(2024, 4, 2), QTime(0, 0), Qt::UTC)}});
    // Taken before the call. It includes date_modif, so an update that wrote the same values again
    // but touched the date would still be noticed in the scenarios where nothing may change.
    const QString before = text(fx->scalarLocal(
        "SELECT CONCAT_WS('|', avancement, idCloudUser2, send, dateDeliver, date_modif) FROM fiche WHERE idFiche = ?",
        {local}));

    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-2);
    // The last element is the cloud's state, 2, which makes getFicheToUpdate() take over a
    // shipment where 0 would download an order.
    const uint entry[5] = {0, kPracticeUser, kLocalUser, id, 2};
    practice->run([&] { return practice->getFicheToUpdate(entry); }).waitForFinished();

    // Leaves out date_modif, which is the current time after a takeover and is checked by itself
    // against the start time.
    const QString after = text(fx->scalarLocal(
        "SELECT CONCAT_WS('|', avancement, idCloudUser2, send, dateDeliver) FROM fiche WHERE idFiche = ?", {local}));
    if (taken) {
        QCOMPARE(after, QString("2|%1|1|2024-03-10 02:30:00").arg(kLabUser));
        const QDateTime modif = utcFromText(
            fx->scalarLocal("SELECT CAST(date_modif AS CHAR) FROM fiche WHERE idFiche = ?", {local}).toString());
        QVERIFY2(modif >= start, qPrintable(modif.toString(Qt::ISODate)));
    } else {
        QCOMPARE(text(fx->scalarLocal("SELECT CONCAT_WS('|', avancement, idCloudUser2, send, dateDeliver, date_modif) "
                                      "FROM fiche WHERE idFiche = ?",
                                      {local})),
                 before);
    }
    // The laboratory's note stays on the cloud.
    QCOMPARE(fx->scalarLocal("SELECT note_realisation FROM fiche WHERE idFiche = ?", {local}).toString(),
             QString("note locale"));
}

void TestSynchro::closeTakenOver_data()
{
    QTest::addColumn<int>("localState");
    QTest::addColumn<QString>("login"); // whose installation applies it
    QTest::addColumn<bool>("closed");
    // Closing needs a local record at state 2 and an order that belongs to the practice's company.
    // The other two scenarios each break one of these and expect that nothing is deleted anywhere.
    QTest::newRow("local 2") << 2 << "practice" << true;
    QTest::newRow("local 1") << 1 << "practice" << false;
    QTest::newRow("another company's order") << 2 << "other" << false;
}

void TestSynchro::closeTakenOver()
{
    QFETCH(int, localState);
    QFETCH(QString, login);
    QFETCH(bool, closed);
    // Inserted for every scenario, though only the last one gives the order to this company.
    const uint otherId = fx->insertCloud("societe", {{"login", "0synchro-other"}, {"nom", "Autre"}});
    const uint id = cloudOrder({{"avancement", 3},
                                {"idCloudUser2", kLabUser},
                                {"send", 1},
                                {"idCloudSociete", login == "other" ? otherId : practiceId}});
    // The order form starts at etat 2, so a close that resets it to 0 can be told from one that
    // leaves it alone.
    fx->insertCloud("commandes", {{"loginEmetteur", login == "other" ? "0synchro-other" : DbFixture::cloudLogin()},
                                  {"loginLaboratoire", "1synchro-lab"},
                                  {"etat", 2},
                                  {"idCloudFiche", id}});
    // All nine objects are stored because a close removes every picture of the order, unlike a
    // return, which removes the six sent ones.
    putObjects(id, kAll);
    const uint local = localRow(Practice, id, {{"avancement", localState}});

    const uint entry[5] = {0, kPracticeUser, kLocalUser, id, 3};
    practice->run([&] { return practice->getFicheToUpdate(entry); }).waitForFinished();
    // init() doesn't clear the companies, so the extra one is deleted here, ahead of the checks
    // that may leave the function early.
    fx->execCloud("DELETE FROM societe WHERE idSocieteCloud = ?", {otherId});

    // Cloud row, pictures, order form and local state have to change together or not at all.
    // Deleting on the cloud while the local record stays at 2 would lose the closing.
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM fiche WHERE idFicheCloud = ?", {id}).toInt(), closed ? 0 : 1);
    QCOMPARE(objectsLeft(id, kAll), closed ? QStringList() : kAll);
    QCOMPARE(fx->scalarCloud("SELECT etat FROM commandes WHERE idCloudFiche = ?", {id}).toInt(), closed ? 0 : 2);
    QCOMPARE(fx->scalarLocal("SELECT avancement FROM fiche WHERE idFiche = ?", {local}).toInt(),
             closed ? 3 : localState);
}

void TestSynchro::copyOfMissingRecord_data()
{
    QTest::addColumn<uint>("taker");
    QTest::addColumn<bool>("withProsthesis");
    // The prosthesis photo is in the store in both scenarios; the copy is expected to bring it for
    // taker 701 and to leave the column empty for taker 1.
    QTest::newRow("taken by user 701") << 701u << true;
    QTest::newRow("taken by user 1") << 1u << false;
}

void TestSynchro::copyOfMissingRecord()
{
    QFETCH(uint, taker);
    QFETCH(bool, withProsthesis);
    FicheSeed card;
    card.avancement = 1;
    card.send = 1;
    // Differs from kLocalUser, which is passed to the copy below, so the comparison shows which of
    // the two ids the local row received.
    card.idUser = 33;
    card.idCloudUser1 = kPracticeUser;
    card.idCloudUser2 = taker;
    card.idCloudSociete = practiceId;
    card.idCloudSociete2 = labId;
    card.nom_societe2 = QString::fromUtf8("Laboratoire Étoile");
    card.note_realisation = QString::fromUtf8("Teinte A2 retenue.");
    card.seed = 11;
    QVariantMap cloudRow = card.cloudRow();
    cloudRow.remove("idFicheCloud");
    // Set by hand on the cloud row, since a send leaves this column at 0.
    cloudRow["idUser"] = card.idUser;
    const uint id = fx->insertCloud("fiche", cloudRow);
    QVERIFY2(id, qPrintable(fx->lastError()));
    card.idCloudFiche = id;
    const QMap<QString, QByteArray> objects = card.cloudObjects();
    for (auto it = objects.cbegin(); it != objects.cend(); ++it)
        QVERIFY(StoreTestEnv::putObject(bucket, it.key(), it.value()));
    // Stored whatever the taker is, so an empty column afterwards comes from the copy's own choice
    // and not from a missing picture.
    QVERIFY(StoreTestEnv::putObject(bucket, QString::number(id) + "_pp", card.prosthesisPhoto()));

    QVERIFY(practice->run([&] { return practice->saveCloudFicheOnLocal(id, kLocalUser); }).result());
    const QSqlRecord rec = localRecord(id);
    QVERIFY(!rec.isEmpty());
    QVariantMap expected = card.localRow();
    expected["photo_prothese"] = withProsthesis ? card.prosthesisPhoto() : QByteArray();
    QCOMPARE(FicheFixture::mismatches(expected, rec), QStringList());
    // Copying a record that is still in progress leaves the cloud row in place; only a returned
    // order is taken off the cloud, as the next test shows.
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM fiche WHERE idFicheCloud = ?", {id}).toInt(), 1);

    // A record that is not on the cloud is not copied.
    QVERIFY(!practice->run([&] { return practice->saveCloudFicheOnLocal(kGoneId, kLocalUser); }).result());
}

void TestSynchro::copyOfReturnedOrder()
{
    // A refused order whose local record is lost. Every column that ties it to the laboratory is
    // filled, so that the test can see each of them being cleared.
    const uint id = cloudOrder({{"avancement", 0},
                                {"send", 1},
                                {"note_realisation", "Empreinte illisible"},
                                {"dateDeliver", QDateTime(QDate(2024, 4, 2), QTime(0, 0), Qt::UTC)},
                                {"idUser", 33}});
    putObjects(id, kAll);
    // The plan lists the order as missing, not as returned, since there is no local record to hand
    // back. Applying it brings the case in as an unsent one.
    const SynchroRun::Outcome o = SynchroRun::synchronise(practice.get(), practiceId, kPracticeUser, kLocalUser);
    QCOMPARE(summary(o, id), QString("plan: returned:0 notOnLocal:1 behind:0 newer:0"));

    // Selects without a condition, because the copy has cloud id 0 and can't be found by the
    // order's id. The second next() at the end shows that it is the only row.
    QSqlQuery q(fx->local());
    QVERIFY(q.exec("SELECT idCloudFiche, send, idUser, nom_societe2, idCloudSociete2, dateDeliver,"
                   " note_realisation, avancement, nom, idCloudUser1, photo_dent FROM fiche"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toUInt(), 0u);
    QCOMPARE(q.value(1).toUInt(), 0u);
    QCOMPARE(q.value(2).toUInt(), kLocalUser);
    QCOMPARE(q.value(3).toString(), QString());
    QCOMPARE(q.value(4).toUInt(), 0u);
    QVERIFY(q.value(5).isNull());
    QCOMPARE(q.value(6).toString(), QString());
    QCOMPARE(q.value(7).toUInt(), 0u);
    QCOMPARE(q.value(8).toString(), QString::fromUtf8("Lefèvre"));
    QCOMPARE(q.value(9).toUInt(), kPracticeUser);
    // The case keeps its patient, its sender and its pictures; only the traces of the sending are
    // cleared, among them the laboratory, the delivery date and the note.
    QCOMPARE(q.value(10).toByteArray(), QByteArray("picture _pd"));
    QVERIFY(!q.next());
    // Off the cloud with its six sent objects.
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM fiche").toInt(), 0);
    // The three objects that are no part of a sent order are left in the store.
    QCOMPARE(objectsLeft(id, kAll), QStringList({"_pp", "_cp", "_ct5"}));
}

void TestSynchro::recoveryNeverDoubles_data()
{
    QTest::addColumn<int>("cloudState");
    QTest::addColumn<int>("localState");
    // avancement|idCloudFiche (0 or "X")|send|idCloudUser2|note_realisation of the local row,
    // and whether the cloud row stays.
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("cloudStays");
    // In the first and last scenario the recovery finds the local row and changes nothing. In the
    // two between, the row itself is updated: send 2 becomes 1 on a shipment and 0 on a return.
    QTest::newRow("both at 1: left as it is") << 1 << 1 << "1|X|2|0|note locale" << true;
    QTest::newRow("shipped: taken over in place") << 2 << 1 << "2|X|1|701|note locale" << true;
    // The cloud id is cleared with the state, because the cloud row is deleted and a leftover id
    // would point to nothing.
    QTest::newRow("handed back: an unsent case in place") << 0 << 1 << "0|0|0|0|Empreinte illisible" << false;
    QTest::newRow("cloud behind: left as it is") << 1 << 2 << "2|X|2|0|note locale" << true;
}

// A record that came by file and was sent from here (send 2 with the order's cloud id) is no
// part of the plan: its cloud row looks missing locally at every refresh, and the recovery
// finds the local row instead of copying the case in a second time.
void TestSynchro::recoveryNeverDoubles()
{
    QFETCH(int, cloudState);
    QFETCH(int, localState);
    QFETCH(QString, after);
    QFETCH(bool, cloudStays);
    const uint id = cloudOrder({{"avancement", cloudState},
                                {"send", 1},
                                {"idCloudUser2", cloudState == 2 ? kLabUser : 0},
                                {"note_realisation", "Empreinte illisible"},
                                {"dateDeliver", QDateTime(QDate(2024, 4, 2), QTime(0, 0), Qt::UTC)}});
    putObjects(id, kAll);
    // send 2 together with the order's cloud id is what hides this row from the plan. The name
    // differs from the cloud's, as the two records were written separately.
    const uint local =
        localRow(Practice, id, {{"send", 2}, {"avancement", localState}, {"idCloudUser2", 0}, {"nom", "Importé"}});
    // The expected string is the same after each of the three refreshes, so the result has to be
    // stable: a repeated refresh may neither add a row nor change the first result.
    for (int refresh = 1; refresh <= 3; ++refresh) {
        const SynchroRun::Outcome o = SynchroRun::synchronise(practice.get(), practiceId, kPracticeUser, kLocalUser);
        // Checked on the first refresh only, because the row may have changed by the second: once
        // shipped, for instance, it has send 1 and is compared like any other.
        if (refresh == 1)
            QCOMPARE(o.notOnLocal, QList<uint>{id});
        QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche").toInt(), 1);
        QCOMPARE(text(fx->scalarLocal("SELECT CONCAT_WS('|', avancement, IF(idCloudFiche = ?, 'X', idCloudFiche), send,"
                                      " idCloudUser2, note_realisation) FROM fiche WHERE idFiche = ?",
                                      {id, local})),
                 after);
        QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM fiche WHERE idFicheCloud = ?", {id}).toInt(),
                 cloudStays ? 1 : 0);
    }
    // The local row was seeded without a delivery date, so the date can only have come from the
    // cloud.
    if (cloudState == 2)
        QCOMPARE(fx->scalarLocal("SELECT DATE(dateDeliver) FROM fiche WHERE idFiche = ?", {local}).toDate(),
                 QDate(2024, 4, 2));
    // The sent objects go with a returned order's cloud row, as they do for a copy.
    QCOMPARE(objectsLeft(id, kSent), cloudStays ? kSent : QStringList());
}

// The refresh's handling of returned orders: the refusal shown with the laboratory's reason,
// the sender's record an unsent case again, the cloud row gone; an order the user holds no
// copy of archives nothing.
void TestSynchro::returnedOrders()
{
    // Two ways for an order to come back: this one is refused with a reason, while the one of
    // kGoneId below has no cloud row at all. Both have to end as the same kind of unsent case.
    const uint rejected = cloudOrder({{"avancement", 0}, {"send", 1}, {"note_realisation", "Empreinte illisible"}});
    putObjects(rejected, kSent);
    const uint local = localRow(Practice, rejected, {{"VARCHAR1", "numBonCommande:77"}});
    const uint vanishedLocal = localRow(Practice, kGoneId, {{"nom", "Martin"}, {"avancement", 2}});

    // Connected before the synchronisation, as a spy records only the signals sent after its
    // creation.
    QSignalSpy archived(practice.get(), &SQL_tools::archiveFiche);
    const SynchroRun::Outcome o = SynchroRun::synchronise(practice.get(), practiceId, kPracticeUser, kLocalUser);
    // The refused order comes first and the vanished one second, and the refusals below follow
    // that order, so they can be checked by index.
    QCOMPARE(o.returned, (QList<uint>{rejected, kGoneId}));
    QCOMPARE(o.refusals.size(), 2);
    QCOMPARE(o.refusals[0].idFiche, local);
    QCOMPARE(o.refusals[0].raison, QString("Empreinte illisible"));
    QCOMPARE(o.refusals[0].laboratoire, QString::fromUtf8("Laboratoire Étoile"));
    QCOMPARE(o.refusals[1].idFiche, vanishedLocal);
    QCOMPARE(o.refusals[1].nom, QString("Martin"));
    // CONCAT_WS skips NULL values, so the "|" at the end shows that the laboratory's name is an
    // empty string; with NULL the text would end "|0".
    for (uint idFiche : {local, vanishedLocal})
        QCOMPARE(text(fx->scalarLocal("SELECT CONCAT_WS('|', avancement, idCloudFiche, idCloudSociete2, idCloudUser2, "
                                      "send, nom_societe2) FROM fiche WHERE idFiche = ?",
                                      {idFiche})),
                 QString("0|0|0|0|0|"));
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM fiche").toInt(), 0);
    QCOMPARE(objectsLeft(rejected, kSent), QStringList());

    QCOMPARE(archived.count(), 0);
}

// At the laboratory: the company's untaken copy of an order that another user took, that was
// rejected or whose cloud row is gone meanwhile is no longer this user's to take. It leaves
// the local database once its archive copy is written, and only then.
void TestSynchro::untakenCopyLeaves_data()
{
    QTest::addColumn<QString>("cloud"); // "taken", "rejected" or "gone"
    QTest::addColumn<bool>("archiveWritten");
    QTest::newRow("taken by another user") << "taken" << true;
    QTest::newRow("rejected by another user") << "rejected" << true;
    QTest::newRow("cloud row gone") << "gone" << true;
    QTest::newRow("no archive copy: kept") << "taken" << false;
}

void TestSynchro::untakenCopyLeaves()
{
    QFETCH(QString, cloud);
    QFETCH(bool, archiveWritten);
    // At "rejected" the state is 0 and nobody has taken the order; at "taken" a colleague has. For
    // "gone" the row is inserted and then deleted, so the copy holds an id the server really gave
    // out.
    const uint order = cloudOrder(
        {{"idCloudUser2", cloud == "taken" ? kLabUser2 : 0}, {"avancement", cloud == "rejected" ? 0 : 1}, {"send", 1}});
    if (cloud == "gone")
        fx->execCloud("DELETE FROM fiche WHERE idFicheCloud = ?", {order});
    const uint copy = localRow(Lab, order, {{"idCloudUser2", 0}});
    // This user's own taken order and another company's untaken one stay whatever happens.
    const uint mine =
        localRow(Lab, cloudOrder({{"idCloudUser2", kLabUser}, {"send", 1}}), {{"idCloudUser2", kLabUser}});
    // Has the same order id as the copy and is untaken as well; only the company differs, so it
    // shows that the removal also looks at the company.
    const uint other = localRow(Lab, order, {{"idCloudUser2", 0}, {"idCloudSociete2", labId + 1}});

    QTemporaryDir archives;
    QList<uint> requested;
    // Context object of the connection. It is destroyed with the local variables the lambda
    // captures, so a later signal can't reach them.
    QObject receiver;
    // Plays the part of the archive writer: it receives the request, writes a file and reports the
    // path through archiveWritten(), which decides whether the copy may be deleted.
    connect(lab.get(), &SQL_tools::archiveFiche, &receiver, [&](uint idFiche) {
        requested << idFiche;
        QFile f(archives.filePath(QString::number(idFiche) + ".pdf"));
        // Without an archive the file is still created but stays empty, so the report alone, or a
        // file that merely exists, is not enough to delete the copy.
        if (f.open(QIODevice::WriteOnly) && archiveWritten)
            f.write("%PDF-1.4\n%%EOF\n");
        // Closed before the report, so the contents are on disk when the file is looked at.
        f.close();
        lab->archiveWritten(idFiche, f.fileName());
    });
    // With an archive, the first refresh drops the order and removes the copy, and the second
    // finds nothing. Without one, both refreshes drop the order and remove nothing, and the number
    // of requests grows from 1 to 2.
    for (int refresh = 1; refresh <= 2; ++refresh) {
        const SynchroRun::Outcome l = SynchroRun::synchronise(lab.get(), labId, kLabUser, kLocalUser);
        // Once the copy left, the order is no part of the plan any more.
        QCOMPARE(l.dropped, archiveWritten && refresh == 2 ? QList<uint>{} : QList<uint>{order});
        QCOMPARE(l.removedCopies, archiveWritten && refresh == 1 ? QList<uint>{copy} : QList<uint>{});
        // Without an archive copy the copy stays, and the next refresh asks again.
        QCOMPARE(requested.size(), archiveWritten ? 1 : refresh);
        // Every request was for the copy, none for the user's own order or the other company's.
        QCOMPARE(requested.count(copy), requested.size());
        QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche WHERE idFiche = ?", {copy}).toInt(),
                 archiveWritten ? 0 : 1);
        for (uint kept : {mine, other})
            QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche WHERE idFiche = ?", {kept}).toInt(), 1);
    }
    // The cloud row is another user's or the sender's business: untouched.
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM fiche WHERE idFicheCloud = ?", {order}).toInt(),
             cloud == "gone" ? 0 : 1);

    // A copy taken here meanwhile is this user's order again: the deletion leaves it.
    fx->execLocal("UPDATE fiche SET idCloudUser2 = ? WHERE idFiche = ?", {kLabUser, other});
    // Order and company match, but the row now names a user, so the deletion is refused and
    // returns false. It checks the row again itself and doesn't rely on an earlier look-up.
    QVERIFY(!lab->deleteLocalIncomingCopy(other, order, labId + 1));
    // Company 0 is nobody, so it finds no copies, even of an order that has rows.
    QVERIFY(lab->getLocalIncomingCopies(order, 0).isEmpty());
}

void TestSynchro::restore_data()
{
    QTest::addColumn<QVariantMap>("local"); // overrides of the laboratory's copy, or empty: none
    QTest::addColumn<uint>("cloudId");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("after"); // avancement|idCloudFiche of the row, or "gone"
    // The user's own taken copy is deleted, while the copies in the next two scenarios stay and
    // become unsent cases, state 0 with no cloud id.
    QTest::newRow("copy taken by the user") << QVariantMap{{"idCloudUser2", kLabUser}} << 55u << true << "gone";
    QTest::newRow("copy taken by another user") << QVariantMap{{"idCloudUser2", kLabUser2}} << 55u << true << "0|0";
    QTest::newRow("copy nobody took") << QVariantMap{{"idCloudUser2", 0}} << 55u << true << "0|0";
    // "none" is never compared, as there is no row to read. Having nothing to restore still counts
    // as success.
    QTest::newRow("no local row") << QVariantMap() << 55u << true << "none";
    // Cloud id 0 is shared by all cases that were never sent, so the call has to refuse it;
    // otherwise it would reset them all. The row stays at "1|0".
    QTest::newRow("cloud id 0") << QVariantMap{{"idCloudUser2", kLabUser2}, {"idCloudFiche", 0}} << 0u << false
                                << "1|0";
}

void TestSynchro::restore()
{
    QFETCH(QVariantMap, local);
    QFETCH(uint, cloudId);
    QFETCH(bool, result);
    QFETCH(QString, after);
    // An unrelated case that never went to the cloud, with a hand-entered laboratory.
    const uint bystander = localRow(Practice, 0, {{"avancement", 4}, {"idCloudSociete2", 0}, {"idCloudUser2", 9}});
    // 0 when the scenario has no local row, which skips the check of the row below.
    const uint row = local.isEmpty() ? 0 : localRow(Lab, 55, local);

    QCOMPARE(lab->restoreLocalFicheDeletedFromCloud(cloudId, kLabUser), result);
    if (row) {
        // CONCAT_WS with a constant separator doesn't give NULL for a row that exists, so a NULL
        // here means that the row was deleted.
        const QVariant state =
            fx->scalarLocal("SELECT CONCAT_WS('|', avancement, idCloudFiche) FROM fiche WHERE idFiche = ?", {row});
        QCOMPARE(state.isNull() ? QString("gone") : state.toString(), after);
    }
    QCOMPARE(text(fx->scalarLocal("SELECT CONCAT_WS('|', avancement, idCloudUser2) FROM fiche WHERE idFiche = ?",
                                  {bystander})),
             QString("4|9"));
    // With no user, the returned-order look-up finds nothing.
    QVERIFY(!lab->getInfoLocalFicheDeletedFromCloud(55, 0).next());
}

// The include below is needed because the Q_OBJECT class is declared in this source file; without
// it the generated meta-object code would be missing when linking.
QTEST_MAIN(TestSynchro)
#include "tst_synchro.moc"
