/*
 * Seeds rows in a cloud and a local test database, calls the look-up methods of SQL_tools on them
 * and compares the rows, their order and the log lines that come back. One DbFixture serves the
 * whole run, while init empties the tables and builds a new SQL_tools for the test that follows,
 * so expected id lists can be complete lists. Seeding goes through the fixture, apart from the
 * object under test, whose cloud connection must be closed again by the time cleanup runs. Several
 * tests count the connection messages in the log to pin down how often a look-up connects.
 */
#include <dbfixture.h>
#include <labfixture.h>
#include <sql_tools.h>

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

// Look-ups of partner companies against the cloud test server: the lab directory by map
// rectangle and by name, collaborator logins and their patterns, the last laboratory of a
// user, and the company information layouts.
class TestLookup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void formattingKeepsRowsPerColumn();
    void microDegreesTruncate_data();
    void microDegreesTruncate();
    void rectangleGivesTopHundredInRankOrder();
    void rectangleBoundsAreExclusive_data();
    void rectangleBoundsAreExclusive();
    void rectangleDoesNotWrapAtAntimeridian();
    void collaboratorsRestrictBothDirectories();
    void searchByNameOrId();
    void collaboratorPatterns();
    void lastCollaborateur();
    void companyInformationLayouts();
    void societeInformation();
    void withoutCloudEverythingIsEmpty();

private:
    // Company ids in row order, so a comparison with a list checks the ranking as well as the
    // selection. An empty map has no idSocieteCloud column and gives an empty list.
    static QList<uint> ids(const SqlColumnMap& map)
    {
        QList<uint> out;
        for (const QVariant& v : map.value("idSocieteCloud"))
            out << v.toUInt();
        return out;
    }
    // Inserts a company and returns its cloud id, with 0 standing for a failed insert. Coordinates
    // are whole micro-degrees, so 45500000 is 45.5 degrees. Entries of more are written after the
    // three defaults and therefore win over them; they can also add columns such as type or nom.
    uint lab(const QString& login, int latMicro, int lonMicro, int rank, const QVariantMap& more = {})
    {
        QVariantMap row{{"lat", latMicro}, {"lon", lonMicro}, {"rank", rank}};
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            row[it.key()] = it.value();
        const uint id = LabFixture::addCloudCompany(*fx, login, row);
        if (id == 0)
            qWarning() << "seed failed:" << fx->lastError();
        return id;
    }

    // Built once in initTestCase and shared by the tests; the tables it gives access to are
    // emptied in init.
    std::unique_ptr<DbFixture> fx;
    // Lives for one test: created in init, released in cleanup.
    std::unique_ptr<SQL_tools> sql;
};

// A failure here makes QtTest skip the test functions, so they can use fx without checking it.
void TestLookup::initTestCase()
{
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
}

void TestLookup::init()
{
    // Has to come before the clearing and seeding, which already work on cloud tables.
    DB_REQUIRE_CLOUD(*fx);
    fx->clearLocal({"contact", "fiche"});
    fx->clearCloud({"societe", "utilisateur", "collaboration"});
    // A new object with the login and password set again, so the wrong password given in
    // withoutCloudEverythingIsEmpty does not reach another test.
    sql = std::make_unique<SQL_tools>();
    sql->changeId(DbFixture::cloudLogin());
    sql->changePwd(DbFixture::cloudPassword());
}

void TestLookup::cleanup()
{
    // The pointer is still empty when init stopped before creating the object.
    if (sql)
        QVERIFY2(!sql->isCloudOpen(), "a look-up left the cloud connection open");
    sql.reset();
}

// The map goes from column name to the list of that column's values. The lists are equally long,
// which is what lets one index stand for the same row in different columns.
void TestLookup::formattingKeepsRowsPerColumn()
{
    QSqlQuery three(fx->local());
    QVERIFY(three.exec("SELECT 1 AS a, 'x' AS b, NULL AS c UNION ALL SELECT 2, 'y', 5 "
                       "UNION ALL SELECT 3, 'z', NULL"));
    const SqlColumnMap map = SQL_tools::formatting(three);
    QCOMPARE(map.keys(), QStringList({"a", "b", "c"}));
    QCOMPARE(map.value("a"), QVariantList({1, 2, 3}));
    QCOMPARE(map.value("b"), QVariantList({"x", "y", "z"}));
    QCOMPARE(map.value("c").size(), 3);
    // A NULL keeps its place as a null value. If it were dropped, the 5 of the second row would
    // move to index 0 and no longer line up with 2 and y.
    QVERIFY(map.value("c").at(0).isNull());
    QCOMPARE(map.value("c").at(1).toInt(), 5);
    QVERIFY(map.value("c").at(2).isNull());
    QCOMPARE(sqlColumnRows(map), 3);
    // Three rows have indexes 0 to 2, so 3 is one past the end. That and an unknown column both
    // give an invalid QVariant.
    QVERIFY(!sqlColumnValue(map, "a", 3).isValid());
    QVERIFY(!sqlColumnValue(map, "nope", 0).isValid());

    // From the query's current position on.
    QSqlQuery moved(fx->local());
    QVERIFY(moved.exec("SELECT 1 AS a UNION ALL SELECT 2 UNION ALL SELECT 3"));
    // This steps onto the row holding 1. Formatting continues with the following row, so a caller
    // that has already called next() loses the current row from the map.
    QVERIFY(moved.next());
    QCOMPARE(SQL_tools::formatting(moved).value("a"), QVariantList({2, 3}));

    QSqlQuery none(fx->local());
    // A result without rows and a failed statement both give a map without even the column names,
    // so the map alone cannot tell a caller which of the two happened.
    QVERIFY(none.exec("SELECT 1 AS a FROM DUAL WHERE 1 = 0"));
    QVERIFY(SQL_tools::formatting(none).isEmpty());
    QSqlQuery failed(fx->local());
    QVERIFY(!failed.exec("SELECT * FROM no_such_table"));
    QVERIFY(SQL_tools::formatting(failed).isEmpty());
}

// Degrees times 1,000,000, cut toward zero and held within qint32. For the widened float,
// 48.85660171508789 gives 48856601.7 and so 48856601, where the decimal 48.8566 would have given
// 48856600.
void TestLookup::microDegreesTruncate_data()
{
    QTest::addColumn<float>("degrees");
    QTest::addColumn<qint32>("micro");
    QTest::newRow("west/south negative") << -2.5f << qint32(-2500000);
    QTest::newRow("whole") << 45.0f << qint32(45000000);
    // The float is widened as it is: 48.8566f is 48.85660171508789...
    QTest::newRow("widened float") << 48.8566f << qint32(48856601);
    // About -1.9 micro-degrees becomes -1; rounding or taking the floor would give -2.
    QTest::newRow("toward zero") << -0.0000019f << qint32(-1);
    // 1e10 degrees would be 1e16 micro-degrees, far beyond qint32, so the result stops at the
    // limit of the type.
    QTest::newRow("too large") << 1e10f << std::numeric_limits<qint32>::max();
    QTest::newRow("too small") << -1e10f << std::numeric_limits<qint32>::min();
    // NaN compares false with both limits, so clamping does not settle it; the expected result is
    // 0.
    QTest::newRow("not a number") << std::nanf("") << qint32(0);
}

void TestLookup::microDegreesTruncate()
{
    QFETCH(float, degrees);
    QFETCH(qint32, micro);
    QCOMPARE(SQL_tools::microDegrees(degrees), micro);
}

// Rows that must be left out carry better ranks than the 120 regular ones. A filter applied after
// the cut to 100, or not at all, would therefore change the result.
void TestLookup::rectangleGivesTopHundredInRankOrder()
{
    // Rectangle (45, 2) - (46, 3): micro-degrees 45000000..46000000 and 2000000..3000000.
    struct Seed
    {
        uint id;
        int lat, lon, rank;
        // Whether the row may appear at all, before the cut to the hundred best ranks.
        bool qualifies;
    };
    QVector<Seed> seeds;
    // QVERIFY inside the lambda returns from the lambda, not from the test. A failed insert
    // therefore leaves seeds one short, and the size check after the seeding is what stops the
    // test.
    const auto add = [&](const QString& login, int lat, int lon, int rank, bool qualifies,
                         const QVariantMap& more = {}) {
        const uint id = lab(login, lat, lon, rank, more);
        QVERIFY(id > 0);
        seeds.push_back({id, lat, lon, rank, qualifies});
    };
    // 120 laboratories inside, ranks all different and shuffled.
    for (int i = 0; i < 120; ++i)
        add(QString("1in%1").arg(i), 45000001 + (i * 7919) % 999998, 2000001 + (i * 104729) % 999998, (i * 37) % 1000,
            true);
    // 18 outside, with the best ranks.
    for (int i = 0; i < 18; ++i)
        add(QString("1out%1").arg(i), i % 2 ? 44000000 : 47000000, 2500000, 5000 + i, false);
    // Inside but not directory entries: a practice, and a laboratory without an address.
    add("0practice", 45500000, 2500000, 9000, false, {{"type", "0"}});
    // An empty rawAdresseData is enough to keep a laboratory out, even with rank 9001.
    add("1noaddress", 45500000, 2500000, 9001, false, {{"rawAdresseData", ""}});
    // On the edges (left out), and one micro-degree inside (kept), all with top ranks.
    add("1edgeS", 45000000, 2500000, 9100, false);
    add("1edgeN", 46000000, 2500000, 9101, false);
    add("1edgeW", 45500000, 2000000, 9102, false);
    add("1edgeE", 45500000, 3000000, 9103, false);
    // One above the southern bound of 45000000 and one below the eastern bound of 3000000. Rank
    // 9104 is the highest of all the seeds, so this row must come first.
    add("1justIn", 45000001, 2999999, 9104, true);
    // 120 inside, 18 outside, 2 that are not directory entries, 4 on the edges and 1 just inside.
    QCOMPARE(seeds.size(), 145);

    QVector<Seed> expected;
    std::copy_if(seeds.cbegin(), seeds.cend(), std::back_inserter(expected), [](const Seed& s) { return s.qualifies; });
    // Works because the qualifying ranks are all different: i * 37 modulo 1000 does not repeat for
    // i below 120, and 9104 lies above that range. With ties, neither this sort nor the query
    // would have a defined order to compare.
    std::sort(expected.begin(), expected.end(), [](const Seed& a, const Seed& b) { return a.rank > b.rank; });
    // 121 rows qualify, the 120 and the one just inside, so the 21 with the lowest ranks drop out.
    expected.resize(100);
    QList<uint> expectedIds;
    for (const Seed& s : expected)
        expectedIds << s.id;

    DbFixture::LogCapture log;
    // The corners are passed as south, west, north, east in degrees. The empty list means no
    // restriction to collaborators.
    const SqlColumnMap map = sql->market_getSocieteInBounds(45.0f, 2.0f, 46.0f, 3.0f, {});
    QCOMPARE(log.count("-> db : Cloud off"), 1);
    // The rank column decides the order but is not among the returned columns, so the row order is
    // all a caller gets of it.
    QCOMPARE(map.keys(),
             QStringList({"adresse", "code_postal", "complement_nom", "description", "idPlace", "idSocieteCloud", "lat",
                          "lon", "mail", "marketUrl", "nom", "rawAdresseData", "telephone", "ville"}));
    QCOMPARE(ids(map), expectedIds);
    // Relies on 1justIn being the last seed added.
    QCOMPARE(ids(map).first(), seeds.last().id); // the lab one micro-degree inside leads
    for (const QVariantList& column : map)
        QCOMPARE(column.size(), 100);
    QCOMPARE(map.value("lat").first().toInt(), 45000001);
    // No nom was passed when seeding, so this is the default name, Labo followed by the login. The
    // searches for Labo in other tests build on the same default.
    QCOMPARE(map.value("nom").first().toString(), QString("Labo 1justIn"));
}

// The rectangle runs from -2.5 to -2.0 degrees of latitude. Both are exact as floats, so the
// bounds are exactly -2500000 and -2000000, and one micro-degree decides whether the row is
// returned.
void TestLookup::rectangleBoundsAreExclusive_data()
{
    QTest::addColumn<int>("lat");
    QTest::addColumn<bool>("returned");
    QTest::newRow("on the south-west latitude") << -2500000 << false;
    QTest::newRow("one above it") << -2499999 << true;
    QTest::newRow("on the north-east latitude") << -2000000 << false;
    QTest::newRow("one below it") << -2000001 << true;
}

void TestLookup::rectangleBoundsAreExclusive()
{
    QFETCH(int, lat);
    QFETCH(bool, returned);
    // Longitude -500000 lies well within -1 to 1 degree, which leaves the latitude as the deciding
    // value.
    const uint id = lab("1edge", lat, -500000, 1);
    const SqlColumnMap map = sql->market_getSocieteInBounds(-2.5f, -1.0f, -2.0f, 1.0f, {});
    QCOMPARE(ids(map), returned ? QList<uint>{id} : QList<uint>{});
}

void TestLookup::rectangleDoesNotWrapAtAntimeridian()
{
    lab("1east", 10000000, 179500000, 1);
    lab("1west", 10000000, -179500000, 1);
    // The western bound is 170 and the eastern one -170. No longitude is above 170000000 and below
    // -170000000 at once, so both laboratories are missed.
    QVERIFY(sql->market_getSocieteInBounds(9.0f, 170.0f, 11.0f, -170.0f, {}).isEmpty());
    // Ending at 180 finds the one at 179.5 degrees, which shows that the empty result above comes
    // from the bounds and not from the seeding.
    QCOMPARE(ids(sql->market_getSocieteInBounds(9.0f, 170.0f, 11.0f, 180.0f, {})).size(), 1);
}

void TestLookup::collaboratorsRestrictBothDirectories()
{
    const uint a = lab("1collabA", 45500000, 2500000, 3);
    const uint b = lab("1collabB", 45600000, 2600000, 2);
    // Rank 10 would put the stranger ahead of both collaborators if the list were ignored.
    lab("1stranger", 45700000, 2700000, 10);
    const QStringList two{"1collabA", "1collabB"};
    QCOMPARE(ids(sql->market_getSocieteInBounds(45.0f, 2.0f, 46.0f, 3.0f, two)), QList<uint>({a, b}));
    QCOMPARE(ids(sql->findListSocieteCloud("Labo", two)), QList<uint>({a, b}));
    // A login that carries SQL stays a value.
    QVERIFY(sql->market_getSocieteInBounds(45.0f, 2.0f, 46.0f, 3.0f, {"x') OR ('1'='1"}).isEmpty());
    // No list: every laboratory qualifies.
    QCOMPARE(ids(sql->market_getSocieteInBounds(45.0f, 2.0f, 46.0f, 3.0f, {})).size(), 3);
    QCOMPARE(ids(sql->findListSocieteCloud("Labo", {})).size(), 3);
}

void TestLookup::searchByNameOrId()
{
    // Ids are chosen by hand because the search also looks at the digits of the id. Returns
    // whether the row is really there.
    const auto seed = [this](uint id, const QString& login, const QString& name, int rank,
                             const QVariantMap& more = {}) {
        QVariantMap row{{"idSocieteCloud", id}, {"nom", name}, {"rank", rank}};
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            row[it.key()] = it.value();
        // An explicit id leaves LAST_INSERT_ID() alone: look the row up instead.
        LabFixture::addCloudCompany(*fx, login, row);
        return fx->scalarCloud("SELECT COUNT(*) FROM societe WHERE idSocieteCloud = ?", {id}).toInt() == 1;
    };
    // The text 42 occurs in the ids 1420 and 4201 and in the name Labo 42 Sud. Labo 24 has the
    // digits the other way round, and the last two seeds match by name but are a practice and a
    // laboratory without an address.
    QVERIFY(seed(1420, "1alpha", "Alpha", 5));
    QVERIFY(seed(4201, "1beta", "Beta", 1));
    QVERIFY(seed(3000, "1sud", "Labo 42 Sud", 9));
    QVERIFY(seed(3001, "1vingt", "Labo 24", 20));
    QVERIFY(seed(3002, "0cabinet", "Cabinet 42", 30, {{"type", "0"}}));
    QVERIFY(seed(3003, "1sansadresse", "Labo 42 Nord", 30, {{"rawAdresseData", ""}}));

    DbFixture::LogCapture log;
    // Ranks 9, 5 and 1 give this order; a match by name and a match by id are ranked together.
    QCOMPARE(ids(sql->findListSocieteCloud("42", {})), QList<uint>({3000, 1420, 4201}));
    QVERIFY(log.contains("collaboList.size"));
    // The text's own wildcards keep their meaning; a quote stays a character.
    QCOMPARE(ids(sql->findListSocieteCloud("L_bo 4", {})), QList<uint>({3000}));
    // The percent sign spans the 42 between the two words. In the search before it, the underscore
    // stands for the a of Labo, and Labo 24 fails because a 2 follows the blank.
    QCOMPARE(ids(sql->findListSocieteCloud("Labo%Sud", {})), QList<uint>({3000}));
    QVERIFY(sql->findListSocieteCloud("x' OR '1'='1", {}).isEmpty());
}

// An entry of the collaboration table is either a login or a pattern ending in a percent sign,
// which is replaced by the company logins it matches.
void TestLookup::collaboratorPatterns()
{
    lab("1grpA", 0, 0, 0);
    lab("1grpB", 0, 0, 0);
    lab("1grpPractice", 0, 0, 0, {{"type", "0"}}); // patterns do not look at the type
    lab("1plain", 0, 0, 0);
    lab("1xgrp", 0, 0, 0);
    // The pattern 1grp% is inserted between two plain logins, so the result shows that plain
    // logins come first and patterns are resolved after them.
    for (const QString& value : QStringList{"1plain", "1grp%", "1nothing%", "1grpA"})
        QVERIFY(fx->execCloud("INSERT INTO collaboration VALUES ('0prac', ?)", {value}));
    // Belongs to another practice, so 1xgrp must not turn up. It also contains grp without
    // starting with 1grp.
    QVERIFY(fx->execCloud("INSERT INTO collaboration VALUES ('0other', '1xgrp')"));

    DbFixture::LogCapture log;
    const QStringList list = sql->getCollaboratorList("0prac");
    // The collaboration table, then one connection per pattern.
    QCOMPARE(log.count("-> db : Cloud on"), 3);
    // One for the table, one for 1grp% and one for 1nothing%, which connects although it matches
    // nobody.
    QCOMPARE(log.count("-> db : Cloud off"), 3);
    QCOMPARE(list.mid(0, 2), QStringList({"1plain", "1grpA"}));
    QStringList fromPattern = list.mid(2);
    // Sorted because the order within the matches of a pattern is not part of what is checked.
    fromPattern.sort();
    // 1grpA is here a second time, after its plain entry: duplicates stay in the list.
    QCOMPARE(fromPattern, QStringList({"1grpA", "1grpB", "1grpPractice"}));

    QVERIFY(sql->getCollaboratorList("0nobody").isEmpty());
    QVERIFY(sql->getCollaboratorList("%").isEmpty()); // the practice's login is a value, not a pattern
}

// The arguments match idCloudSociete and idCloudUser1 of the local cases. The newest matching case
// gives the laboratory, which is then looked up on the cloud; whatever goes wrong gives 0 and an
// empty name, and the log tells the reasons apart.
void TestLookup::lastCollaborateur()
{
    const uint older = lab("1older", 0, 0, 0, {{"nom", "Ancien labo"}});
    const uint last = lab("1last", 0, 0, 0, {{"nom", "Nom cloud"}});
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addDays(-3);
    // Has to run before the cases are added, since it checks the answer for an empty table.
    QCOMPARE(sql->findLastCollaborateur(10, 20), qMakePair(0u, QString()));

    LabFixture::addLocalCase(*fx, 1, older, 0, {{"idCloudSociete", 10}, {"idCloudUser1", 20}, {"date_modif", t0}});
    LabFixture::addLocalCase(
        *fx, 1, last, 0,
        {{"idCloudSociete", 10}, {"idCloudUser1", 20}, {"date_modif", t0.addSecs(60)}, {"nom_societe2", "Nom du cas"}});
    // Newer, but not this user's, or not to a cloud laboratory.
    LabFixture::addLocalCase(*fx, 1, older, 0,
                             {{"idCloudSociete", 10}, {"idCloudUser1", 21}, {"date_modif", t0.addSecs(120)}});
    // The newest of the four cases and for the right user, but with no cloud laboratory as its
    // target, so it is passed over.
    LabFixture::addLocalCase(*fx, 1, 0, 5,
                             {{"idCloudSociete", 10}, {"idCloudUser1", 20}, {"date_modif", t0.addSecs(180)}});

    // The case dated t0 plus 60 seconds wins. The name is the one of the cloud row, not Nom du
    // cas, which the case itself holds.
    QCOMPARE(sql->findLastCollaborateur(10, 20), qMakePair(last, QString("Nom cloud")));

    // The newest case still points to this company, now a practice. The answer is empty and does
    // not fall back to the older laboratory.
    QVERIFY(fx->execCloud("UPDATE societe SET type = '0' WHERE idSocieteCloud = ?", {last}));
    {
        DbFixture::LogCapture log;
        QCOMPARE(sql->findLastCollaborateur(10, 20), qMakePair(0u, QString()));
        QVERIFY(log.contains("n'est plus configuré en tant que prothesiste"));
        // The connection is closed on this early way out too.
        QCOMPARE(log.count("-> db : Cloud off"), 1);
    }
    QVERIFY(fx->execCloud("DELETE FROM societe WHERE idSocieteCloud = ?", {last}));
    {
        DbFixture::LogCapture log;
        QCOMPARE(sql->findLastCollaborateur(10, 20), qMakePair(0u, QString()));
        QVERIFY(log.contains("n'est plus present sur le cloud"));
    }
    DbFixture::LogCapture log;
    // No case has 10 replaced by 11 as its company, so this ends at the local search with a
    // message of its own.
    QCOMPARE(sql->findLastCollaborateur(11, 20), qMakePair(0u, QString()));
    QVERIFY(log.contains("Pas de dernier collaborateur cloud trouvé"));
}

// Callers read these queries by position, so the test fixes the order of the columns and not just
// their contents. The layouts differ: the city is at 4 for a hand-entered contact and at 5 for a
// practice.
void TestLookup::companyInformationLayouts()
{
    // Hand-entered contact: nine positions, 5 and 7 empty.
    const uint contact = fx->insertLocal("contact", {{"IdUser", 1},
                                                     {"contactName", "Main"},
                                                     {"contactCplName", "Cpl"},
                                                     {"adresse", "Rue"},
                                                     {"contactZip", "13001"},
                                                     {"contactCity", "Marseille"},
                                                     {"contactPhone", "04"},
                                                     {"email", "m@x.test"}});
    QSqlQuery offline = sql->getColInfoOffline(contact);
    QVERIFY(offline.next());
    QStringList got;
    for (int i = 0; i < 9; ++i)
        got << offline.value(i).toString();
    QCOMPARE(got, QStringList({"Main", "Cpl", "Rue", "13001", "Marseille", "", "04", "", "m@x.test"}));

    // Cloud laboratory: eight positions, still readable once the connection is closed.
    const uint labId = lab("1info", 0, 0, 0, {{"nom", "Labo Info"}});
    QSqlQuery ext = sql->getColInfoExtended(labId);
    QVERIFY(!sql->isCloudOpen());
    QVERIFY(ext.next());
    QCOMPARE(ext.record().count(), 8);
    QCOMPARE(ext.value(0).toString(), QString("Labo Info"));
    // Neither the address nor the date below was passed when seeding; both are defaults of the
    // seeded company.
    QCOMPARE(ext.value(2).toString(), QString("1 rue 1info"));
    QCOMPARE(ext.value(5).toDateTime().date(), QDate(2020, 1, 2));
    QCOMPARE(ext.value(7).toString(), QString("1"));

    // Cloud practice with its user.
    const uint practice = lab("0cab", 0, 0, 0, {{"nom", "Cabinet"}, {"type", "0"}, {"ville", "Nice"}});
    const uint user =
        fx->insertCloud("utilisateur", {{"nom", "Durand"}, {"prenom", "Alice"}, {"idSocieteCloud", practice}});
    QSqlQuery prot = sql->getColInfoExtendedProt(practice, user);
    QVERIFY(prot.next());
    QCOMPARE(prot.record().count(), 9);
    QCOMPARE(prot.value(0).toString(), QString("Cabinet"));
    // First name at 1, last name at 2.
    QCOMPARE(prot.value(1).toString() + " " + prot.value(2).toString(), QString("Alice Durand"));
    QCOMPARE(prot.value(5).toString(), QString("Nice"));
    QCOMPARE(prot.value(8).toString(), QString("0"));

    // getColInfo also names the company as the case's target.
    const uint caseId = LabFixture::addLocalCase(*fx, 1, 0, 0);
    // Besides returning the company, this call writes its name and cloud id into the local case.
    QSqlQuery col = sql->getColInfo(labId, caseId);
    // The query comes back before its first row, so the caller must call next() before reading.
    QVERIFY(!col.isValid());
    QVERIFY(col.next());
    QCOMPARE(col.value(0).toString(), QString("Labo Info"));
    QCOMPARE(col.value(1).toUInt(), labId);
    QCOMPARE(fx->scalarLocal("SELECT nom_societe2 FROM fiche WHERE idFiche = ?", {caseId}).toString(),
             QString("Labo Info"));
    QCOMPARE(fx->scalarLocal("SELECT idCloudSociete2 FROM fiche WHERE idFiche = ?", {caseId}).toUInt(), labId);
    // An unknown company clears the case's target: the name becomes empty and the id 0. When the
    // cloud cannot be reached, the target stays as it was, as withoutCloudEverythingIsEmpty
    // checks.
    QVERIFY(!sql->getColInfo(labId + 1000, caseId).next());
    QCOMPARE(fx->scalarLocal("SELECT nom_societe2 FROM fiche WHERE idFiche = ?", {caseId}).toString(), QString());
    QCOMPARE(fx->scalarLocal("SELECT idCloudSociete2 FROM fiche WHERE idFiche = ?", {caseId}).toUInt(), 0u);
}

void TestLookup::societeInformation()
{
    const uint id = lab("1whole", 1, 2, 7, {{"nom", "Entier"}});
    // Looks up a single company by id and includes login and rank, which the rectangle search does
    // not return.
    const SqlColumnMap map = sql->getSocieteInformation(id);
    QCOMPARE(sqlColumnRows(map), 1);
    QCOMPARE(sqlColumnValue(map, "nom", 0).toString(), QString("Entier"));
    QCOMPARE(sqlColumnValue(map, "login", 0).toString(), QString("1whole"));
    QCOMPARE(sqlColumnValue(map, "rank", 0).toInt(), 7);
    QVERIFY(map.contains("telephone") && map.contains("code_postal"));
    QVERIFY(sql->getSocieteInformation(id + 1000).isEmpty());
}

// Data that would match is seeded first; without it the empty results would prove nothing about
// the failed connection.
void TestLookup::withoutCloudEverythingIsEmpty()
{
    const uint id = lab("1any", 45500000, 2500000, 1);
    QVERIFY(fx->execCloud("INSERT INTO collaboration VALUES ('0prac', '1any')"));
    const uint caseId = LabFixture::addLocalCase(*fx, 1, 0, 0, {{"idCloudSociete", 10}, {"idCloudUser1", 20}});
    QVERIFY(fx->execLocal("UPDATE fiche SET idCloudSociete2 = ? WHERE idFiche = ?", {id, caseId}));
    // Affects the SQL_tools object alone. The fixture can still read the local case afterwards.
    sql->changePwd("wrong");
    DbFixture::LogCapture log;
    QVERIFY(sql->market_getSocieteInBounds(45.0f, 2.0f, 46.0f, 3.0f, {}).isEmpty());
    QVERIFY(sql->findListSocieteCloud("Labo", {}).isEmpty());
    QVERIFY(sql->getSocieteInformation(id).isEmpty());
    QVERIFY(sql->getCollaboratorList("0prac").isEmpty());
    QCOMPARE(sql->findLastCollaborateur(10, 20), qMakePair(0u, QString()));
    QVERIFY(!sql->getColInfoExtended(id).next());
    QVERIFY(!sql->getColInfoExtendedProt(id, 1).next());
    QVERIFY(!sql->getColInfo(id, caseId).next());
    // getColInfo ran just before without reaching the cloud and must not have cleared the target.
    QCOMPARE(fx->scalarLocal("SELECT idCloudSociete2 FROM fiche WHERE idFiche = ?", {caseId}).toUInt(), id);
    // The closing message belongs to a connection that did open, so a failed attempt logs neither
    // of the two.
    QCOMPARE(log.count("-> db : Cloud on"), 0);
    QCOMPARE(log.count("-> db : Cloud off"), 0);
}

// Runs without a GUI application. The moc include after it is needed because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestLookup)
#include "tst_lookup.moc"
