/*
 * Checks user handling by comparing what SQL_tools and the utilisateur object report with what the
 * tables really hold. A test seeds rows through the fixture, runs the operation through sql or a
 * user object built on it, then reads the result back through the fixture, whose cloud access does
 * not depend on the password given to sql. init() empties the tables, makes two cloud companies
 * and a new SQL_tools; cleanup() checks that the cloud connection was closed and drops it. The
 * fixture and the credential store outlive the single test, so whatever a test changes in them has
 * to be undone in init().
 */
#include <credentialstore.h>
#include <dbfixture.h>
#include <labfixture.h>
#include <sql_tools.h>
#include <utilisateur.h>

#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

// User records against the program's local server and the cloud test server: ids of new
// users, the deletion rules over real cloud rows, registration and synchronisation, the
// names read back from the cloud, the mail account with its password in a credential store
// (in memory here; tst_credentialstore runs the system's one), and the user object.
namespace {

// A case with this idCloudFiche outlives its owner: deleteRules() expects "own imported" to stay
// on both the registered and the unregistered path.
constexpr uint kImported = 4294967294u; // record that came by file

// Minutes and seconds are zero and the zone is UTC. QDateTime compares instants, so a date read
// back under the local zone would not equal one of these on a machine outside UTC.
QDateTime utc(int y, int m, int d, int h = 8)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC);
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, not just around each test function, so
// two rows of one table never see each other's users or cases.
class TestUtilisateur : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newUserIds_data();
    void newUserIds();
    void addUserStoresThreeTexts();
    void loginListAndCount();
    void deleteRules_data();
    void deleteRules();
    void registerAndSynchronise();
    void registerFailures_data();
    void registerFailures();
    void synchroniseKeepsOtherCompaniesRows();
    void cloudNames_data();
    void cloudNames();
    void mailAccount_data();
    void mailAccount();
    void mailAccountStoreFailure();
    void legacyPassword_data();
    void legacyPassword();
    void objectConnect();
    void objectProgressSignals_data();
    void objectProgressSignals();
    void objectCountsAndLocalWrites();

private:
    // Makes the cloud unreachable for sql alone: its next cloud connection is refused, while the
    // fixture can still count and read cloud rows. It lasts until init() makes the next SQL_tools.
    void useWrongPassword() { sql->changePwd(QStringLiteral("not-the-password")); }
    // The telephone column holds the title ("Dr."), and the first name is derived from the name,
    // so "Milieu" gets "PMilieu". An idCloud of 0 means the user is not registered on the cloud.
    void addLocalUser(uint id, const QString& nom, const QDateTime& date = utc(2023, 1, 1), uint idCloud = 0,
                      const QVariantMap& more = {})
    {
        QVariantMap row{{"idUtilisateur", id}, {"nom", nom},         {"prenom", "P" + nom}, {"date", date},
                        {"telephone", "Dr."},  {"idCloud", idCloud}, {"idSociete", 1}};
        // Entries of `more` replace a default of the same name or add a column, so {"prenom",
        // "Anne"} wins over "P" + nom.
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            row[it.key()] = it.value();
        fx->insertLocal("utilisateur", row);
    }
    uint addCloudUser(uint idSocieteCloud, const QString& nom, const QString& prenom = "Anne",
                      const QString& title = "Dr.")
    {
        return fx->insertCloud("utilisateur", {{"nom", nom},
                                               {"prenom", prenom},
                                               {"telephone", title},
                                               {"idSocieteCloud", idSocieteCloud},
                                               {"date_inscription", utc(2022, 5, 6)}});
    }
    // Local and cloud cases share these column names, so one helper fills both tables. The tag
    // goes into nom, which is how tags() tells later which cases are left; keep tags distinct
    // within a test.
    uint addCase(const QString& tag, const QVariantMap& row, bool cloud = false)
    {
        QVariantMap r{{"nom", tag}, {"date_creation", utc(2024, 2, 1)}, {"date_modif", utc(2024, 2, 2)}};
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            r[it.key()] = it.value();
        return cloud ? fx->insertCloud("fiche", r) : fx->insertLocal("fiche", r);
    }
    QStringList tags(bool cloud)
    {
        QSqlQuery q(cloud ? fx->cloud() : fx->local());
        q.exec(QStringLiteral("SELECT nom FROM fiche ORDER BY nom"));
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        // The server sorts by its collation, the expected lists by QString's operator<, which
        // compares code units. Upper case comes first there: "V sent" is before "own imported",
        // whereas a collation that ignores case would put it last.
        std::sort(out.begin(), out.end());
        return out;
    }
    // The column name is pasted into the statement because a placeholder can only stand for a
    // value; pass literals only. A missing row and a NULL column both read as a null QVariant, so
    // isNull() serves for "row gone" as well as for "column emptied".
    QVariant localUser(uint id, const QString& column)
    {
        return fx->scalarLocal(QStringLiteral("SELECT %1 FROM utilisateur WHERE idUtilisateur = ?").arg(column), {id});
    }
    // Goes through the fixture, so it still answers after useWrongPassword().
    QVariant cloudUser(uint id, const QString& column)
    {
        return fx->scalarCloud(QStringLiteral("SELECT %1 FROM utilisateur WHERE idUtilisateurCloud = ?").arg(column),
                               {id});
    }

    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
    // SQL_tools gets a plain pointer to this store. Members are destroyed in reverse order, the
    // store before sql, so it matters that cleanup() has already reset sql by then.
    MemoryCredentialStore store;
    uint company = 0; // cloud id of the company of the login
    uint lab = 0;     // another company
};

// Runs once. When the fixture cannot be made, the failure here keeps Qt Test from running the
// tests at all.
void TestUtilisateur::initTestCase()
{
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
}

void TestUtilisateur::init()
{
    DB_REQUIRE_CLOUD(*fx);
    // Emptied so that the table's counter starts again at 1.
    QVERIFY2(fx->execLocal("TRUNCATE TABLE utilisateur"), qPrintable(fx->lastError()));
    // New user ids are also kept above the owners of remaining cases and contacts. A case left
    // with idUser 9 would make the "empty table" row of newUserIds() get 10 instead of 1.
    fx->clearLocal({"fiche", "contact"});
    fx->clearCloud({"fiche", "utilisateur", "societe"});
    // Made again for each test because registerFailures() deletes this row. It belongs to the
    // login that sql uses, which is how a registration finds its company; `lab` plays the other
    // company whose rows must stay untouched.
    company = LabFixture::addCloudCompany(*fx, DbFixture::cloudLogin(), {{"type", "0"}});
    lab = LabFixture::addCloudCompany(*fx, "1laboAutre");
    QVERIFY(company > 0 && lab > 0);
    // A test that stops at a failed check never reaches its own setFailing(false), so the flag is
    // reset here for the next one.
    store.setFailing(false);
    store.clear();
    sql = std::make_unique<SQL_tools>();
    // Has to come before a user is connected or deleted, since both go to the credential store for
    // the mail password.
    sql->setCredentialStore(&store);
    sql->changeId(DbFixture::cloudLogin());
    sql->changePwd(DbFixture::cloudPassword());
}

void TestUtilisateur::cleanup()
{
    // sql is null when init() stopped before creating it. Otherwise each operation must have
    // closed the cloud connection it opened, on its failure paths too.
    if (sql)
        QVERIFY2(!sql->isCloudOpen(), "an operation left the cloud connection open");
    sql.reset();
}

void TestUtilisateur::newUserIds_data()
{
    // The expected id is one above the highest number known for a user, whether from a present
    // row, a deleted row, a case or a contact. Gaps are not filled: 1, 2 and 5 give 6, not 3; user
    // 1 with a contact owned by 12 gives 13.
    QTest::addColumn<QList<uint>>("users");
    QTest::addColumn<uint>("deleteFirst"); // 0: none
    QTest::addColumn<uint>("caseOwner");   // idUser of a left-behind case, 0: none
    QTest::addColumn<uint>("contactOwner");
    QTest::addColumn<uint>("expected");
    QTest::newRow("empty table") << QList<uint>{} << 0u << 0u << 0u << 1u;
    QTest::newRow("users 1, 2 and 5") << QList<uint>{1, 2, 5} << 0u << 0u << 0u << 6u;
    // The highest user went: his id is not handed out again.
    QTest::newRow("highest user deleted") << QList<uint>{1, 2, 6} << 6u << 0u << 0u << 7u;
    QTest::newRow("cases of a deleted user") << QList<uint>{1} << 0u << 9u << 0u << 10u;
    QTest::newRow("contacts of a deleted user") << QList<uint>{1} << 0u << 0u << 12u << 13u;
}

void TestUtilisateur::newUserIds()
{
    QFETCH(QList<uint>, users);
    QFETCH(uint, deleteFirst);
    QFETCH(uint, caseOwner);
    QFETCH(uint, contactOwner);
    QFETCH(uint, expected);
    for (uint id : users)
        addLocalUser(id, QStringLiteral("U%1").arg(id));
    // Cloud id 0 takes the path for an unregistered user. That path needs the cloud too, so it
    // works here only because init() set the right password.
    if (deleteFirst)
        QVERIFY(sql->deleteUser(deleteFirst, 0));
    if (caseOwner)
        addCase("left behind", {{"idUser", caseOwner}, {"idCloudFiche", kImported}});
    if (contactOwner)
        LabFixture::addLocalContact(*fx, contactOwner, lab, "Favori");
    // A stale entry under the new id (from a database restored over this one) is dropped.
    store.write(CredentialStore::mailPasswordKey(expected), "someone else's");

    // The texts are name, first name and title; the number is the idSociete. The call gives back
    // success and not the id, so the next line finds the new row as the highest one.
    QVERIFY(sql->addUser({"Neuf", "Nouveau", "Dr."}, 1));
    QCOMPARE(fx->scalarLocal("SELECT MAX(idUtilisateur) FROM utilisateur").toUInt(), expected);
    QCOMPARE(localUser(expected, "nom").toString(), QStringLiteral("Neuf"));
    QVERIFY(!store.contains(CredentialStore::mailPasswordKey(expected)));
}

// Of the seven arguments, the name, first name, title and company number reach the row. The mail
// address and the password must end up neither in the row nor in the credential store.
void TestUtilisateur::addUserStoresThreeTexts()
{
    utilisateur user(sql.get());
    // Two seconds of margin on either side keep a creation time cut to whole seconds within the
    // bounds.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    QVERIFY(user.addUser("Martin", "Anne", "Dr.", "mail@x.test", "secret", "0", 4));
    // Adding a user does not log him in: the object keeps the -1 it has before connect().
    QCOMPARE(user.idUtilisateur, -1);
    QSqlQuery q(fx->local());
    QVERIFY(q.exec("SELECT idUtilisateur, nom, prenom, telephone, idSociete, date, "
                   "derniere_modification, mail, mailMdp, mailServer, idCloud FROM utilisateur"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toUInt(), 1u);
    QCOMPARE(q.value(1).toString(), QStringLiteral("Martin"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("Anne"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("Dr."));
    QCOMPARE(q.value(4).toUInt(), 4u);
    QDateTime created = q.value(5).toDateTime();
    // setTimeSpec() keeps the clock reading and changes only its zone, so 08:00 read as local time
    // becomes 08:00 UTC. toUTC() would shift the hour and break the check outside UTC.
    created.setTimeSpec(Qt::UTC);
    QVERIFY(created >= before && created <= QDateTime::currentDateTimeUtc().addSecs(2));
    QCOMPARE(q.value(6).toDateTime(), q.value(5).toDateTime());
    // A null QString equals an empty one, so this accepts NULL and ''. For mailMdp the difference
    // matters, hence isNull() on the next line.
    QCOMPARE(q.value(7).toString(), QString());
    QVERIFY(q.value(8).isNull());
    QCOMPARE(q.value(9).toString(), QString());
    QCOMPARE(q.value(10).toUInt(), 0u);
    QVERIFY(!q.next());
    QCOMPARE(store.size(), 0);
}

// The expected order is ids 2, 3, 1, so a list in order of id or of insertion fails. The positions
// are checked as well, because callers read this query by number: 0 name, 1 first name, 3 id, 4
// title.
void TestUtilisateur::loginListAndCount()
{
    QCOMPARE(sql->nbUser(), 0u);
    addLocalUser(1, "Recent", utc(2024, 6, 1));
    addLocalUser(2, "Ancien", utc(2021, 1, 1));
    addLocalUser(3, "Milieu", utc(2022, 3, 3), 0, {{"telephone", "Pr."}});
    QCOMPARE(sql->nbUser(), 3u);
    QSqlQuery q = sql->selectUserForLogin();
    QStringList order;
    while (q.next()) {
        order << q.value(0).toString();
        if (q.value(0).toString() == "Milieu") {
            QCOMPARE(q.value(1).toString(), QStringLiteral("PMilieu"));
            QCOMPARE(q.value(3).toUInt(), 3u);
            QCOMPARE(q.value(4).toString(), QStringLiteral("Pr."));
        }
    }
    QCOMPARE(order, (QStringList{"Ancien", "Milieu", "Recent"}));
}

// The deletion rules over real cloud rows. Every row seeds the same local data around user
// U = 3 (cloud id C, or 0 when not registered) and user V = 4 (cloud id D), and one cloud
// situation; the expected local and cloud rows follow from `deleted` and `registered`.
void TestUtilisateur::deleteRules_data()
{
    // A deletion is refused when a cloud case names C as its sender, or as its taker within a
    // company, and when the cloud cannot be asked. The last holds even for a user who was never
    // registered.
    QTest::addColumn<bool>("registered");
    QTest::addColumn<QString>("cloudCase"); // the cloud case row that names C, if any
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("foreignCloudUser"); // C is a user of another company
    QTest::addColumn<bool>("deleted");

    QTest::newRow("registered, nothing on the cloud") << true << "" << true << false << true;
    QTest::newRow("registered, sender of a cloud case") << true << "sender" << true << false << false;
    QTest::newRow("registered, taker of a cloud case") << true << "taker" << true << false << false;
    // With idCloudSociete2 at 0, idCloudUser2 is the number of a hand-entered contact and not of a
    // cloud user, so an equal number must not block the deletion.
    QTest::newRow("registered, hand-entered lab holds his number") << true << "hand-entered" << true << false << true;
    QTest::newRow("registered, cloud unreachable") << true << "" << false << false << false;
    QTest::newRow("registered, cloud id of another company's user") << true << "" << true << true << true;
    // An untaken order has idCloudUser2 0, the same value as C for an unregistered user. Matching
    // on that number would let any open order block him.
    QTest::newRow("not registered, untaken orders on the cloud") << false << "untaken" << true << false << true;
    QTest::newRow("not registered, cloud unreachable") << false << "" << false << false << false;
}

void TestUtilisateur::deleteRules()
{
    QFETCH(bool, registered);
    QFETCH(QString, cloudCase);
    QFETCH(bool, reachable);
    QFETCH(bool, foreignCloudUser);
    QFETCH(bool, deleted);

    const uint d = addCloudUser(company, "Voisin");
    // 0 is both "not registered" here and the value passed to deleteUser(), which chooses its path
    // by it.
    const uint c = registered ? addCloudUser(foreignCloudUser ? lab : company, "Cible") : 0;
    const uint u = 3, v = 4;
    addLocalUser(u, "Cible", utc(2023, 1, 1), c);
    addLocalUser(v, "Voisin", utc(2023, 1, 2), d);
    store.write(CredentialStore::mailPasswordKey(u), "pw-u");
    store.write(CredentialStore::mailPasswordKey(v), "pw-v");
    const uint contactU = LabFixture::addLocalContact(*fx, u, lab, "Favori U");
    LabFixture::addLocalContact(*fx, v, lab, "Favori V");
    // The number C read as a contact id: a hand-entered lab of V's whose IdContact is C.
    const uint cNumber = c ? c : contactU;

    addCase("own draft", {{"idUser", u}});
    addCase("own mailed", {{"idUser", u}, {"avancement", 4}, {"idCloudUser2", contactU}});
    addCase("own imported", {{"idUser", u}, {"avancement", 2}, {"idCloudFiche", kImported}});
    // This case and "taken by C" carry cloud file numbers, 77 and 78. They go with a registered
    // user; when c is 0 they name no user and must stay.
    addCase("sent by C", {{"idUser", u},
                          {"avancement", 3},
                          {"idCloudFiche", 77},
                          {"idCloudUser1", c},
                          {"idCloudSociete", company},
                          {"idCloudSociete2", lab}});
    addCase("taken by C", {{"idUser", u},
                           {"avancement", 2},
                           {"idCloudFiche", 78},
                           {"idCloudSociete2", company},
                           {"idCloudUser2", c},
                           {"send", 1}});
    // Guards V's data: the case holds C's number in idCloudUser2 but has no company beside it.
    // Deleting by idCloudUser2 alone would remove a case of another user.
    addCase("V hand-entered lab",
            {{"idUser", v}, {"avancement", 4}, {"idCloudSociete2", 0}, {"idCloudUser2", cNumber}});
    addCase("V sent",
            {{"idUser", v}, {"avancement", 1}, {"idCloudFiche", 79}, {"idCloudUser1", d}, {"idCloudSociete", company}});

    // Present in every row of the table: a colleague's case in the same company must neither block
    // the deletion nor be removed by it.
    addCase("cloud V", {{"idCloudUser1", d}, {"idCloudSociete", company}, {"idCloudSociete2", lab}, {"avancement", 1}},
            true);
    // At most one more cloud case is added, and an empty name adds none. The variants differ in
    // which column holds C and in whether idCloudSociete2 names a company, which is what decides
    // between blocking and not.
    if (cloudCase == "sender")
        addCase("cloud C sender",
                {{"idCloudUser1", c}, {"idCloudSociete", company}, {"idCloudSociete2", lab}, {"avancement", 1}}, true);
    else if (cloudCase == "taker")
        addCase("cloud C taker",
                {{"idCloudUser1", 900},
                 {"idCloudSociete", lab},
                 {"idCloudSociete2", company},
                 {"idCloudUser2", c},
                 {"avancement", 2},
                 {"send", 1}},
                true);
    else if (cloudCase == "hand-entered")
        addCase("cloud hand-entered",
                {{"idCloudUser1", 900},
                 {"idCloudSociete", lab},
                 {"idCloudSociete2", 0},
                 {"idCloudUser2", c},
                 {"avancement", 1}},
                true);
    else if (cloudCase == "untaken")
        addCase("cloud untaken",
                {{"idCloudUser1", 900},
                 {"idCloudSociete", lab},
                 {"idCloudSociete2", company},
                 {"idCloudUser2", 0},
                 {"avancement", 1}},
                true);

    // Taken after all seeding and before the call, so that a refused deletion can be shown to have
    // changed nothing.
    const QStringList localBefore = tags(false);
    const QStringList cloudBefore = tags(true);
    const int cloudUsersBefore = fx->scalarCloud("SELECT COUNT(*) FROM utilisateur").toInt();
    if (!reachable)
        useWrongPassword();

    QCOMPARE(sql->deleteUser(u, c), deleted);

    QCOMPARE(tags(true), cloudBefore); // no case that blocks can be deleted; no other is
    QVERIFY(!cloudUser(d, "nom").isNull());
    const int userRows = fx->scalarLocal("SELECT COUNT(*) FROM utilisateur WHERE idUtilisateur = ?", {u}).toInt();
    const int contactsU = fx->scalarLocal("SELECT COUNT(*) FROM contact WHERE IdUser = ?", {u}).toInt();
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM contact WHERE IdUser = ?", {v}).toInt(), 1);
    QCOMPARE(store.value(CredentialStore::mailPasswordKey(v)), QStringLiteral("pw-v"));
    // A refusal is all or nothing: cases, user row, contacts, cloud users and the stored password
    // are as before.
    if (!deleted) {
        QCOMPARE(tags(false), localBefore);
        QCOMPARE(userRows, 1);
        QCOMPARE(contactsU, 1);
        QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM utilisateur").toInt(), cloudUsersBefore);
        QVERIFY(store.contains(CredentialStore::mailPasswordKey(u)));
        return;
    }
    QCOMPARE(userRows, 0);
    QVERIFY(!store.contains(CredentialStore::mailPasswordKey(u)));
    if (registered) {
        // "own draft", "own mailed", "sent by C" and "taken by C" are gone. The list is written in
        // QString order, upper case first, to match tags().
        QCOMPARE(tags(false), (QStringList{"V hand-entered lab", "V sent", "own imported"}));
        QCOMPARE(contactsU, 0);
        // Only a user row of this company goes.
        QCOMPARE(cloudUser(c, "nom").isNull(), !foreignCloudUser);
    } else {
        // Only "own draft" and "own mailed" go on this path. Sorted in code so that the list
        // follows the same order as tags().
        QStringList expected{"V hand-entered lab", "V sent", "own imported", "sent by C", "taken by C"};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(tags(false), expected);
        QCOMPARE(contactsU, 1); // kept on this path
        QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM utilisateur").toInt(), cloudUsersBefore);
    }
}

void TestUtilisateur::registerAndSynchronise()
{
    addLocalUser(1, "Martin", utc(2023, 4, 5, 10), 0, {{"prenom", "Anne"}});
    utilisateur user(sql.get());
    QVERIFY(user.connect(1));
    // Taken from the cloud server's clock and read the same way as derniere_connection, so the two
    // compare without a zone conversion. The second taken off allows for rounding.
    const QDateTime before = fx->scalarCloud("SELECT NOW()").toDateTime().addSecs(-1);

    // The company comes from the login, whatever id the caller gives.
    const uint idCloud = user.registerOnCloud(lab);
    QVERIFY(idCloud > 0);
    // The new cloud id has to arrive in three places: the return value, the object and the local
    // row. Without the local one, the next login would take the user for unregistered.
    QCOMPARE(user.idCloud, idCloud);
    QCOMPARE(localUser(1, "idCloud").toUInt(), idCloud);
    QCOMPARE(cloudUser(idCloud, "nom").toString(), QStringLiteral("Martin"));
    QCOMPARE(cloudUser(idCloud, "prenom").toString(), QStringLiteral("Anne"));
    QCOMPARE(cloudUser(idCloud, "telephone").toString(), QStringLiteral("Dr."));
    QCOMPARE(cloudUser(idCloud, "idSocieteCloud").toUInt(), company);
    // Compared as text, so the zone the driver puts on the value plays no part: the local creation
    // date must arrive with the same clock reading.
    QCOMPARE(cloudUser(idCloud, "date_inscription").toDateTime().toString("yyyy-MM-dd hh:mm:ss"),
             QStringLiteral("2023-04-05 10:00:00"));
    QVERIFY(cloudUser(idCloud, "derniere_connection").toDateTime() >= before);

    // A later login pushes the local values and the mail account, never the password.
    QVERIFY(fx->execCloud("UPDATE utilisateur SET derniere_connection = '2000-01-01' "
                          "WHERE idUtilisateurCloud = ?",
                          {idCloud}));
    // Only the object's fields change here; the local row still says "Martin". The cloud receiving
    // "Martin-Roy" shows that synchroniseCloud() sends what the object holds.
    user.nom = "Martin-Roy";
    user.telephone = "Pr.";
    QVERIFY(user.setMailData("anne@cabinet.test", "pw", "", 1));
    QVERIFY(user.synchroniseCloud(company));
    QCOMPARE(cloudUser(idCloud, "nom").toString(), QStringLiteral("Martin-Roy"));
    QCOMPARE(cloudUser(idCloud, "telephone").toString(), QStringLiteral("Pr."));
    QCOMPARE(cloudUser(idCloud, "mail").toString(), QStringLiteral("anne@cabinet.test"));
    QCOMPARE(cloudUser(idCloud, "mailServer").toString(), QStringLiteral("smtp.cabinet.test"));
    QCOMPARE(cloudUser(idCloud, "mailType").toInt(), 1);
    QVERIFY(cloudUser(idCloud, "derniere_connection").toDateTime() >= before);

    // Not registered: no row changes, still a success.
    QVERIFY(sql->synchroniseUserToCloud({"X", "Y", "Z", "0", "1", "", "", "0"}, QDateTime(), 0));
    QCOMPARE(cloudUser(idCloud, "nom").toString(), QStringLiteral("Martin-Roy"));

    useWrongPassword();
    // Has to exist before the call whose messages it is to catch.
    DbFixture::LogCapture log;
    QVERIFY(!user.synchroniseCloud(company));
    QVERIFY(log.contains(" Problem of synchronisation of local user into the cloud ..."));
}

void TestUtilisateur::registerFailures_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::newRow("cloud unreachable") << false;
    QTest::newRow("company of the login not on the cloud") << true;
}

// A failed registration leaves nothing half done: it returns 0, the object and the local row keep
// cloud id 0, and the cloud has no new user. The count can be compared with 0 because init()
// emptied the table.
void TestUtilisateur::registerFailures()
{
    QFETCH(bool, reachable);
    addLocalUser(1, "Martin");
    if (reachable)
        QVERIFY(fx->execCloud("DELETE FROM societe WHERE idSocieteCloud = ?", {company}));
    else
        useWrongPassword();
    utilisateur user(sql.get());
    QVERIFY(user.connect(1));
    QCOMPARE(user.registerOnCloud(company), 0u);
    QCOMPARE(user.idCloud, 0u);
    QCOMPARE(localUser(1, "idCloud").toUInt(), 0u);
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM utilisateur").toInt(), 0);
}

void TestUtilisateur::synchroniseKeepsOtherCompaniesRows()
{
    const uint foreign = addCloudUser(lab, "Autre", "Paul", "M.");
    // A foreign id gives success with no row changed, just like cloud id 0 in
    // registerAndSynchronise(). The return value therefore does not tell a caller that something
    // was written.
    QVERIFY(
        sql->synchroniseUserToCloud({"Pirate", "P", "Dr.", "0", "1", "x@y.test", "s", "1"}, utc(2020, 1, 1), foreign));
    QCOMPARE(cloudUser(foreign, "nom").toString(), QStringLiteral("Autre"));
    QCOMPARE(cloudUser(foreign, "idSocieteCloud").toUInt(), lab);
}

void TestUtilisateur::cloudNames_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("prenom");
    QTest::addColumn<QString>("nom");
    QTest::addColumn<int>("row"); // 0 no row, 1 row, -1 cloud unreachable
    QTest::addColumn<QString>("printed");
    QTest::newRow("title and names") << "Dr."
                                     << "Anne"
                                     << "Martin" << 1 << "Dr. Anne Martin";
    QTest::newRow("no title") << ""
                              << "Anne"
                              << "Martin" << 1 << "Anne Martin";
    // The space between first name and name is there even when the name is empty, hence "Anne "
    // with its trailing space. The one after the title is dropped with the title, as "Anne Martin"
    // shows.
    QTest::newRow("first name only") << ""
                                     << "Anne"
                                     << "" << 1 << "Anne ";
    QTest::newRow("no such user") << ""
                                  << ""
                                  << "" << 0 << "";
    QTest::newRow("cloud unreachable") << "Dr."
                                       << "Anne"
                                       << "Martin" << -1 << "";
}

void TestUtilisateur::cloudNames()
{
    QFETCH(QString, title);
    QFETCH(QString, prenom);
    QFETCH(QString, nom);
    QFETCH(int, row);
    QFETCH(QString, printed);
    uint id = addCloudUser(company, nom, prenom, title);
    // A row is inserted in every case; moving the id 1000 past it gives a number that matches
    // none.
    if (row == 0)
        id += 1000;
    if (row < 0)
        useWrongPassword();
    DbFixture::LogCapture log;
    QCOMPARE(sql->getUserNameForPrinter(id), printed);
    const QStringList names = sql->selectNomUsercloud(id);
    const QStringList full = sql->selectUserCloud(id);
    // The two lists differ on failure: selectNomUsercloud() gives an empty list, selectUserCloud()
    // three empty texts. A missing row instead gives empty texts in both, so the size of the first
    // must be checked before indexing it.
    if (row < 0) {
        QCOMPARE(names, QStringList());
        QCOMPARE(full, (QStringList{"", "", ""}));
        QCOMPARE(log.count("-> db : Cloud on"), 0);
    } else {
        QCOMPARE(names, (QStringList{nom, prenom}));
        QCOMPARE(full, (QStringList{nom, prenom, title}));
        // Three calls, three connections: each function opens and closes its own.
        QCOMPARE(log.count("-> db : Cloud on"), 3);
        QCOMPARE(log.count("-> db : Cloud off"), 3);
    }
}

void TestUtilisateur::mailAccount_data()
{
    QTest::addColumn<QString>("mail");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("storedServer");
    QTest::newRow("server from the domain") << "anne@cabinet.test"
                                            << "" << true << "smtp.cabinet.test";
    QTest::newRow("server given") << "anne@cabinet.test"
                                  << "mail.fai.test" << true << "mail.fai.test";
    QTest::newRow("two at signs") << "anne@b.test@c.test"
                                  << "" << true << "smtp.b.test";
    // An empty address is a valid way to store "no account", unlike "anne" or "anne@", which have
    // text but no domain to build a server name from.
    QTest::newRow("empty address and server") << ""
                                              << "" << true << "";
    QTest::newRow("no at sign") << "anne"
                                << "" << false << "";
    QTest::newRow("ends with the at sign") << "anne@"
                                           << "" << false << "";
}

void TestUtilisateur::mailAccount()
{
    QFETCH(QString, mail);
    QFETCH(QString, server);
    QFETCH(bool, ok);
    QFETCH(QString, storedServer);
    // A row of an earlier installation: the compressed password goes with any write.
    addLocalUser(
        1, "Martin", utc(2023, 1, 1), 0,
        {{"mail", "old@old.test"}, {"mailServer", "smtp.old.test"}, {"mailMdp", qCompress(QByteArray("ancien"))}});
    utilisateur user(sql.get());
    QVERIFY(user.connect(1));
    const QString key = CredentialStore::mailPasswordKey(1);
    // Otherwise the refused rows would find the moved password under this key and fail the check
    // that nothing was stored.
    store.remove(key); // connect moved the old one into the store
    DbFixture::LogCapture log;
    QCOMPARE(user.setMailData(mail, "mot de passe", server, 1), ok);
    if (!ok) {
        QVERIFY(log.contains("erreur de détermination de server Email"));
        QCOMPARE(localUser(1, "mail").toString(), QStringLiteral("old@old.test"));
        QVERIFY(!store.contains(key));
        return;
    }
    QCOMPARE(user.mailServer, storedServer);
    QCOMPARE(localUser(1, "mail").toString(), mail);
    QCOMPARE(localUser(1, "mailServer").toString(), storedServer);
    QCOMPARE(localUser(1, "mailType").toInt(), 1);
    QVERIFY(localUser(1, "mailMdp").isNull());
    QCOMPARE(store.value(key), QStringLiteral("mot de passe"));
    // The password must not show up in any message logged while it was being stored.
    QVERIFY(!log.contains("mot de passe"));

    // A fresh login reads the password from the store.
    utilisateur again(sql.get());
    QVERIFY(again.connect(1));
    QCOMPARE(again.mailMdp, QStringLiteral("mot de passe"));

    // Removing the account: fields in memory, then the row and the entry.
    again.deleteMail();
    QCOMPARE(again.mail, QString());
    QCOMPARE(again.mailMdp, QString());
    QVERIFY(sql->deleteUserMailDate(1));
    QCOMPARE(localUser(1, "mail").toString(), QString());
    QCOMPARE(localUser(1, "mailServer").toString(), QString());
    QCOMPARE(localUser(1, "mailType").toInt(), 0);
    QVERIFY(!store.contains(key));
}

// The address and its password change together: when the store refuses the password, the row keeps
// the old address. connect() must still succeed, so a broken store does not lock the user out.
void TestUtilisateur::mailAccountStoreFailure()
{
    addLocalUser(1, "Martin", utc(2023, 1, 1), 0, {{"mail", "old@old.test"}});
    store.setFailing(true);
    utilisateur user(sql.get());
    QVERIFY(user.connect(1));
    QVERIFY(!user.setMailData("anne@cabinet.test", "pw", "", 0));
    QCOMPARE(localUser(1, "mail").toString(), QStringLiteral("old@old.test"));
    QVERIFY(!sql->deleteUserMailDate(1)); // the row is cleared, the entry may remain
    store.setFailing(false);
}

void TestUtilisateur::legacyPassword_data()
{
    QTest::addColumn<QByteArray>("legacy");
    QTest::addColumn<QString>("inStore"); // entry before login ("" none)
    QTest::addColumn<bool>("storeFails");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("columnCleared");
    // qCompress() puts the unpacked length in four bytes, high byte first, before the zlib data.
    // The damaged rows below play on that header.
    const QByteArray old = qCompress(QStringLiteral("héritage").toUtf8());
    QTest::newRow("compressed password") << old << "" << false << "héritage" << true;
    // The explicit length 8 keeps the bytes after the zero in the packed value; without it
    // QByteArray would stop at "abc" and the row would test nothing.
    QTest::newRow("cut at the first zero byte")
        << qCompress(QByteArray("abc\0rest", 8)) << "" << false << "abc" << true;
    // The header announces 8 bytes, but the 7 that follow are no zlib data. The value gives no
    // password and stays in the column.
    QTest::newRow("damaged value") << QByteArray("\x00\x00\x00\x08garbage", 11) << "" << false << "" << false;
    // The header announces 0x7fffffff bytes, about 2 GB, with two bytes behind it. Login must get
    // past this without a password and without failing.
    QTest::newRow("huge announced size") << QByteArray("\x7f\xff\xff\xff\x78\x9c", 6) << "" << false << "" << false;
    // An entry in the store wins over the column, and the column is then left alone.
    QTest::newRow("the store already holds one") << old << "nouveau" << false << "nouveau" << false;
    // The old password still works for this session, and the column keeps it because it is the
    // only copy.
    QTest::newRow("store unreachable") << old << "" << true << "héritage" << false;
    QTest::newRow("no password") << QByteArray() << "" << false << "" << false;
}

void TestUtilisateur::legacyPassword()
{
    QFETCH(QByteArray, legacy);
    QFETCH(QString, inStore);
    QFETCH(bool, storeFails);
    QFETCH(QString, password);
    QFETCH(bool, columnCleared);
    // An empty `legacy` becomes a null QVariant of byte array type, so the column gets NULL
    // instead of an empty value.
    addLocalUser(1, "Martin", utc(2023, 1, 1), 0,
                 {{"mailMdp", legacy.isEmpty() ? QVariant(QVariant::ByteArray) : QVariant(legacy)}});
    const QString key = CredentialStore::mailPasswordKey(1);
    if (!inStore.isEmpty())
        store.write(key, inStore);
    // Switched on only after the entry is in place, and off again right after the login, so that
    // just connect() meets the failing store.
    store.setFailing(storeFails);
    utilisateur user(sql.get());
    QVERIFY(user.connect(1));
    store.setFailing(false);
    QCOMPARE(user.mailMdp, password);
    if (columnCleared) {
        QVERIFY(localUser(1, "mailMdp").isNull());
        QCOMPARE(store.value(key), password);
    } else if (!legacy.isEmpty()) {
        QCOMPARE(localUser(1, "mailMdp").toByteArray(), legacy);
    }
    // When nothing was moved, no entry may appear either, for instance an empty one made from a
    // damaged value.
    if (inStore.isEmpty() && !columnCleared)
        QVERIFY(!store.contains(key));

    // Storing the account again always leaves the column empty.
    QVERIFY(user.setMailData("a@b.test", "neuf", "", 0));
    QVERIFY(localUser(1, "mailMdp").isNull());
    utilisateur again(sql.get());
    QVERIFY(again.connect(1));
    QCOMPARE(again.mailMdp, QStringLiteral("neuf"));
}

void TestUtilisateur::objectConnect()
{
    utilisateur user(sql.get());
    QCOMPARE(user.idUtilisateur, -1);
    QVERIFY(user.nom.isEmpty() && user.prenom.isEmpty() && user.mail.isEmpty());
    QVERIFY(user.mailMdp.isEmpty() && user.mailServer.isEmpty() && user.teintier.isEmpty());
    QCOMPARE(user.idCloud, 0u);
    QCOMPARE(user.mailType, 0);
    QVERIFY(!user.date.isValid());

    addLocalUser(5, "Martin", utc(2023, 4, 5, 10), 321,
                 {{"prenom", "Anne"},
                  {"telephone", "Dr."},
                  {"mail", "anne@c.test"},
                  {"mailServer", "smtp.c.test"},
                  {"mailType", 1},
                  {"teintier", "VITA classical"},
                  {"defShade", 7}});
    store.write(CredentialStore::mailPasswordKey(5), "pw5");
    QVERIFY(user.connect(5));
    QCOMPARE(user.idUtilisateur, 5);
    QCOMPARE(user.nom, QStringLiteral("Martin"));
    QCOMPARE(user.prenom, QStringLiteral("Anne"));
    // The object hands out the creation date as UTC; read as local time it would be another
    // instant outside UTC.
    QCOMPARE(user.date, utc(2023, 4, 5, 10));
    QCOMPARE(user.telephone, QStringLiteral("Dr."));
    QCOMPARE(user.idCloud, 321u);
    QCOMPARE(user.mail, QStringLiteral("anne@c.test"));
    QCOMPARE(user.mailMdp, QStringLiteral("pw5"));
    QCOMPARE(user.mailServer, QStringLiteral("smtp.c.test"));
    QCOMPARE(user.mailType, 1);
    QCOMPARE(user.teintier, QStringLiteral("VITA classical"));

    // A missing user: false, one loadingStop, nothing changed.
    QSignalSpy stops(&user, &utilisateur::loadingStop);
    // Both spies are attached after the successful login, so they count only the signals of the
    // failed one.
    QSignalSpy starts(&user, &utilisateur::loadingStart);
    // loadingStop comes here without a loadingStart, so a receiver must accept an unmatched stop.
    // The former user's values stay in the object, password included: callers have to look at the
    // return value.
    QVERIFY(!user.connect(99));
    QCOMPARE(stops.count(), 1);
    QCOMPARE(starts.count(), 0);
    QCOMPARE(user.idUtilisateur, 5);
    QCOMPARE(user.nom, QStringLiteral("Martin"));
    QCOMPARE(user.mailMdp, QStringLiteral("pw5"));
}

void TestUtilisateur::objectProgressSignals_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::newRow("deleted") << true;
    QTest::newRow("refused") << false;
}

// The user is unregistered, yet a wrong cloud password is enough for a refusal. Either way there
// must be one start, steps of 1 and one stop at the end, or a progress display would stay open.
void TestUtilisateur::objectProgressSignals()
{
    QFETCH(bool, reachable);
    addLocalUser(2, "Martin");
    utilisateur user(sql.get());
    QVERIFY(user.connect(2));
    if (!reachable)
        useWrongPassword();
    QStringList events;
    QObject::connect(&user, &utilisateur::loadingStart, [&]() { events << "start"; });
    QObject::connect(&user, &utilisateur::loadingInc, [&](int step) { events << (step == 1 ? "inc" : "bad step"); });
    QObject::connect(&user, &utilisateur::loadingStop, [&]() { events << "stop"; });
    QCOMPARE(user.deleteUser(), reachable);
    // Checked first because first() and last() must not be called on an empty list.
    QVERIFY(events.size() >= 2);
    QCOMPARE(events.first(), QStringLiteral("start"));
    QCOMPARE(events.last(), QStringLiteral("stop"));
    QCOMPARE(events.count("start"), 1);
    QCOMPARE(events.count("stop"), 1);
    QCOMPARE(events.count("bad step"), 0);
    QCOMPARE(user.idUtilisateur, 2); // the object keeps the deleted user's values
    QCOMPARE(localUser(2, "nom").isNull(), reachable);
}

void TestUtilisateur::objectCountsAndLocalWrites()
{
    const uint c = 555;
    addLocalUser(1, "Martin", utc(2023, 1, 1), c);
    addLocalUser(2, "Autre");
    utilisateur user(sql.get());
    QVERIFY(user.connect(1));

    addCase("draft", {{"idUser", 1}});
    addCase("sent",
            {{"idUser", 1}, {"avancement", 1}, {"idCloudUser1", c}, {"idCloudFiche", 1}, {"idCloudSociete2", lab}});
    addCase("taken", {{"idUser", 1},
                      {"avancement", 2},
                      {"idCloudUser2", c},
                      {"idCloudFiche", 2},
                      {"idCloudSociete2", company},
                      {"send", 1}});
    addCase("untaken", {{"idUser", 1},
                        {"avancement", 1},
                        {"idCloudUser2", 0},
                        {"idCloudFiche", 3},
                        {"idCloudSociete2", company},
                        {"send", 1}});
    addCase("mailed", {{"idUser", 1}, {"avancement", 4}});
    addCase("closed",
            {{"idUser", 1}, {"avancement", 3}, {"idCloudUser1", c}, {"idCloudFiche", 4}, {"idCloudSociete2", lab}});
    // Belongs to user 2 but holds user 1's cloud number in idCloudUser2; it must not enter user
    // 1's counts.
    const uint others = addCase("other's hand-entered lab", {{"idUser", 2}, {"avancement", 4}, {"idCloudUser2", c}});
    user.getNumberOfFicheUser(company);
    // In progress are "draft", "sent", "taken" and "untaken"; finished are "mailed" (avancement 4)
    // and "closed" (avancement 3).
    QCOMPARE(user.nbFicheCours, 4u);
    QCOMPARE(user.nbFicheTermine, 2u);
    QVERIFY(fx->execLocal("DELETE FROM fiche WHERE idFiche = ?", {others}));

    // Set far back so that any fresh modification date shows as a year after 2000.
    QVERIFY(fx->execLocal("UPDATE utilisateur SET derniere_modification = '2000-01-01' "
                          "WHERE idUtilisateur = 1"));
    QVERIFY(user.updateUtilisateurLocal("Roy", "Anne-Marie", "Pr.", 1));
    QCOMPARE(localUser(1, "nom").toString(), QStringLiteral("Roy"));
    QCOMPARE(localUser(1, "prenom").toString(), QStringLiteral("Anne-Marie"));
    QCOMPARE(localUser(1, "telephone").toString(), QStringLiteral("Pr."));
    QVERIFY(localUser(1, "derniere_modification").toDateTime().date().year() > 2000);
    QCOMPARE(user.nom, QStringLiteral("Martin")); // the caller assigns the fields itself

    DbFixture::LogCapture log;
    QVERIFY(user.ChangeDefaultShade(12));
    QVERIFY(log.contains("Change user prefered fiche"));
    QCOMPARE(localUser(1, "defShade").toUInt(), 12u);
    QVERIFY(sql->updateUserTeintier(1, "3D-Master"));
    QCOMPARE(localUser(1, "teintier").toString(), QStringLiteral("3D-Master"));
    // The change is confined to the given user; user 2 keeps an empty value.
    QCOMPARE(localUser(2, "teintier").toString(), QString());

    // Finished cases go, and the user is logged out.
    QCOMPARE(user.supprimerFicheTerminees(), 2u);
    QCOMPARE(user.idUtilisateur, -1);
    // The deletion set the object's id to -1, so it has to be connected again before it can act
    // for user 1.
    QVERIFY(user.connect(1));
    // With no finished case left nothing is deleted, and the user then stays logged in. The logout
    // depends on something having been removed.
    QCOMPARE(user.supprimerFicheTerminees(), 0u);
    QCOMPARE(user.idUtilisateur, 1);
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestUtilisateur)
#include "tst_utilisateur.moc"
