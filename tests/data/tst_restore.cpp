/*
 * Seeds company and user rows in a cloud database, copies them to the local one with
 * restoreFromCloud(), and compares both sides. init() empties the two tables on each side and
 * gives a new SQL_tools the cloud login, so a test begins with no local company. fx is made once
 * and shared by the whole run, while sql is replaced for each test. The main test goes on to
 * rebuild sql without credentials and lets the restored row supply them; the others cover a
 * company without users, a refused insert, a refused login and another login's company.
 */
#include <companysecret.h>
#include <dbfixture.h>
#include <societe.h>
#include <societefixture.h>
#include <sql_tools.h>

#include <QtTest>

using namespace SocieteFixture;

// The restore of a company and its users from the cloud onto a new computer, as the
// first-start dialog runs it: on the thread pool, then the company object loads it.
class TestRestore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void restoresCompanyAndThreeUsers();
    void companyWithoutUsers();
    void failedUserInsertLeavesLocalAsItWas();
    void unreachableCloudWritesNothing();
    void otherLoginsCompanyIsNotRestored();
    void cleanupTestCase();

private:
    bool restore(uint idCloud);
    QVariant localCount(const QString& table);
    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
};

void TestRestore::initTestCase()
{
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
}

void TestRestore::init()
{
    DB_REQUIRE_CLOUD(*fx);
    // The counts and the SELECTs without a WHERE in the tests rely on these tables holding only
    // what the test itself put there.
    fx->clearLocal({"societe", "utilisateur"});
    fx->clearCloud({"societe", "utilisateur"});
    // What the first-start dialog does with the typed login and password.
    sql = std::make_unique<SQL_tools>();
    // A new object per test also drops the wrong password that one of the tests sets.
    sql->changeId(DbFixture::cloudLogin());
    sql->changePwd(DbFixture::cloudPassword());
}

void TestRestore::cleanup()
{
    if (sql)
        QVERIFY2(!sql->isCloudOpen(), "the shared cloud connection was left open");
    sql.reset();
}

void TestRestore::cleanupTestCase()
{
    fx.reset();
}

// Waits by polling every 10 ms. The calling thread handles no events meanwhile, so the job must be
// able to finish without this thread's event loop.
bool TestRestore::restore(uint idCloud)
{
    SQL_tools* tools = sql.get();
    auto job = tools->run([tools, idCloud]() { return tools->restoreFromCloud(idCloud); });
    while (!job.isFinished())
        QThread::msleep(10);
    return job.result();
}

// The table name is joined into the SQL because a bound value cannot stand for a table name; pass
// literals only.
QVariant TestRestore::localCount(const QString& table)
{
    return fx->scalarLocal("SELECT COUNT(*) FROM " + table);
}

void TestRestore::restoresCompanyAndThreeUsers()
{
    // The cloud says 7 users but only three are seeded, so the local nb_util of 3 checked below
    // must come from counting the restored users.
    const uint id = seedCloudCompany(*fx, DbFixture::cloudLogin(), {{"nb_util", 7}});
    QVERIFY(id > 0);
    QList<uint> userIds;
    for (const QString prenom : {"Alice", "Bruno", "Chloé"})
        userIds << seedCloudUser(*fx, id, "Martin", prenom, prenom == "Bruno" ? 0 : 1);
    // Someone else's user stays out.
    seedCloudUser(*fx, id + 1000, "Autre", "Zoé");

    // value(0) gives an empty string on an empty list, so finding no company fails the comparison
    // instead of reading out of range.
    const QStringList found = sql->isOldSocieteOnCloud();
    QCOMPARE(found.value(0), QString::number(id));
    DbFixture::LogCapture log;
    QVERIFY(restore(found.value(0).toUInt()));
    for (const QString& line : log.lines())
        QVERIFY2(!line.contains(DbFixture::cloudPassword()), qPrintable(line));

    QCOMPARE(localCount("societe").toInt(), 1);
    const uint idSociete = fx->scalarLocal("SELECT idSociete FROM societe").toUInt();
    QCOMPARE(fx->scalarLocal("SELECT nb_util FROM societe").toInt(), 3);
    QCOMPARE(fx->scalarLocal("SELECT idCloud FROM societe").toUInt(), id);
    // Coordinates are kept as whole millionths of a degree: 43296482 here becomes 43.296482 in
    // company.lat below.
    QCOMPARE(fx->scalarLocal("SELECT lat FROM societe").toInt(), 43296482);
    QCOMPARE(fx->scalarLocal("SELECT lon FROM societe").toInt(), -5369780);
    QCOMPARE(fx->scalarLocal("SELECT data_varChar1 FROM societe").toString(), QString("commandes@azur.example.test"));
    // The password must not be stored in clear, yet connect() below has to get it back from this
    // row, so a one-way hash would not do.
    const QString stored = fx->scalarLocal("SELECT mot_de_passe FROM societe").toString();
    QVERIFY(!stored.contains(DbFixture::cloudPassword()));

    QCOMPARE(localCount("utilisateur").toInt(), 3);
    QSqlQuery users(fx->local());
    // Ordering by the local id gives the rows in insertion order, which must match the seeding
    // order in userIds. The count of 3 checked just before keeps at(n) in range.
    QVERIFY(users.exec("SELECT idCloud, idSociete, nom, prenom, date, telephone, "
                       "derniere_modification, mail, mailServer, mailType, mailMdp "
                       "FROM utilisateur ORDER BY idUtilisateur"));
    int n = 0;
    while (users.next()) {
        QCOMPARE(users.value(0).toUInt(), userIds.at(n));
        QCOMPARE(users.value(1).toUInt(), idSociete);
        QCOMPARE(users.value(2).toString(), QString("Martin"));
        QCOMPARE(users.value(4).toDateTime(), QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
        QCOMPARE(users.value(5).toString(), QString("Prothésiste"));
        QCOMPARE(users.value(6).toDateTime(), QDateTime(QDate(2023, 9, 10), QTime(11, 12, 13)));
        QCOMPARE(users.value(7).toString(), users.value(3).toString().toLower() + "@azur.example.test");
        QCOMPARE(users.value(8).toString(), QString("smtp.azur.example.test"));
        // Row 1 is Bruno, the one user seeded with 0 as last argument.
        QCOMPARE(users.value(9).toInt(), n == 1 ? 0 : 1);
        // The mail password is not brought back; the user row keeps NULL.
        QVERIFY(users.value(10).isNull());
        ++n;
    }
    QCOMPARE(n, 3);

    // A fresh start of the program: nothing but the local row gives the credentials.
    sql = std::make_unique<SQL_tools>();
    // An empty id here proves that the login found after connect() was read from the local row.
    QCOMPARE(sql->getId(), QString());
    societe company(sql.get());
    QVERIFY(company.connect());
    QCOMPARE(company.login, DbFixture::cloudLogin());
    QCOMPARE(company.mot_de_passe, DbFixture::cloudPassword());
    QCOMPARE(company.type, QString("0"));
    QCOMPARE(company.idCloud, id);
    QCOMPARE(company.nb_util, 3u);
    QCOMPARE(company.nom, QString("Laboratoire Azur"));
    QCOMPARE(company.date, QDateTime(QDate(2019, 1, 2), QTime(3, 4, 5)));
    QCOMPARE(company.lat, 43.296482);
    QCOMPARE(company.getMail(), QString("commandes@azur.example.test"));

    // The next cloud operations open with the restored credentials.
    log.clear();
    // This call and synchroniseCloud() each open the cloud once, hence the two "Cloud on" lines
    // expected since the log was cleared.
    QCOMPARE(sql->isOldSocieteOnCloud().value(0), QString::number(id));
    QVERIFY(company.synchroniseCloud());
    QCOMPARE(log.count("-> db : Cloud failed to open"), 0);
    QCOMPARE(log.count("-> db : Cloud on"), 2);
    // The synchronisation replaces the 7 seeded in the cloud with the local count of 3.
    QCOMPARE(fx->scalarCloud("SELECT nb_util FROM societe WHERE idSocieteCloud = ?", {id}).toInt(), 3);
    QCOMPARE(fx->scalarCloud("SELECT lat FROM societe WHERE idSocieteCloud = ?", {id}).toInt(), 43296482);
}

void TestRestore::companyWithoutUsers()
{
    // Having no users is still a successful restore, and nb_util drops from 4 to 0.
    const uint id = seedCloudCompany(*fx, DbFixture::cloudLogin(), {{"nb_util", 4}});
    QVERIFY(restore(id));
    QCOMPARE(fx->scalarLocal("SELECT nb_util FROM societe").toInt(), 0);
    QCOMPARE(localCount("utilisateur").toInt(), 0);
}

void TestRestore::failedUserInsertLeavesLocalAsItWas()
{
    const uint id = seedCloudCompany(*fx, DbFixture::cloudLogin());
    seedCloudUser(*fx, id, "Martin", "Alice");
    seedCloudUser(*fx, id, "Martin", "Bruno");
    // Seeded last, so that the company and two users can go in before the refusal and the zero
    // counts below show them undone.
    seedCloudUser(*fx, id, "Martin", "Refus");
    // The local server refuses the third user.
    QVERIFY2(fx->execLocal("ALTER TABLE utilisateur ADD CONSTRAINT tst_refus CHECK (prenom <> 'Refus')"),
             qPrintable(fx->lastError()));
    DbFixture::LogCapture log;
    // The result is only checked once the constraint is dropped: a failing QVERIFY returns at once
    // and would leave the constraint on the table.
    const bool ok = restore(id);
    QVERIFY(fx->execLocal("ALTER TABLE utilisateur DROP CONSTRAINT tst_refus"));
    QVERIFY(!ok);
    QCOMPARE(localCount("societe").toInt(), 0);
    QCOMPARE(localCount("utilisateur").toInt(), 0);
    QVERIFY(log.contains("INSERT INTO utilisateur"));
    // The failed path must also close the cloud connection, and just once.
    QCOMPARE(log.count("-> db : Cloud off"), 1);

    // Nothing is left that would make the next attempt add a second company.
    QVERIFY(restore(id));
    QCOMPARE(localCount("societe").toInt(), 1);
    QCOMPARE(localCount("utilisateur").toInt(), 3);
}

void TestRestore::unreachableCloudWritesNothing()
{
    const uint id = seedCloudCompany(*fx, DbFixture::cloudLogin());
    seedCloudUser(*fx, id, "Martin", "Alice");
    // Only sql gets the wrong password; the company was seeded through fx and does exist, so the
    // refusal comes from opening the cloud.
    sql->changePwd("wrong-password");
    DbFixture::LogCapture log;
    QVERIFY(!restore(id));
    QVERIFY(log.contains("-> db : Cloud failed to open"));
    QCOMPARE(localCount("societe").toInt(), 0);
    QCOMPARE(localCount("utilisateur").toInt(), 0);
}

void TestRestore::otherLoginsCompanyIsNotRestored()
{
    // The id is valid but belongs to the lab login, while sql carries the cloud login, so matching
    // the id alone must not be enough.
    const uint other = seedCloudCompany(*fx, DbFixture::labLogin());
    seedCloudUser(*fx, other, "Labo", "Yann");
    QVERIFY(!restore(other));
    QVERIFY(!restore(other + 500)); // no such company: no empty company either
    QCOMPARE(localCount("societe").toInt(), 0);
    QCOMPARE(localCount("utilisateur").toInt(), 0);
}

QTEST_MAIN(TestRestore)
#include "tst_restore.moc"
