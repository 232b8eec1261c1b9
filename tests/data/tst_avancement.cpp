/*
 * Runs the changes of state an order goes through and reads back what each one left in the cloud
 * rows, the local records, the object store and the emitted signals. init() empties the order
 * tables and builds fresh clients for the practice and two laboratories. A test then seeds an
 * order, calls a transition on one client and checks the outcome through the fixture, not through
 * the client under test. SignalLog collects what the clients emit, possibly from pool threads, and
 * pathOf() gives the sequence expected for one case. cleanup() compares the registered database
 * connections with the set noted by init(), so a job that leaves one behind fails its test.
 */
#include <cloudpassword.h>
#include <dbfixture.h>
#include <sql_tools.h>
#include <storetestenv.h>
#include <tovik_globals.h>

#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

// The states of an order and their changes, against the cloud test server, the program's
// local server and the test object store: real rows of both `fiche` tables and of
// `commandes`, real picture objects, each company on its own cloud account.
namespace {

// initTestCase() creates this account and cleanupTestCase() drops it under a name written out
// there, so a change here has to be made there too.
const QString kOtherLabLogin = QStringLiteral("1otherlab");
const QString kOtherLabPassword = QStringLiteral("autre-labo-7421");
// User ids are plain numbers put into the rows. They all differ, so a comparison shows who holds
// an order; 0 in idCloudUser2 means nobody has taken it.
const uint kSenderUser = 501;
const uint kLabUser = 701;
const uint kLabUser2 = 702;
const uint kOtherLabUser = 801;
// An object's key is the cloud id followed by a suffix, so order 12 has "12_pd". The split follows
// deleteCloudFiche(), which removes the kSent objects and leaves kOthers; closing an order removes
// all nine.
const QStringList kSent = {"_pd", "_cd", "_ct1", "_ct2", "_ct3", "_ct4"};
const QStringList kOthers = {"_pp", "_cp", "_ct5"};
const QStringList kAll = kSent + kOthers;

// One order as the send leaves it: the cloud row addressed to a laboratory, its `commandes`
// row, the sender's local record, the laboratory's local copy and all nine objects.
struct Order
{
    uint cloudId = 0;
    // Both local ids are rows of the same local table with the same idCloudFiche, because the
    // tests use one local database for both companies. Only idFiche tells the sender's record from
    // the laboratory's copy.
    uint senderLocal = 0;
    uint labLocal = 0;
};

// Start and stop signals as they are emitted, from any thread, written "start 12",
// "unselect", "stop 12 0 2"; a stop while a private connection of its case is still
// registered is written with " (connection left)".
class SignalLog
{
public:
    // The lambdas are connected without a context object, so they run at once in the thread that
    // emits. That is why add() locks, and why the log must outlive the emissions of the clients it
    // watches.
    void watch(SQL_tools* sql)
    {
        QObject::connect(sql, &SQL_tools::ficheloadingStart, [this](uint id) { add(QString("start %1").arg(id)); });
        QObject::connect(sql, &SQL_tools::sendUnselectFiche, [this]() { add("unselect"); });
        // The connection names are looked up during the emission, before the job can go on. For
        // case 12, a stop emitted while "cloudtmp12" or "localtmp12" is registered gets the suffix
        // and no longer equals the text from pathOf().
        QObject::connect(sql, &SQL_tools::ficheloadingStop, [this](uint id, uint second, int state) {
            const bool left = QSqlDatabase::contains("cloudtmp" + QString::number(id))
                              || QSqlDatabase::contains("localtmp" + QString::number(id));
            add(QString("stop %1 %2 %3%4").arg(id).arg(second).arg(state).arg(left ? " (connection left)" : ""));
        });
    }
    // Returns a copy made under the lock, so the caller can go through it while other threads
    // still append.
    QStringList events() const
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_events.clear();
    }

private:
    void add(const QString& e)
    {
        QMutexLocker lock(&m_mutex);
        m_events << e;
    }
    mutable QMutex m_mutex;
    QStringList m_events;
};

// For id 12 and state 2 this gives "start 12", "unselect", "stop 12 0 2". The state is the one the
// job aims at, not the one it reached: failed jobs are compared with the same list. Equality also
// proves that no connection was left at the stop.
QStringList pathOf(uint id, int state)
{
    return {QString("start %1").arg(id), "unselect", QString("stop %1 0 %2").arg(id).arg(state)};
}

// A set, because the order in which Qt lists connection names carries no meaning and must not fail
// the comparison in cleanup().
QSet<QString> connectionSet()
{
    const QStringList names = QSqlDatabase::connectionNames();
    return QSet<QString>(names.begin(), names.end());
}

} // namespace

// Qt Test calls the private slots as tests, with init() and cleanup() around each test function
// and each data row. Helpers therefore belong in the plain private section; as a slot without
// parameters, one would be run as a test.
class TestAvancement : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void normalRoad();
    void rejectedRoad();
    void sentOutsideTheCloud();
    void twoLabUsersAcceptOneOrder();
    void foreignCompanyIsRefused_data();
    void foreignCompanyIsRefused();
    void takeWithoutCloudRecordsLocally();
    void closeWithoutCommandesRowStillDeletesPictures();
    void deleteCloudFicheOnlyForSenderOrTaker();
    void signalsOnEveryPath_data();
    void signalsOnEveryPath();
    void closeRefusesInvalidLocalIds();
    void twoCasesInParallel();
    void cleanupTestCase();

private:
    // Data rows carry an actor as int, and the test casts it back, so the enum needs no metatype
    // registration. as() returns a pointer that the fixture members keep owning.
    enum Actor { Practice, Lab, OtherLab };
    SQL_tools* as(Actor a) { return a == Practice ? practice.get() : a == Lab ? lab.get() : otherLab.get(); }
    // The defaults describe an order that is sent but not yet taken: no taker, state 1, with its
    // `commandes` row.
    Order seed(uint taker = 0, int avancement = 1, bool withCommandes = true);
    QVariant cloudValue(const QString& column, uint cloudId);
    QVariant etat(uint cloudId);
    bool localExists(uint idFiche);
    QStringList objectsLeft(uint cloudId, const QStringList& suffixes);

    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> practice;
    std::unique_ptr<SQL_tools> lab;
    std::unique_ptr<SQL_tools> otherLab;
    SignalLog signalLog;
    // Taken at the end of init(), so connections opened while building the clients belong to the
    // baseline.
    QSet<QString> connectionsBefore;
    // The company ids hold for the whole run, because init() empties `fiche` and `commandes` but
    // leaves `societe` alone.
    uint practiceId = 0;
    uint labId = 0;
    uint otherLabId = 0;
    QString bucket;
};

void TestAvancement::initTestCase()
{
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
    DB_REQUIRE_CLOUD(*fx);
    // An empty text means that nothing is missing. A failed check in initTestCase() stops Qt Test
    // from running the test functions, so no test runs half equipped.
    const QString store = StoreTestEnv::missing();
    QVERIFY2(store.isEmpty(), qPrintable(store));
    bucket = Tovik_Globals::ENVIRONMENT_NAME;
    // CREATE USER takes no placeholder; the derived password is hexadecimal only.
    const QString derived = CloudPassword::derive(kOtherLabPassword);
    QVERIFY(QRegularExpression("^[0-9a-f]+$").match(derived).hasMatch());
    // OR REPLACE lets a run start even when an aborted one left the account behind. Replacing an
    // account discards its rights, so the GRANT has to follow. The server gets the derived
    // password here, while init() hands the plain one to changePwd().
    QVERIFY2(fx->execCloud(QString("CREATE OR REPLACE USER '%1'@'%' IDENTIFIED BY '%2'").arg(kOtherLabLogin, derived))
                 && fx->execCloud(QString("GRANT SELECT, INSERT, UPDATE, DELETE ON `%1`.* TO '%2'@'%'")
                                      .arg(DbFixture::cloudDatabase(), kOtherLabLogin)),
             qPrintable(fx->lastError()));
    fx->clearCloud({"fiche", "societe", "commandes"});
    // Each company row carries the login of a different database account; the clients built in
    // init() use these same three logins. The practice has type 0, the laboratories type 1.
    practiceId =
        fx->insertCloud("societe", {{"login", DbFixture::cloudLogin()}, {"nom", "Cabinet du Parc"}, {"type", "0"}});
    labId =
        fx->insertCloud("societe", {{"login", DbFixture::labLogin()}, {"nom", "Laboratoire Étoile"}, {"type", "1"}});
    otherLabId = fx->insertCloud("societe", {{"login", kOtherLabLogin}, {"nom", "Prothèses Martin"}, {"type", "1"}});
    QVERIFY2(practiceId && labId && otherLabId, qPrintable(fx->lastError()));
}

void TestAvancement::init()
{
    fx->clearCloud({"fiche", "commandes"});
    fx->clearLocal({"fiche"});
    // New clients for every test, so an open cloud connection or other state of one test cannot
    // reach the next.
    const auto make = [](const QString& login, const QString& password) {
        auto sql = std::make_unique<SQL_tools>();
        sql->changeId(login);
        sql->changePwd(password);
        return sql;
    };
    practice = make(DbFixture::cloudLogin(), DbFixture::cloudPassword());
    lab = make(DbFixture::labLogin(), DbFixture::labPassword());
    otherLab = make(kOtherLabLogin, kOtherLabPassword);
    signalLog.clear();
    for (SQL_tools* s : {practice.get(), lab.get(), otherLab.get()})
        signalLog.watch(s);
    connectionsBefore = connectionSet();
}

void TestAvancement::cleanup()
{
    // No job leaves a connection behind, and the shared cloud connections are closed.
    QCOMPARE(connectionSet(), connectionsBefore);
    for (SQL_tools* s : {practice.get(), lab.get(), otherLab.get()})
        QVERIFY(!s->isCloudOpen());
    // The clients go after the comparison, because the baseline was also taken while they were
    // alive.
    practice.reset();
    lab.reset();
    otherLab.reset();
}

// Writes the rows directly instead of running a send, so a test can begin in any state:
// seed(kLabUser, 2) is a taken and shipped order. The `commandes` row starts at etat 1 whatever
// the state, so a later 2, 3 or -1 can only come from the call under test.
Order TestAvancement::seed(uint taker, int avancement, bool withCommandes)
{
    Order o;
    const QDateTime created(QDate(2024, 3, 14), QTime(9, 26, 53), Qt::UTC);
    o.cloudId = fx->insertCloud("fiche", {{"send", 1},
                                          {"idCloudUser1", kSenderUser},
                                          {"idCloudUser2", taker},
                                          {"idCloudSociete", practiceId},
                                          {"idCloudSociete2", labId},
                                          {"nom_societe1", "Cabinet du Parc"},
                                          {"nom_societe2", "Laboratoire Étoile"},
                                          {"date_creation", created},
                                          {"date_modif", created},
                                          {"nom", "Lefèvre"},
                                          {"prenom", "Hélène"},
                                          {"avancement", avancement},
                                          {"note_commande", "Bord incisif translucide."}});
    // The sender's record is left without `send` and a taker. The laboratory's copy below starts
    // from the same values and adds both.
    const QVariantMap local = {{"idCloudFiche", o.cloudId},
                               {"idCloudUser1", kSenderUser},
                               {"idCloudSociete", practiceId},
                               {"idCloudSociete2", labId},
                               {"nom_societe2", "Laboratoire Étoile"},
                               {"nom", "Lefèvre"},
                               {"prenom", "Hélène"},
                               {"avancement", avancement},
                               {"date_creation", created}};
    o.senderLocal = fx->insertLocal("fiche", local);
    QVariantMap copy = local;
    copy["send"] = 1;
    copy["idCloudUser2"] = taker;
    o.labLocal = fx->insertLocal("fiche", copy);
    // The two rows refer to each other: the local record needs the cloud id at its insert, so the
    // cloud row can get the sender's idFiche only afterwards.
    fx->execCloud("UPDATE fiche SET idFiche = ? WHERE idFicheCloud = ?", {o.senderLocal, o.cloudId});
    if (withCommandes)
        fx->insertCloud("commandes", {{"loginEmetteur", DbFixture::cloudLogin()},
                                      {"loginLaboratoire", DbFixture::labLogin()},
                                      {"dateCommande", created},
                                      {"etat", 1},
                                      {"idCloudFiche", o.cloudId}});
    for (const QString& suffix : kAll)
        StoreTestEnv::putObject(bucket, QString::number(o.cloudId) + suffix, ("bytes of " + suffix).toUtf8());
    return o;
}

// A deleted row and a NULL column both come back as a null value. A test for deletion must
// therefore ask for a column that an existing row always fills, such as idFicheCloud.
QVariant TestAvancement::cloudValue(const QString& column, uint cloudId)
{
    // Column names come from the tests only.
    return fx->scalarCloud(QStringLiteral("SELECT `%1` FROM fiche WHERE idFicheCloud = ?").arg(column), {cloudId});
}

// The values met in these tests are 1 sent, 2 shipped, 3 closed and -1 rejected. A missing row
// gives null, which toInt() turns into 0, so it cannot be mistaken for one of them.
QVariant TestAvancement::etat(uint cloudId)
{
    return fx->scalarCloud("SELECT etat FROM commandes WHERE idCloudFiche = ?", {cloudId});
}

bool TestAvancement::localExists(uint idFiche)
{
    return fx->scalarLocal("SELECT COUNT(*) FROM fiche WHERE idFiche = ?", {idFiche}).toInt() == 1;
}

// Keeps the order of the given suffixes, so the result can be compared directly with kAll or
// kOthers. An empty list means that all the objects asked for are gone.
QStringList TestAvancement::objectsLeft(uint cloudId, const QStringList& suffixes)
{
    QStringList left;
    for (const QString& suffix : suffixes)
        if (StoreTestEnv::objectExists(bucket, QString::number(cloudId) + suffix))
            left << suffix;
    return left;
}

// Send -> take -> ship -> close, each step on real rows and objects.
void TestAvancement::normalRoad()
{
    const Order o = seed();

    // Take: the cloud row and the laboratory's copy get the taker; nothing else moves.
    const uint take[3] = {o.labLocal, o.cloudId, kLabUser};
    // The array is read by position: local id, cloud id, then the user who takes the order.
    QVERIFY(lab->associateuser2ToFiche(take));
    QCOMPARE(cloudValue("idCloudUser2", o.cloudId).toUInt(), kLabUser);
    QCOMPARE(fx->scalarLocal("SELECT idCloudUser2 FROM fiche WHERE idFiche = ?", {o.labLocal}).toUInt(), kLabUser);
    QCOMPARE(cloudValue("avancement", o.cloudId).toInt(), 1);
    QCOMPARE(etat(o.cloudId).toInt(), 1);
    QCOMPARE(objectsLeft(o.cloudId, kAll), kAll);

    // Ship, as the case window does it: a pool job.
    const QDateTime shipping(QDate(2024, 4, 2), QTime(10, 30, 0), Qt::UTC);
    // Two seconds of slack on either side allow for a stamp cut to whole seconds: 10:00:05 stored
    // for a call at 10:00:05.7 would otherwise lie before the call.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    // result() waits for the job, so capturing the local variables by reference is sound here.
    QVERIFY(QtConcurrent::run([&] {
                return lab->update_fiche_to_avancement_2({o.cloudId, o.labLocal}, shipping);
            }).result());
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(2);
    QCOMPARE(cloudValue("avancement", o.cloudId).toInt(), 2);
    // Compared as text because the column has no time zone: the clock time must come back as
    // 10:30, whatever zone the test machine is in.
    QCOMPARE(cloudValue("dateDeliver", o.cloudId).toDateTime().toString(Qt::ISODate), QString("2024-04-02T10:30:00"));
    // The value read has no zone and would count as local time. Its date and time are put together
    // again as UTC; on a machine at UTC+2, 10:30 would otherwise mean 08:30 UTC and miss the
    // window.
    const QDateTime modif = QDateTime(cloudValue("date_modif", o.cloudId).toDateTime().date(),
                                      cloudValue("date_modif", o.cloudId).toDateTime().time(), Qt::UTC);
    QVERIFY2(modif >= before && modif <= after, qPrintable(modif.toString(Qt::ISODate)));
    QCOMPARE(etat(o.cloudId).toInt(), 2);
    const QDateTime done =
        fx->scalarCloud("SELECT dateRealisation FROM commandes WHERE idCloudFiche = ?", {o.cloudId}).toDateTime();
    QVERIFY2(QDateTime(done.date(), done.time(), Qt::UTC) >= before, qPrintable(done.toString(Qt::ISODate)));
    // Shipping removes the laboratory's copy and leaves the sender's record, which the later close
    // needs.
    QVERIFY(!localExists(o.labLocal));
    QVERIFY(localExists(o.senderLocal));
    QCOMPARE(objectsLeft(o.cloudId, kAll), kAll);
    QCOMPARE(signalLog.events(), pathOf(o.labLocal, 2));
    // The log keeps growing, so the ship's three events must go before the close is compared with
    // its own path.
    signalLog.clear();

    // The sender's refresh takes the shipment over (done by the synchronisation).
    fx->execLocal("UPDATE fiche SET avancement = 2 WHERE idFiche = ?", {o.senderLocal});

    // Close: row, nine objects and the sender's record gone, `commandes` at 3.
    QVERIFY(QtConcurrent::run([&] {
                return practice->update_fiche_to_avancement_3({o.cloudId, o.senderLocal});
            }).result());
    QVERIFY(cloudValue("idFicheCloud", o.cloudId).isNull());
    QCOMPARE(etat(o.cloudId).toInt(), 3);
    QCOMPARE(objectsLeft(o.cloudId, kAll), QStringList());
    QVERIFY(!localExists(o.senderLocal));
    QCOMPARE(signalLog.events(), pathOf(o.senderLocal, 3));
}

// Reject -> the sender takes the returned order off the cloud.
void TestAvancement::rejectedRoad()
{
    const Order o = seed();
    const QString reason = QString::fromUtf8("Empreinte illisible, merci de la refaire.");
    QVERIFY(lab->rejectCloudOrder(o.cloudId, 0, reason));
    QCOMPARE(cloudValue("avancement", o.cloudId).toInt(), 0);
    QCOMPARE(cloudValue("idCloudUser2", o.cloudId).toUInt(), 0u);
    QCOMPARE(cloudValue("note_realisation", o.cloudId).toString(), reason);
    // The rejection is kept in `commandes`, and it is still -1 after the cloud row has been
    // deleted below.
    QCOMPARE(etat(o.cloudId).toInt(), -1);
    QCOMPARE(objectsLeft(o.cloudId, kAll), kAll);
    // The copy goes with the main window's local delete, not with the rejection.
    QVERIFY(localExists(o.labLocal));

    // Handed back already: a second rejection changes nothing and says so.
    QVERIFY(!lab->rejectCloudOrder(o.cloudId, 0, reason));

    // The sender's synchronisation takes the row and the six sent objects off the cloud.
    QVERIFY(practice->deleteCloudFiche(o.cloudId, kSenderUser));
    QVERIFY(cloudValue("idFicheCloud", o.cloudId).isNull());
    QCOMPARE(objectsLeft(o.cloudId, kAll), kOthers);
    QCOMPARE(etat(o.cloudId).toInt(), -1);
    // Neither rejecting nor deleting a cloud order announces a loading case; start and stop belong
    // to the ship and close jobs.
    QVERIFY(signalLog.events().isEmpty());
}

void TestAvancement::sentOutsideTheCloud()
{
    // A case without a cloud id; the 0 in first place of the vector says the same to the call.
    const uint paper = fx->insertLocal("fiche", {{"nom", "Durand"}, {"avancement", 0}});
    const Order cloud = seed();
    QVERIFY(practice->update_fiche_to_avancement_4({0, paper}));
    QCOMPARE(fx->scalarLocal("SELECT avancement FROM fiche WHERE idFiche = ?", {paper}).toInt(), 4);
    // A case that carries a cloud id keeps its state; the slot path gives the same.
    QVERIFY(!practice->update_fiche_to_avancement_4({cloud.cloudId, cloud.senderLocal}));
    // Starts as true, so the false checked below must have come from the call. The return value
    // can be fetched only over a direct connection, since a queued call has none to give.
    bool viaSlot = true;
    QVERIFY(QMetaObject::invokeMethod(practice.get(), "update_fiche_to_avancement_4", Qt::DirectConnection,
                                      Q_RETURN_ARG(bool, viaSlot),
                                      Q_ARG(QVector<uint>, QVector<uint>({cloud.cloudId, cloud.senderLocal}))));
    QVERIFY(!viaSlot);
    QCOMPARE(fx->scalarLocal("SELECT avancement FROM fiche WHERE idFiche = ?", {cloud.senderLocal}).toInt(), 1);
    // The print path runs it as a pool job.
    const uint other = fx->insertLocal("fiche", {{"nom", "Roux"}});
    QVERIFY(QtConcurrent::run([&] { return practice->update_fiche_to_avancement_4({0, other}); }).result());
    QCOMPARE(fx->scalarLocal("SELECT avancement FROM fiche WHERE idFiche = ?", {other}).toInt(), 4);
    QVERIFY(signalLog.events().isEmpty());
}

void TestAvancement::twoLabUsersAcceptOneOrder()
{
    // One after the other: the second is told, and the row keeps the first.
    {
        const Order o = seed();
        const uint first[3] = {o.labLocal, o.cloudId, kLabUser};
        const uint second[3] = {o.labLocal, o.cloudId, kLabUser2};
        QVERIFY(lab->associateuser2ToFiche(first));
        // Capturing begins after the first take, so the message can only come from the second.
        DbFixture::LogCapture log;
        QVERIFY(!lab->associateuser2ToFiche(second));
        QVERIFY(log.contains("order not taken"));
        QCOMPARE(cloudValue("idCloudUser2", o.cloudId).toUInt(), kLabUser);
        QCOMPARE(fx->scalarLocal("SELECT idCloudUser2 FROM fiche WHERE idFiche = ?", {o.labLocal}).toUInt(), kLabUser);
        // A taken order is not rejected either, and `commandes` does not say it was.
        QVERIFY(!lab->rejectCloudOrder(o.cloudId, 0, "trop tard"));
        // Refused for 0 and for the actual taker alike: once an order is taken, even the user who
        // took it can no longer reject it.
        QVERIFY(!lab->rejectCloudOrder(o.cloudId, kLabUser, "trop tard"));
        QCOMPARE(cloudValue("avancement", o.cloudId).toInt(), 1);
        QCOMPARE(cloudValue("idCloudUser2", o.cloudId).toUInt(), kLabUser);
        QCOMPARE(etat(o.cloudId).toInt(), 1);
    }
    // At the same moment, from two installations of the laboratory: exactly one wins.
    for (int round = 0; round < 5; ++round) {
        const Order o = seed();
        // A second client on the same laboratory account stands for the other installation. Both
        // share the local record as well, so the loser must not overwrite the winner's id there.
        auto other = std::make_unique<SQL_tools>();
        other->changeId(DbFixture::labLogin());
        other->changePwd(DbFixture::labPassword());
        const uint a[3] = {o.labLocal, o.cloudId, kLabUser};
        const uint b[3] = {o.labLocal, o.cloudId, kLabUser2};
        QFuture<bool> fa = lab->run([&] { return lab->associateuser2ToFiche(a); });
        QFuture<bool> fb = other->run([&] { return other->associateuser2ToFiche(b); });
        // Both results are fetched before the first check. A failing check leaves the function,
        // and the other job would still be using the arrays and the client.
        const bool wa = fa.result();
        const bool wb = fb.result();
        // Catches both wrong outcomes: two winners, and none.
        QVERIFY2(wa != wb, qPrintable(QString("round %1: %2 %3").arg(round).arg(wa).arg(wb)));
        const uint winner = wa ? kLabUser : kLabUser2;
        QCOMPARE(cloudValue("idCloudUser2", o.cloudId).toUInt(), winner);
        QCOMPARE(fx->scalarLocal("SELECT idCloudUser2 FROM fiche WHERE idFiche = ?", {o.labLocal}).toUInt(), winner);
        // cleanup() looks only at the three member clients, so this one is checked before it is
        // destroyed.
        QVERIFY(!other->isCloudOpen());
    }
}

void TestAvancement::foreignCompanyIsRefused_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("actor");
    QTest::addColumn<uint>("taker"); // the order's taker when seeded
    // A shipped or closed order has a taker, so these rows are seeded with one and the company is
    // the only reason left for refusing.
    QTest::newRow("another lab ships") << "ship" << int(OtherLab) << kLabUser;
    // Take and reject begin with an untaken order. A taken one is refused even to the laboratory
    // it is addressed to, so the row would prove nothing about the company.
    QTest::newRow("another lab takes") << "take" << int(OtherLab) << 0u;
    QTest::newRow("another lab rejects") << "reject" << int(OtherLab) << 0u;
    QTest::newRow("another lab closes") << "close" << int(OtherLab) << kLabUser;
    QTest::newRow("the lab closes") << "close" << int(Lab) << kLabUser;
    QTest::newRow("the sender ships") << "ship" << int(Practice) << kLabUser;
    QTest::newRow("the sender takes") << "take" << int(Practice) << 0u;
}

void TestAvancement::foreignCompanyIsRefused()
{
    QFETCH(QString, operation);
    QFETCH(int, actor);
    QFETCH(uint, taker);
    // A close is tried on a shipped order, state 2, so that its state cannot be the reason for the
    // refusal.
    const Order o = seed(taker, operation == "close" ? 2 : 1);
    SQL_tools* sql = as(Actor(actor));
    // The local id is a real record in every row, which rules out a refusal for an invalid id. The
    // other laboratory uses the same copy, as there is one local database.
    const uint localId = actor == Practice ? o.senderLocal : o.labLocal;
    DbFixture::LogCapture log;
    bool result = true;
    if (operation == "ship") {
        result = sql->update_fiche_to_avancement_2({o.cloudId, localId}, QDateTime::currentDateTimeUtc());
    } else if (operation == "take") {
        const uint ids[3] = {localId, o.cloudId, kOtherLabUser};
        result = sql->associateuser2ToFiche(ids);
    } else if (operation == "reject") {
        result = sql->rejectCloudOrder(o.cloudId, 0, "pas pour nous");
    } else {
        result = sql->update_fiche_to_avancement_3({o.cloudId, localId});
    }
    QVERIFY(!result);
    // The beginning shared by the refusal messages, such as "order not taken", so one check serves
    // all four operations.
    QVERIFY(log.contains("-> db : order not"));
    // Nothing moved anywhere.
    QCOMPARE(cloudValue("avancement", o.cloudId).toInt(), operation == "close" ? 2 : 1);
    QCOMPARE(cloudValue("idCloudUser2", o.cloudId).toUInt(), taker);
    QCOMPARE(cloudValue("note_realisation", o.cloudId).toString(), QString());
    QVERIFY(cloudValue("dateDeliver", o.cloudId).isNull());
    QCOMPARE(etat(o.cloudId).toInt(), 1);
    QCOMPARE(objectsLeft(o.cloudId, kAll), kAll);
    QVERIFY(localExists(o.senderLocal));
    QVERIFY(localExists(o.labLocal));
    // A refused take leaves the local copy alone, unlike a take that cannot reach the cloud, which
    // is recorded locally.
    QCOMPARE(fx->scalarLocal("SELECT idCloudUser2 FROM fiche WHERE idFiche = ?", {o.labLocal}).toUInt(), taker);
}

void TestAvancement::takeWithoutCloudRecordsLocally()
{
    const Order o = seed();
    // The port is static and therefore shared by all clients. It is put back before the first
    // check, because a failing check returns at once and would leave the later tests without a
    // cloud.
    const int port = SQL_tools::dbPort;
    SQL_tools::dbPort = 9; // nothing listens there
    const uint ids[3] = {o.labLocal, o.cloudId, kLabUser};
    const bool taken = lab->associateuser2ToFiche(ids);
    const bool rejected = lab->rejectCloudOrder(o.cloudId, 0, "hors ligne");
    const bool deleted = practice->deleteCloudFiche(o.cloudId, kSenderUser);
    SQL_tools::dbPort = port;
    QVERIFY(!taken);
    QVERIFY(!rejected);
    QVERIFY(!deleted);
    // The call returned false, yet the taker is in the local copy while the cloud row still has 0.
    // False therefore does not mean that nothing was written.
    QCOMPARE(fx->scalarLocal("SELECT idCloudUser2 FROM fiche WHERE idFiche = ?", {o.labLocal}).toUInt(), kLabUser);
    QCOMPARE(cloudValue("idCloudUser2", o.cloudId).toUInt(), 0u);
    QCOMPARE(cloudValue("avancement", o.cloudId).toInt(), 1);
    QCOMPARE(etat(o.cloudId).toInt(), 1);
    QCOMPARE(objectsLeft(o.cloudId, kAll), kAll);
}

void TestAvancement::closeWithoutCommandesRowStillDeletesPictures()
{
    const Order o = seed(kLabUser, 2, false);
    DbFixture::LogCapture log;
    // A missing `commandes` row is logged but does not stop the close: the result is true, and the
    // cloud row, the objects and the sender's record still go.
    QVERIFY(practice->update_fiche_to_avancement_3({o.cloudId, o.senderLocal}));
    QVERIFY(log.contains("commandes row was not found"));
    QVERIFY(cloudValue("idFicheCloud", o.cloudId).isNull());
    QCOMPARE(objectsLeft(o.cloudId, kAll), QStringList());
    QVERIFY(!localExists(o.senderLocal));
}

void TestAvancement::deleteCloudFicheOnlyForSenderOrTaker()
{
    // Neither sender nor taker, nor "nobody": no row and no object goes.
    const Order o = seed(kLabUser);
    // True means that no error occurred, not that something was deleted. This user is neither
    // sender nor taker, and the row and objects checked below are still there.
    QVERIFY(otherLab->deleteCloudFiche(o.cloudId, kOtherLabUser));
    // User 0 is turned away with false, unlike the unrelated user above.
    QVERIFY(!practice->deleteCloudFiche(o.cloudId, 0));
    QCOMPARE(cloudValue("idFicheCloud", o.cloudId).toUInt(), o.cloudId);
    QCOMPARE(objectsLeft(o.cloudId, kAll), kAll);
    // An untaken order is not everybody's because its taker is 0.
    const Order untaken = seed();
    QVERIFY(!lab->deleteCloudFiche(untaken.cloudId, 0));
    QCOMPARE(cloudValue("idFicheCloud", untaken.cloudId).toUInt(), untaken.cloudId);
    // The taker may: the six sent objects go, the others and `commandes` stay.
    QVERIFY(lab->deleteCloudFiche(o.cloudId, kLabUser));
    QVERIFY(cloudValue("idFicheCloud", o.cloudId).isNull());
    QCOMPARE(objectsLeft(o.cloudId, kAll), kOthers);
    QCOMPARE(etat(o.cloudId).toInt(), 1);
    // From a pool job (the send and the synchronisation call it there).
    QVERIFY(practice->run([&] { return practice->deleteCloudFiche(untaken.cloudId, kSenderUser); }).result());
    // The sender may delete an order that nobody has taken, with the same six objects removed.
    QCOMPARE(objectsLeft(untaken.cloudId, kAll), kOthers);
}

void TestAvancement::signalsOnEveryPath_data()
{
    // "path" names the condition set up before the call, and onPool chooses between a pool thread
    // and a direct call in the test's own thread.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("onPool");
    QTest::addColumn<bool>("expected");
    QTest::newRow("ship") << "ship"
                          << "ok" << true << true;
    QTest::newRow("ship, deadline rule on the interface thread") << "ship"
                                                                 << "ok" << false << true;
    QTest::newRow("ship without cloud id") << "ship"
                                           << "no cloud id" << true << false;
    QTest::newRow("ship, cloud unreachable") << "ship"
                                             << "unreachable" << true << false;
    QTest::newRow("ship refused (not addressed here)") << "ship"
                                                       << "refused" << true << false;
    QTest::newRow("ship, cloud statement fails") << "ship"
                                                 << "statement fails" << true << false;
    QTest::newRow("close") << "close"
                           << "ok" << true << true;
    QTest::newRow("close, deadline rule on the interface thread") << "close"
                                                                  << "ok" << false << true;
    QTest::newRow("close, cloud unreachable") << "close"
                                              << "unreachable" << true << false;
    QTest::newRow("close refused (not our order)") << "close"
                                                   << "refused" << true << false;
    QTest::newRow("close, cloud statement fails") << "close"
                                                  << "statement fails" << true << false;
}

void TestAvancement::signalsOnEveryPath()
{
    QFETCH(QString, operation);
    QFETCH(QString, path);
    QFETCH(bool, onPool);
    QFETCH(bool, expected);
    const bool ship = operation == "ship";
    const Order o = seed(kLabUser, ship ? 1 : 2);
    // The laboratory ships and the practice closes; for "refused" the other laboratory does
    // either, with ids that are otherwise valid.
    SQL_tools* sql =
        ship ? (path == "refused" ? otherLab.get() : lab.get()) : (path == "refused" ? otherLab.get() : practice.get());
    const uint localId = ship ? o.labLocal : o.senderLocal;
    const uint cloudId = path == "no cloud id" ? 0 : o.cloudId;
    const int port = SQL_tools::dbPort;
    if (path == "unreachable")
        SQL_tools::dbPort = 9;
    // The account loses its right to change rows: the statement itself fails.
    const QString account = QString("'%1'@'%'").arg(sql->getId());
    // Only UPDATE and DELETE are taken away, so the client can still connect and read. The right
    // belongs to the server account and outlives the test, so it is granted again before the
    // checks.
    if (path == "statement fails")
        QVERIFY2(
            fx->execCloud(QString("REVOKE UPDATE, DELETE ON `%1`.* FROM %2").arg(DbFixture::cloudDatabase(), account)),
            qPrintable(fx->lastError()));
    DbFixture::LogCapture log;
    // Captures by value, so the same job can run in either thread without depending on the test's
    // variables.
    const auto job = [=] {
        return ship ? sql->update_fiche_to_avancement_2({cloudId, localId}, QDateTime::currentDateTimeUtc())
                    : sql->update_fiche_to_avancement_3({cloudId, localId});
    };
    const bool result = onPool ? QtConcurrent::run(job).result() : job();
    SQL_tools::dbPort = port;
    if (path == "statement fails")
        QVERIFY2(fx->execCloud(QString("GRANT SELECT, INSERT, UPDATE, DELETE ON `%1`.* TO %2")
                                   .arg(DbFixture::cloudDatabase(), account)),
                 qPrintable(fx->lastError()));
    QCOMPARE(result, expected);
    // Failure shows in the result, not in the signals: a ship of case 12 that fails still ends
    // with "stop 12 0 2". Whoever waits for the stop is thus released on every path tested here.
    QCOMPARE(signalLog.events(), pathOf(localId, ship ? 2 : 3));
    if (ship)
        QCOMPARE(log.count(" Update to avancemetn 2 begin"), 1);
    if (path == "statement fails")
        QVERIFY(log.contains("command denied"));
    // What the result says is what happened.
    QCOMPARE(cloudValue("avancement", o.cloudId).isNull(), !ship && expected);
    // Success removes the acting side's local record, and a failure keeps it, so the case is not
    // lost.
    QCOMPARE(localExists(localId), !expected);
    // A failed close leaves etat at 1 although the order is in state 2, because seed() writes 1
    // for every order.
    QCOMPARE(etat(o.cloudId).toInt(), expected ? (ship ? 2 : 3) : 1);
    QCOMPARE(objectsLeft(o.cloudId, kAll), (!ship && expected) ? QStringList() : kAll);
}

void TestAvancement::closeRefusesInvalidLocalIds()
{
    const Order o = seed(kLabUser, 2);
    // 0 and the largest uint, which is what -1 becomes when converted, are not accepted as local
    // ids.
    for (uint bad : {0u, 0xFFFFFFFFu})
        QVERIFY(!practice->update_fiche_to_avancement_3({o.cloudId, bad}));
    // A vector without a local id is refused as well, rather than read past its end.
    QVERIFY(!practice->update_fiche_to_avancement_3({o.cloudId}));
    // These refusals come before the start signal, unlike a ship without a cloud id, which runs
    // the whole signal path.
    QVERIFY(signalLog.events().isEmpty());
    QCOMPARE(cloudValue("idFicheCloud", o.cloudId).toUInt(), o.cloudId);
    QCOMPARE(etat(o.cloudId).toInt(), 1);
    QCOMPARE(objectsLeft(o.cloudId, kAll), kAll);
}

void TestAvancement::twoCasesInParallel()
{
    // Two ships at the laboratory and a close at the practice, all at once.
    const Order a = seed(kLabUser);
    const Order b = seed(kLabUser2);
    const Order c = seed(kLabUser, 2);
    // The second ship gets this date plus one day, so a value mixed up between the two parallel
    // jobs would show in dateDeliver.
    const QDateTime shipping(QDate(2024, 5, 6), QTime(8, 0), Qt::UTC);
    QFuture<bool> fa = QtConcurrent::run([&] {
        return lab->update_fiche_to_avancement_2({a.cloudId, a.labLocal}, shipping);
    });
    QFuture<bool> fb = QtConcurrent::run([&] {
        return lab->update_fiche_to_avancement_2({b.cloudId, b.labLocal}, shipping.addDays(1));
    });
    QFuture<bool> fc = QtConcurrent::run([&] {
        return practice->update_fiche_to_avancement_3({c.cloudId, c.senderLocal});
    });
    QVERIFY(fa.result());
    QVERIFY(fb.result());
    QVERIFY(fc.result());
    QCOMPARE(cloudValue("dateDeliver", a.cloudId).toDateTime().toString(Qt::ISODate), QString("2024-05-06T08:00:00"));
    QCOMPARE(cloudValue("dateDeliver", b.cloudId).toDateTime().toString(Qt::ISODate), QString("2024-05-07T08:00:00"));
    QCOMPARE(etat(a.cloudId).toInt(), 2);
    QCOMPARE(etat(b.cloudId).toInt(), 2);
    QCOMPARE(etat(c.cloudId).toInt(), 3);
    QVERIFY(!localExists(a.labLocal) && !localExists(b.labLocal) && !localExists(c.senderLocal));
    // Closing removes the sender's record only; the laboratory's copy of the third order stays.
    QVERIFY(localExists(a.senderLocal) && localExists(b.senderLocal) && localExists(c.labLocal));
    QCOMPARE(objectsLeft(a.cloudId, kAll), kAll);
    QCOMPARE(objectsLeft(b.cloudId, kAll), kAll);
    QCOMPARE(objectsLeft(c.cloudId, kAll), QStringList());
    // Each case has its own start and stop, every stop after its connections were removed.
    const QStringList events = signalLog.events();
    // Three cases with three events each. The jobs may interleave in any order, so the list is not
    // compared as a whole.
    QCOMPARE(events.size(), 9);
    // "unselect" carries no case id, so it can only be counted.
    QCOMPARE(events.count("unselect"), 3);
    for (const auto& [id, state] : {std::pair<uint, int>{a.labLocal, 2}, {b.labLocal, 2}, {c.senderLocal, 3}}) {
        QCOMPARE(events.count(QString("start %1").arg(id)), 1);
        // The whole text has to match, so a stop marked "(connection left)" would not be counted.
        QCOMPARE(events.count(QString("stop %1 0 %2").arg(id).arg(state)), 1);
        QVERIFY(events.indexOf(QString("start %1").arg(id))
                < events.indexOf(QString("stop %1 0 %2").arg(id).arg(state)));
    }
}

void TestAvancement::cleanupTestCase()
{
    // Qt Test calls this even when initTestCase() failed, so the fixture may be absent or have no
    // cloud connection.
    if (fx && fx->cloudOk())
        fx->execCloud("DROP USER IF EXISTS '1otherlab'@'%'");
    fx.reset();
}

QTEST_GUILESS_MAIN(TestAvancement)
#include "tst_avancement.moc"
