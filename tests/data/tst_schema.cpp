/*
 * Compares the column names and positions of the local and cloud tables with the lists the program
 * depends on. columns() reads a table's names in order from information_schema, and the two _data
 * functions feed one row per table to the matching test. Local tables must match their list in
 * full, while cloud tables are held only to the columns named, some at a fixed index and others
 * merely present. A last test inserts a sparse local fiche row and reads back, mostly by position,
 * what the omitted columns give. The connections come from one DbFixture shared by the run.
 */
#include <dbfixture.h>
#include <fichecolumns.h>

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

// Column order is part of the record formats: readers take columns by position.
class TestSchema : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void localColumns_data();
    void localColumns();
    void cloudColumns_data();
    void cloudColumns();
    void newCaseRowGetsReadableDefaults();
    void cleanupTestCase();

private:
    static QStringList columns(QSqlDatabase db, const QString& table);
    std::unique_ptr<DbFixture> fx;
};

void TestSchema::initTestCase()
{
    fx = std::make_unique<DbFixture>();
    // A failure here makes Qt Test skip the test functions, which use fx without checking it
    // again.
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
}

// Returns the names in table order, so an index in the list is the index a reader passes to
// value() after SELECT *. An unknown table and a failed query both give an empty list, without an
// error; callers have to treat empty as a failure. db is passed by value, but a QSqlDatabase copy
// refers to the same connection.
QStringList TestSchema::columns(QSqlDatabase db, const QString& table)
{
    QSqlQuery q(db);
    // The schema name is fixed and must be the same on the local and the cloud server.
    // ordinal_position counts from 1 and the list from 0, so the column at ordinal 1 ends up at
    // index 0.
    q.prepare("SELECT column_name FROM information_schema.columns WHERE table_schema = 'hueward' "
              "AND table_name = ? ORDER BY ordinal_position");
    // The table name is compared as an ordinary string here, so it can be bound.
    q.addBindValue(table);
    QStringList out;
    if (q.exec())
        while (q.next())
            out << q.value(0).toString();
    return out;
}

// Each expected list is complete and in order: adding, removing, renaming or moving a local column
// means changing its list too. Appending at the end leaves the existing indexes alone, while
// inserting in the middle shifts each one after it.
void TestSchema::localColumns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("expected");
    // The program's own list: the record files write and read the fields in its order.
    QTest::newRow("fiche") << "fiche" << FicheColumns::local();
    // The 25 names run from index 0 to 24, with nb_util at 7 and login at 12. Case counts in the
    // comparison: this table has marketURL, the cloud's societe has marketUrl.
    QTest::newRow("societe") << "societe" << QStringList{"idSociete",
                                                         "nom",
                                                         "complement_nom",
                                                         "adresse",
                                                         "code_postal",
                                                         "ville",
                                                         "date",
                                                         "nb_util",
                                                         "telephone",
                                                         "idCloud",
                                                         "mot_de_passe",
                                                         "derniere_modification",
                                                         "login",
                                                         "type",
                                                         "marketURL",
                                                         "data_varChar1",
                                                         "data_varChar2",
                                                         "data_int",
                                                         "description",
                                                         "rawAdresseData",
                                                         "pays",
                                                         "lat",
                                                         "lon",
                                                         "idPlace",
                                                         "version"};
    // Read the names across and then down: nom is 1, prenom 2, date 3, and derniere_modification
    // closes the list at 13.
    QTest::newRow("utilisateur") << "utilisateur" << QStringList{"idUtilisateur", "nom",
                                                                 "prenom",        "date",
                                                                 "telephone",     "idCloud",
                                                                 "idSociete",     "defShade",
                                                                 "mail",          "mailMdp",
                                                                 "mailServer",    "mailType",
                                                                 "teintier",      "derniere_modification"};
    QTest::newRow("contact") << "contact" << QStringList{"IdContact",          "IdUser",         "contactIdCloud",
                                                         "contactName",        "contactCplName", "contactZip",
                                                         "contactCity",        "contactPhone",   "email",
                                                         "contactDateLastUse", "adresse"};
    QTest::newRow("societeData") << "societeData" << QStringList{"idSociete", "preferences"};
}

void TestSchema::localColumns()
{
    QFETCH(QString, table);
    QFETCH(QStringList, expected);
    // The lists are compared whole, so an extra column at the end fails as surely as a swapped
    // pair. A table that does not exist gives an empty list and fails here as well.
    QCOMPARE(columns(fx->local(), table), expected);
}

// The cloud tables are described more loosely than the local ones. In positions, a number of 0 or
// more pins the column to that index, and -1 only asks that the column exist. With count at -1,
// columns can be added after the pinned ones without failing the test.
void TestSchema::cloudColumns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("count"); // -1: not fixed
    QTest::addColumn<QVariantMap>("positions");
    // The cloud row has 37 columns and the local one 38, so indexes do not carry over from one to
    // the other: version is at 34 here and at 35 locally. isIntensityLambdas at 36 is the last
    // column.
    QTest::newRow("fiche") << "fiche" << 37 << QVariantMap{{"idFicheCloud", 0},
                                                           {"idFiche", 1},
                                                           {"send", 2},
                                                           {"idUser", 3},
                                                           {"couleurMoignon", 25},
                                                           {"matrice_calibration", 28},
                                                           {"typeCommande", 33},
                                                           {"version", 34},
                                                           {"VARCHAR1", 35},
                                                           {"isIntensityLambdas", 36}};
    // Indexes 7, 9, 11 and 14 are not pinned to any name, but columns still have to occupy them:
    // dropping the one at 7 would move telephone from 8 to 7 and fail.
    QTest::newRow("societe") << "societe" << -1
                             << QVariantMap{{"idSocieteCloud", 0},
                                            {"nom", 1},
                                            {"complement_nom", 2},
                                            {"adresse", 3},
                                            {"code_postal", 4},
                                            {"ville", 5},
                                            {"date_inscription", 6},
                                            {"telephone", 8},
                                            {"derniere_modification", 10},
                                            {"type", 12},
                                            {"marketUrl", 13},
                                            {"description", 15},
                                            {"rawAdresseData", 16},
                                            {"pays", 17},
                                            {"lat", 18},
                                            {"lon", 19},
                                            {"idPlace", 20},
                                            {"mail", -1},
                                            {"login", -1},
                                            {"nb_util", -1},
                                            {"derniere_connection", -1},
                                            {"version", -1},
                                            {"rank", -1}};
    // Positions 0 to 4 and 7 are fixed. What stands at 5 and 6 is left open, though two columns
    // must be there for derniere_modification to land on 7.
    QTest::newRow("utilisateur") << "utilisateur" << -1
                                 << QVariantMap{{"idUtilisateurCloud", 0},
                                                {"nom", 1},
                                                {"prenom", 2},
                                                {"date_inscription", 3},
                                                {"telephone", 4},
                                                {"derniere_modification", 7},
                                                {"idSocieteCloud", -1},
                                                {"derniere_connection", -1},
                                                {"mail", -1},
                                                {"mailServer", -1},
                                                {"mailType", -1}};
    // The total of 7 and the last three positions are fixed; the first four columns are not named.
    QTest::newRow("commandes") << "commandes" << 7
                               << QVariantMap{{"dateRealisation", 4}, {"etat", 5}, {"idCloudFiche", 6}};
    // With both columns pinned and the count at 2, this table is fully fixed, in the same layout
    // as the local one.
    QTest::newRow("societeData") << "societeData" << 2 << QVariantMap{{"idSociete", 0}, {"preferences", 1}};
    // From here on the tables are checked for the presence of their columns only, so their order
    // is free.
    QTest::newRow("collaboration") << "collaboration" << -1
                                   << QVariantMap{{"loginPraticien", -1}, {"loginProthesiste", -1}};
    QTest::newRow("shadeGuides") << "shadeGuides" << -1
                                 << QVariantMap{
                                        {"idShadeGuide", -1}, {"version", -1}, {"nom", -1}, {"date", -1}, {"data", -1}};
    QTest::newRow("notification") << "notification" << -1
                                  << QVariantMap{{"idNotification", -1}, {"type", -1}, {"creationDate", -1},
                                                 {"message", -1},        {"url", -1},  {"lang", -1}};
    QTest::newRow("changelog")
        << "changelog" << -1
        << QVariantMap{{"idChangelog", -1}, {"content", -1}, {"version", -1}, {"dateCreation", -1}, {"lang", -1}};
    QTest::newRow("Logiciel_version") << "Logiciel_version" << -1
                                      << QVariantMap{{"idVersion", -1},
                                                     {"numero_version", -1},
                                                     {"critical", -1},
                                                     {"url_site_aide", -1},
                                                     {"nom_fichier", -1}};
    QTest::newRow("log") << "log" << -1
                         << QVariantMap{{"errorNumber", -1}, {"type", -1}, {"description", -1}, {"data", -1}};
    // The names must be spelled as the table has them, aditionalInformation included, because the
    // lookup is exact.
    QTest::newRow("installLog") << "installLog" << -1
                                << QVariantMap{{"login", -1},
                                               {"installType", -1},
                                               {"installDatetime", -1},
                                               {"compileTime", -1},
                                               {"commercialVersion", -1},
                                               {"internalVersion", -1},
                                               {"aditionalInformation", -1}};
    QTest::newRow("chromalyneToLogin") << "chromalyneToLogin" << -1
                                       << QVariantMap{{"id", -1},
                                                      {"login", -1},
                                                      {"qySerialNumber", -1},
                                                      {"qyEmbeddedVersion", -1}};
}

void TestSchema::cloudColumns()
{
    DB_REQUIRE_CLOUD(*fx);
    QFETCH(QString, table);
    QFETCH(int, count);
    QFETCH(QVariantMap, positions);
    const QStringList cols = columns(fx->cloud(), table);
    // Separates a missing table from a missing column: without it, an absent table with no fixed
    // count would be reported as lacking its first checked column.
    QVERIFY2(!cols.isEmpty(), qPrintable(table));
    if (count >= 0)
        QCOMPARE(cols.size(), count);
    // A QVariantMap iterates in key order, so after a shift the first failure reported is the
    // first name in sort order, not the leftmost column that moved.
    for (auto it = positions.cbegin(); it != positions.cend(); ++it) {
        // indexOf() is case-sensitive and gives -1 for an absent name, which the next check
        // reports as table.column.
        const int at = cols.indexOf(it.key());
        QVERIFY2(at >= 0, qPrintable(table + "." + it.key()));
        if (it.value().toInt() >= 0)
            QCOMPARE(at, it.value().toInt());
    }
}

// Fills in only five columns and checks that the rest read back as empty or zero, so that code
// reading a new row by position gets usable values.
void TestSchema::newCaseRowGetsReadableDefaults()
{
    // The SELECT * below has no WHERE and reads the first row it gets, so the table must hold
    // nothing else.
    fx->clearLocal({"fiche"});
    const uint id = fx->insertLocal("fiche", {{"idUser", 1},
                                              {"nom", "Durand"},
                                              {"date_creation", QDateTime::currentDateTimeUtc()},
                                              {"date_modif", QDateTime::currentDateTimeUtc()},
                                              {"version", 1.201f}});
    QVERIFY2(id > 0, qPrintable(fx->lastError()));
    QSqlQuery q(fx->local());
    QVERIFY(q.exec("SELECT * FROM fiche"));
    // The record describes the query's columns, so it can be counted before next() moves to the
    // row. The 38 must change together with FicheColumns::local() when a column is added.
    QCOMPARE(q.record().count(), 38);
    QVERIFY(q.next());
    // These checks go by index on purpose, as the readers do. A column inserted in the middle
    // would move the version away from 35.
    QCOMPARE(q.value(0).toUInt(), id);
    QCOMPARE(q.value(1).toUInt(), 0u);
    // toString() and toByteArray() are empty for NULL as well as for an empty value, and toUInt()
    // gives 0 for NULL, so these checks accept either form of default.
    QVERIFY(q.value(19).toString().isEmpty());
    QCOMPARE(q.value(21).toUInt(), 0u);
    QVERIFY(q.value(23).toByteArray().isEmpty());
    QVERIFY(q.value(34).toByteArray().isEmpty());
    // 1.201 has no exact binary form, so both the inserted value and the expected one are floats;
    // QCOMPARE allows for small rounding differences between them.
    QCOMPARE(q.value(35).toFloat(), 1.201f);
    QVERIFY(q.value("VARCHAR1").toString().isEmpty());
    QCOMPARE(q.value("isIntensityLambdas").toInt(), 0);

    // A version left out reads as 0; a large spectral map fits.
    QVERIFY(fx->insertLocal("fiche", {{"idUser", 2}, {"carte_dent", QByteArray(2 * 1024 * 1024, 'x')}}) > 0);
    // The first row is still in the table, so idUser = 2 is needed to select the one inserted
    // without a version.
    QCOMPARE(fx->scalarLocal("SELECT version FROM fiche WHERE idUser = 2").toFloat(), 0.0f);
    // LENGTH counts bytes: 2 * 1024 * 1024 is 2097152, far beyond a column type that stops at
    // 65535 bytes. Comparing the length also catches a value that was cut short although its
    // insert succeeded.
    QCOMPARE(fx->scalarLocal("SELECT LENGTH(carte_dent) FROM fiche WHERE idUser = 2").toInt(), 2 * 1024 * 1024);
}

void TestSchema::cleanupTestCase()
{
    fx.reset();
}

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
