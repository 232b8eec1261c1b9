/*
 * Exercises the contact methods of SQL_tools on two databases, a local one and a cloud one, both
 * reached directly through DbFixture. A test seeds rows with LabFixture or addContactManuel, calls
 * SQL_tools, then reads the outcome back, often with plain SQL through the fixture so that the
 * check does not rest on the code under test. Captured log lines show whether a call opened and
 * closed the cloud connection. init() empties the tables and builds a new SQL_tools with valid
 * cloud credentials, and cleanup() requires that no cloud connection stays open.
 */
#include <dbfixture.h>
#include <labfixture.h>
#include <sql_tools.h>

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

// Favourite laboratories of a user, against the program's local server and the cloud test
// server: copies from the cloud, hand-entered contacts, refreshes and the in-use checks.
class TestContact : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void userWithoutContacts();
    void addCloudCopiesLabAndReplacesRow();
    void addCloudFailureKeepsExistingRow_data();
    void addCloudFailureKeepsExistingRow();
    void updateContactIgnoresHandEntered();
    void refreshUsesOneCloudConnection();
    void refreshStopsAtLabThatLeftTheCloud();
    void refreshWithoutCloudChangesNothing();
    void cloudContactInUseIsKept();
    void handEnteredContactInUseIsKept();
    void handEnteredContactFieldsAndRename();
    void localLookups();
    void nameLookupFallsBackToCloud();

private:
    // Replaces the password given in init(), so cloud connections tried afterwards on this object
    // fail. It lasts until the next init() builds a new SQL_tools.
    void useWrongPassword() { sql->changePwd(QStringLiteral("not-the-password")); }
    QString contactName(uint idContact)
    {
        return fx->scalarLocal("SELECT contactName FROM contact WHERE IdContact = ?", {idContact}).toString();
    }
    QDateTime lastUse(uint idContact)
    {
        QDateTime d =
            fx->scalarLocal("SELECT contactDateLastUse FROM contact WHERE IdContact = ?", {idContact}).toDateTime();
        // setTimeSpec relabels the value without shifting it: a stored 10:00 stays 10:00 and
        // becomes UTC. Without this it would be taken as local time, and comparisons with
        // currentDateTimeUtc() would be off by the zone's offset.
        d.setTimeSpec(Qt::UTC);
        return d;
    }
    int contactRows(uint idUser)
    {
        return fx->scalarLocal("SELECT COUNT(*) FROM contact WHERE IdUser = ?", {idUser}).toInt();
    }
    // A larger argument gives a more recent date: longAgo(5) is four minutes after longAgo(1).
    // With the small values used here the results stay about ten days old, far from a stamp
    // written during the test.
    static QDateTime longAgo(int minutes) { return QDateTime::currentDateTimeUtc().addDays(-10).addSecs(minutes * 60); }

    // One fixture serves the whole run, while sql is rebuilt by init() for each test, so a changed
    // password does not carry over.
    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
};

void TestContact::initTestCase()
{
    fx = std::make_unique<DbFixture>();
    // When this check fails, Qt Test runs none of the test functions, so they can rely on fx being
    // set.
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
}

void TestContact::init()
{
    DB_REQUIRE_CLOUD(*fx);
    // Exact row counts such as contactRows(3) == 1 hold only if no rows remain from the previous
    // test or data row.
    fx->clearLocal({"contact", "fiche"});
    fx->clearCloud({"societe"});
    sql = std::make_unique<SQL_tools>();
    sql->changeId(DbFixture::cloudLogin());
    sql->changePwd(DbFixture::cloudPassword());
}

void TestContact::cleanup()
{
    // Checked before reset(), since the state is lost with the object. If the check fails the
    // function returns here, and the next init() replaces the object.
    if (sql)
        QVERIFY2(!sql->isCloudOpen(), "an operation left the cloud connection open");
    sql.reset();
}

void TestContact::userWithoutContacts()
{
    QSqlQuery q = sql->getContacts(7);
    // An active query shows that the SELECT ran, so the missing row below means an empty list and
    // not an SQL error.
    QVERIFY(q.isActive());
    QVERIFY(!q.next());
    QVERIFY(sql->updateAllContacts(7));

    // Hand-entered contacts need no cloud: the refresh succeeds even when it is unreachable.
    LabFixture::addLocalContact(*fx, 7, 0, "Manuel");
    // With a wrong password a connection attempt would fail, so success together with no cloud log
    // line shows that none was made.
    useWrongPassword();
    DbFixture::LogCapture log;
    QVERIFY(sql->updateAllContacts(7));
    QCOMPARE(log.count("-> db : Cloud"), 0);
}

void TestContact::addCloudCopiesLabAndReplacesRow()
{
    const uint lab = LabFixture::addCloudCompany(*fx, "1labA", {{"nom", "Labo A"}});
    QVERIFY(lab > 0);
    // The two seconds of slack allow for a stamp stored without fractions: a start at 12:00:05.7
    // gives 12:00:03.7, and a stored 12:00:05 still passes.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    {
        DbFixture::LogCapture log;
        QVERIFY(sql->addContactCloud(3, lab));
        QCOMPARE(log.count("-> db : Cloud on"), 1);
        QCOMPARE(log.count("-> db : Cloud off"), 1);
    }
    QSqlQuery q = sql->getContacts(3);
    QVERIFY(q.next());
    // Columns are read by position: 0 is the contact id, 1 the user, 2 the cloud laboratory, 3 to
    // 8 and 10 the texts. Only the name was given above; the other expected texts are the defaults
    // addCloudCompany builds from "1labA".
    const uint firstId = q.value(0).toUInt();
    QCOMPARE(q.value(1).toUInt(), 3u);
    QCOMPARE(q.value(2).toUInt(), lab);
    QCOMPARE(q.value(3).toString(), QString("Labo A"));
    QCOMPARE(q.value(4).toString(), QString("Cpl 1labA"));
    QCOMPARE(q.value(5).toString(), QString("75001"));
    QCOMPARE(q.value(6).toString(), QString("Paris"));
    QCOMPARE(q.value(7).toString(), QString("0102030405"));
    QCOMPARE(q.value(8).toString(), QString("1labA@labs.test"));
    QCOMPARE(q.value(10).toString(), QString("1 rue 1labA"));
    QVERIFY(lastUse(firstId) >= before);
    QVERIFY(!q.next());

    // Another user's row for the same laboratory is not touched by a re-add.
    const uint other = LabFixture::addLocalContact(*fx, 4, lab, "Chez l'autre");

    // Re-adding replaces the user's row: one row, new id, fresh values.
    QVERIFY(fx->execCloud("UPDATE societe SET nom = 'Labo A bis' WHERE idSocieteCloud = ?", {lab}));
    // Ageing the old row first shows that the replacement gets a new stamp and does not inherit
    // the previous one.
    QVERIFY(fx->execLocal("UPDATE contact SET contactDateLastUse = ? WHERE IdContact = ?", {longAgo(0), firstId}));
    QVERIFY(sql->addContactCloud(3, lab));
    QCOMPARE(contactRows(3), 1);
    const uint secondId = fx->scalarLocal("SELECT IdContact FROM contact WHERE IdUser = 3").toUInt();
    // The id changes on a re-add, so a caller that kept firstId no longer finds the contact.
    QVERIFY(secondId > firstId);
    QCOMPARE(contactName(secondId), QString("Labo A bis"));
    QVERIFY(lastUse(secondId) >= before);
    QCOMPARE(contactName(other), QString("Chez l'autre"));
}

void TestContact::addCloudFailureKeepsExistingRow_data()
{
    QTest::addColumn<bool>("unreachable");
    QTest::newRow("laboratory not on the cloud") << false;
    QTest::newRow("cloud unreachable") << true;
}

// The existing row must survive both failures: the laboratory is gone while the connection works,
// or the laboratory exists but the connection fails. An add that removed the old row for good
// before having the cloud data would lose the contact here.
void TestContact::addCloudFailureKeepsExistingRow()
{
    QFETCH(bool, unreachable);
    const uint lab = LabFixture::addCloudCompany(*fx, "1labB");
    const uint existing = LabFixture::addLocalContact(*fx, 3, lab, "Ancien");
    if (unreachable)
        useWrongPassword();
    else
        QVERIFY(fx->execCloud("DELETE FROM societe WHERE idSocieteCloud = ?", {lab}));
    QVERIFY(!sql->addContactCloud(3, lab));
    QCOMPARE(contactRows(3), 1);
    QCOMPARE(contactName(existing), QString("Ancien"));
}

void TestContact::updateContactIgnoresHandEntered()
{
    // Cloud id 0 marks a hand-entered contact. Updating it counts as success, yet it opens no
    // connection and leaves even the last-use date alone.
    const uint manual = LabFixture::addLocalContact(*fx, 3, 0, "Manuel", longAgo(0));
    const QDateTime stamp = lastUse(manual);
    DbFixture::LogCapture log;
    QVERIFY(sql->updateContact(3, 0));
    QVERIFY(log.contains("Try updating non-cloud contact. Ignoring."));
    QCOMPARE(log.count("-> db : Cloud"), 0);
    QCOMPARE(lastUse(manual), stamp);
}

void TestContact::refreshUsesOneCloudConnection()
{
    const uint labA = LabFixture::addCloudCompany(*fx, "1labA", {{"nom", "A neuf"}, {"mail", "a@new.test"}});
    const uint labB = LabFixture::addCloudCompany(*fx, "1labB", {{"nom", "B neuf"}});
    const uint a = LabFixture::addLocalContact(*fx, 3, labA, "A ancien", longAgo(1));
    // By date and by id the hand-entered contact lies between the two cloud ones, so the refresh
    // has to step over it without closing and reopening the connection.
    const uint m = LabFixture::addLocalContact(*fx, 3, 0, "Manuel", longAgo(2));
    const uint b = LabFixture::addLocalContact(*fx, 3, labB, "B ancien", longAgo(3));
    // Same laboratory, other user: the refresh must select its rows by user as well as by cloud
    // id.
    const uint otherUser = LabFixture::addLocalContact(*fx, 4, labA, "A chez 4", longAgo(4));

    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    DbFixture::LogCapture log;
    QVERIFY(sql->updateAllContacts(3));
    QCOMPARE(log.count("-> db : Cloud on"), 1);
    QCOMPARE(log.count("-> db : Cloud off"), 1);

    QCOMPARE(contactName(a), QString("A neuf"));
    QCOMPARE(fx->scalarLocal("SELECT email FROM contact WHERE IdContact = ?", {a}).toString(), QString("a@new.test"));
    QCOMPARE(contactName(b), QString("B neuf"));
    QVERIFY(lastUse(a) >= before);
    QVERIFY(lastUse(b) >= before);
    QCOMPARE(contactName(m), QString("Manuel"));
    QVERIFY(lastUse(m) < before);
    QCOMPARE(contactName(otherUser), QString("A chez 4"));

    // After the refresh the cloud contacts come first in the list.
    QSqlQuery q = sql->getContacts(3);
    QStringList order;
    while (q.next())
        order << q.value(3).toString();
    // Both refreshed contacts may carry the same stamp, so their relative order is left unchecked;
    // "Manuel" kept its old date and must come last.
    QCOMPARE(order.last(), QString("Manuel"));
}

void TestContact::refreshStopsAtLabThatLeftTheCloud()
{
    // Dates follow the insertion order, so that the server's order is the same either way.
    const uint lab1 = LabFixture::addCloudCompany(*fx, "1lab1", {{"nom", "Un neuf"}});
    const uint lab2 = LabFixture::addCloudCompany(*fx, "1lab2");
    const uint lab3 = LabFixture::addCloudCompany(*fx, "1lab3", {{"nom", "Trois neuf"}});
    const uint c1 = LabFixture::addLocalContact(*fx, 3, lab1, "Un", longAgo(1));
    const uint c2 = LabFixture::addLocalContact(*fx, 3, lab2, "Deux", longAgo(2));
    const uint c3 = LabFixture::addLocalContact(*fx, 3, lab3, "Trois", longAgo(3));
    QVERIFY(fx->execCloud("DELETE FROM societe WHERE idSocieteCloud = ?", {lab2}));

    // The refresh is not all or nothing. The first contact is updated and stays so, the second
    // finds no laboratory and ends the loop with false, and the third is never reached, though its
    // laboratory still exists.
    QVERIFY(!sql->updateAllContacts(3));
    QCOMPARE(contactName(c1), QString("Un neuf"));
    QCOMPARE(contactName(c2), QString("Deux"));
    QCOMPARE(contactName(c3), QString("Trois"));
    QCOMPARE(contactRows(3), 3);
}

void TestContact::refreshWithoutCloudChangesNothing()
{
    const uint lab = LabFixture::addCloudCompany(*fx, "1lab1", {{"nom", "Neuf"}});
    const uint c = LabFixture::addLocalContact(*fx, 3, lab, "Ancien", longAgo(0));
    useWrongPassword();
    QVERIFY(!sql->updateAllContacts(3));
    // The single-contact refresh has to report the failed connection as well, not just the full
    // one.
    QVERIFY(!sql->updateContact(3, lab));
    QCOMPARE(contactName(c), QString("Ancien"));
}

void TestContact::cloudContactInUseIsKept()
{
    const uint lab = LabFixture::addCloudCompany(*fx, "1labA");
    const uint mine = LabFixture::addLocalContact(*fx, 3, lab, "A");
    const uint theirs = LabFixture::addLocalContact(*fx, 4, lab, "A");
    // A finished case of the owner blocks the deletion; the other user's case does not
    // block his own.
    const uint caseId = LabFixture::addLocalCase(*fx, 3, lab, 0, {{"avancement", 3}});
    DbFixture::LogCapture log;
    // The result reads the other way round from the add and update methods: true means the contact
    // is in use and was kept, false that it was deleted. Here the case of user 3 gives true and
    // leaves one row, while user 4 gets false and ends with none.
    QVERIFY(sql->deleteContactCloud(mine, 3, lab));
    QVERIFY(log.contains("Nb contacts cloud"));
    QCOMPARE(contactRows(3), 1);
    QVERIFY(!sql->deleteContactCloud(theirs, 4, lab));
    QCOMPARE(contactRows(4), 0);

    QVERIFY(fx->execLocal("DELETE FROM fiche WHERE idFiche = ?", {caseId}));
    QVERIFY(!sql->deleteContactCloud(mine, 3, lab));
    QCOMPARE(contactRows(3), 0);
}

void TestContact::handEnteredContactInUseIsKept()
{
    const uint c = LabFixture::addLocalContact(*fx, 3, 0, "Manuel");
    // Cases aimed elsewhere do not block: another contact, or a cloud laboratory whose
    // taking user happens to carry the same number.
    LabFixture::addLocalCase(*fx, 3, 0, c + 1000);
    // Contact c is named here too, but the non-zero laboratory 55 makes it a cloud case. The
    // in-use check must therefore ask for laboratory 0 as well as the contact id.
    LabFixture::addLocalCase(*fx, 3, 55, c);
    const uint caseId = LabFixture::addLocalCase(*fx, 3, 0, c, {{"avancement", 4}});
    DbFixture::LogCapture log;
    // Three cases exist but just one counts. The result is 1 while that case blocks the deletion
    // and 0 once the contact is gone, even though the other two cases remain.
    QCOMPARE(sql->deleteContact(c, 3), 1);
    QVERIFY(log.contains(" nb contacts "));
    QCOMPARE(contactRows(3), 1);

    QVERIFY(fx->execLocal("DELETE FROM fiche WHERE idFiche = ?", {caseId}));
    QCOMPARE(sql->deleteContact(c, 3), 0);
    QCOMPARE(contactRows(3), 0);
}

void TestContact::handEnteredContactFieldsAndRename()
{
    // The list order is a contract with addContactManuel and updateContactManuel: items 0 to 5 go
    // to columns 3 to 8 and item 6 to column 10. The mail, item 5, is thus read back from column
    // 8.
    const QStringList fields{"Labo Main",  "Prothèses",      "69002",          "Lyon",
                             "0478000000", "main@labo.test", "3 quai du Rhône"};
    QVERIFY(sql->addContactManuel(3, fields));
    QSqlQuery q = sql->getContacts(3);
    QVERIFY(q.next());
    const uint c = q.value(0).toUInt();
    QCOMPARE(q.value(2).toUInt(), 0u);
    QStringList stored;
    for (int pos : {3, 4, 5, 6, 7, 8, 10})
        stored << q.value(pos).toString();
    QCOMPARE(stored, fields);
    // Column 9 has no entry in the field list; the add must fill it itself.
    QVERIFY(!q.value(9).isNull());

    // Cases of every user and every state that aim at the contact get the new name.
    const uint mine0 = LabFixture::addLocalCase(*fx, 3, 0, c);
    const uint mine3 = LabFixture::addLocalCase(*fx, 3, 0, c, {{"avancement", 3}});
    const uint otherUser = LabFixture::addLocalCase(*fx, 9, 0, c);
    // These two must keep their name: one belongs to cloud laboratory 55, the other points at
    // contact c + 1. Both start with the fixture's "Ancien nom", which the checks below expect
    // unchanged.
    const uint cloudLab = LabFixture::addLocalCase(*fx, 3, 55, c);
    const uint otherContact = LabFixture::addLocalCase(*fx, 3, 0, c + 1);

    QStringList edited = fields;
    edited[0] = "Labo Nouveau";
    edited[5] = "nouveau@labo.test";
    QVERIFY(sql->updateContactManuel(c, edited));
    QCOMPARE(contactName(c), QString("Labo Nouveau"));
    QCOMPARE(sql->getContactWithIdContact(c).value(8).toString(), QString("nouveau@labo.test"));
    // Reads the laboratory name stored in the case itself. It is a copy, which is why renaming a
    // contact must also update the cases.
    const auto target = [this](uint idFiche) {
        return fx->scalarLocal("SELECT nom_societe2 FROM fiche WHERE idFiche = ?", {idFiche}).toString();
    };
    QCOMPARE(target(mine0), QString("Labo Nouveau"));
    QCOMPARE(target(mine3), QString("Labo Nouveau"));
    QCOMPARE(target(otherUser), QString("Labo Nouveau"));
    QCOMPARE(target(cloudLab), QString("Ancien nom"));
    QCOMPARE(target(otherContact), QString("Ancien nom"));

    // A cloud contact's id leaves that contact as it was.
    const uint cloudContact = LabFixture::addLocalContact(*fx, 3, 77, "Nuage");
    // The call returns true although nothing changed, so the result does not prove that a contact
    // was edited.
    QVERIFY(sql->updateContactManuel(cloudContact, edited));
    QCOMPARE(contactName(cloudContact), QString("Nuage"));

    // A short field list gives empty texts, not a crash.
    QVERIFY(sql->addContactManuel(5, {"Seul"}));
    QCOMPARE(fx->scalarLocal("SELECT adresse FROM contact WHERE IdUser = 5").toString(), QString());
}

void TestContact::localLookups()
{
    const uint older = LabFixture::addLocalContact(*fx, 3, 41, "Ancien", longAgo(1));
    // Inserted second and dated four minutes later, this contact must come first: the list runs
    // from the latest use to the oldest.
    const uint newer = LabFixture::addLocalContact(*fx, 3, 0, "Récent", longAgo(5));
    LabFixture::addLocalContact(*fx, 4, 41, "Autre");

    QSqlQuery list = sql->getContacts(3);
    // The eleven columns are positions 0 to 10, the ones read by number throughout these tests;
    // changing the SELECT would shift them.
    QCOMPARE(list.record().count(), 11);
    QVERIFY(list.next());
    QCOMPARE(list.value(0).toUInt(), newer);
    QVERIFY(list.next());
    QCOMPARE(list.value(0).toUInt(), older);
    QVERIFY(!list.next());

    QSqlQuery byCloud = sql->getContact(41);
    // getContact returns its query before the first row, so the caller must call next(). It does
    // not filter by user: the rows of users 3 and 4 give 2.
    QVERIFY(!byCloud.isValid());
    int n = 0;
    while (byCloud.next())
        ++n;
    QCOMPARE(n, 2);
    QSqlQuery first = sql->getContactWithIdCloud(41);
    // This query already stands on its row, as does the one from getContactWithIdContact, so
    // values are read without next(), which would move past it. An unknown id leaves the query
    // invalid.
    QVERIFY(first.isValid());
    QCOMPARE(first.value(2).toUInt(), 41u);
    QSqlQuery one = sql->getContactWithIdContact(newer);
    QVERIFY(one.isValid());
    QCOMPARE(one.value(3).toString(), QString("Récent"));
    QVERIFY(!sql->getContactWithIdContact(newer + 100).isValid());

    QCOMPARE(sql->getContactNameWithIdContact(older), QString("Ancien"));
    QCOMPARE(sql->getContactNameWithIdContact(older + 100), QString());

    // The local look-ups leave the cloud alone.
    DbFixture::LogCapture log;
    sql->getContacts(3);
    sql->getContactWithIdCloud(41);
    sql->getContactNameWithIdContact(older);
    QCOMPARE(log.count("-> db : Cloud"), 0);
}

void TestContact::nameLookupFallsBackToCloud()
{
    const uint lab = LabFixture::addCloudCompany(*fx, "1labN", {{"nom", "Nom du cloud"}});
    // No local contact exists yet, so the name has to come from the cloud. Once one is added
    // below, its own name wins and no connection is opened.
    QCOMPARE(sql->getContactNameWithIdCloud(lab), QString("Nom du cloud"));
    LabFixture::addLocalContact(*fx, 3, lab, "Nom local");
    {
        DbFixture::LogCapture log;
        QCOMPARE(sql->getContactNameWithIdCloud(lab), QString("Nom local"));
        QCOMPARE(log.count("-> db : Cloud"), 0);
    }
    QCOMPARE(sql->getContactNameWithIdCloudonCloud(lab + 1000), QString());
    useWrongPassword();
    // "Nom local" is still in the contact table, so the empty result shows that this variant does
    // not fall back to it. An unknown laboratory and a failed connection look the same to the
    // caller.
    QCOMPARE(sql->getContactNameWithIdCloudonCloud(lab), QString());
}

QTEST_GUILESS_MAIN(TestContact)
#include "tst_contact.moc"
