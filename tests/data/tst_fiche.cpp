/*
 * Seeds rows in the fiche table through a test fixture, calls SQL_tools on them, and checks the
 * outcome either in the rows a query returns or by reading single columns back over the fixture's
 * own connection. The two shared objects live for the whole run, the fixture being made first and
 * dropped last. The table is emptied before each test and each data row, so a test counts only on
 * what it inserted itself. Functions ending in _data supply the input rows and expected results of
 * the test they are named after.
 */
#include <dbfixture.h>
#include <fichefixture.h>
#include <sql_tools.h>

#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <set>

// Local case records against the program's own database server: creation, whole reads (up to
// 20 MB), who sees which record in the list, the export list and the counts, paging, the
// filter, the one-column writes and the deletions.
class TestFiche : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds these three by name: initTestCase runs once at the start, init before each
    // test function and again before each of its data rows, cleanupTestCase once at the end.
    void initTestCase();
    void init();
    void cleanupTestCase();

    // Qt Test pairs a slot with the one of the same name plus _data, so both names have to be
    // changed together.
    void addFicheStoresANewCase_data();
    void addFicheStoresANewCase();
    void addFicheLeavesExistingCaseAlone();
    void readsWholeRecord_data();
    void readsWholeRecord();
    void membership_data();
    void membership();
    void listAndCountsAgreeOverAllCases();
    void pagesOf200();
    void filter_data();
    void filter();
    void oneColumnWrites();
    void deletions();
    void undoAddFiche_data();
    void undoAddFiche();
    void finishedCasesDeleted();
    void failedStatementsGiveEmptyResults();

private:
    // Ids of the rows of an executed list or export query.
    static QList<uint> ids(QSqlQuery q);
    QVariant column(uint idFiche, const QString& name);

    // Declared before sql so that, should the class be destroyed with both still set, members
    // going in reverse order would drop SQL_tools first, as cleanupTestCase does.
    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
};

namespace {

// The viewers of the membership table: a registered user of the laboratory/practice 501 and
// a user of the same company not yet registered on the cloud.
constexpr uint kUser = 1, kCloudUser = 101, kCompany = 501;
// Differs from kUser and also from 2, the id the tests give to a colleague whose records belong to
// neither viewer.
constexpr uint kNewUser = 3;

// The three ids that the list and count calls take together. The initialisers below are
// positional, so the order of the fields matters.
struct Viewer
{
    uint idUser, idCloudUser, idCloudSociete;
};
const Viewer kRegistered{kUser, kCloudUser, kCompany};
// A cloud id of 0 means not registered. Records nobody has sent or taken can hold 0 in their cloud
// user columns as well, so a query must not treat 0 as a match; deletions and finishedCasesDeleted
// test this for the deleting calls.
const Viewer kUnregistered{kNewUser, 0, kCompany};

} // namespace

// A failed check returns at once, so SQL_tools is built only when the fixture reports ok. A
// failure here also makes Qt Test skip the test functions.
void TestFiche::initTestCase()
{
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
    sql = std::make_unique<SQL_tools>();
    QVERIFY(sql->isLocalDbOpen());
}

// Several tests compare SELECT COUNT(*) with an exact number, which holds only if nothing is left
// over from the test or data row before.
void TestFiche::init()
{
    fx->clearLocal({"fiche"});
}

// Reverse of the order in initTestCase: SQL_tools goes while the fixture it was built after still
// exists.
void TestFiche::cleanupTestCase()
{
    sql.reset();
    fx.reset();
}

// Keeps the order of the rows and takes the id from column 0. Copies of a QSqlQuery share one
// result, so the caller's query would end up at its end too; the callers pass temporaries. A
// failed query gives an empty list, the same as one without rows.
QList<uint> TestFiche::ids(QSqlQuery q)
{
    QList<uint> out;
    while (q.next())
        out << q.value(0).toUInt();
    return out;
}

// A placeholder can stand for a value but not for a column name, so the name goes into the text
// and the id is bound. A null result can mean a NULL column or a missing row; asking for idFiche
// itself leaves only the missing row, which is how the deletion tests look for one.
QVariant TestFiche::column(uint idFiche, const QString& name)
{
    // Column names come from the tests themselves.
    return fx->scalarLocal(QStringLiteral("SELECT `%1` FROM fiche WHERE idFiche = ?").arg(name), {idFiche});
}

void TestFiche::addFicheStoresANewCase_data()
{
    QTest::addColumn<QDateTime>("date");
    // The 59 seconds would reveal a date kept only to the minute.
    QTest::newRow("measurement date") << QDateTime(QDate(2023, 11, 7), QTime(10, 4, 59), Qt::UTC);
    // A default-constructed QDateTime is invalid, and the test then expects the creation time to
    // be the moment of the call.
    QTest::newRow("invalid date: now") << QDateTime();
}

// Adds a case with addFiche and reads it back with getFichelocal, so the positions of the input
// arrays are checked against the column names they end up under.
void TestFiche::addFicheStoresANewCase()
{
    QFETCH(QDateTime, date);
    // The new row is expected to carry this version, so it has to be set before addFiche is
    // called.
    sql->updateVersion(1.201f);
    FicheSeed card;
    // With a row already present, id > before shows that a second row was made and that its own id
    // was returned.
    const uint before = fx->insertLocal("fiche", card.localRow());
    QVERIFY(before > 0);

    // Positional. The leading 0 asks for a new case, unlike the 42 in
    // addFicheLeavesExistingCaseAlone; the rest come back as avancement, exigence, idUser,
    // idCloudSociete, id_dent, exigenceTrans, idCloudSociete2, idCloudUser1 and
    // isIntensityLambdas. The array is unsigned, so -20 travels as 4294967276 and must be read
    // from the table as -20 again.
    QVector<uint> values = {0, 0, 1, kUser, kCompany, 1121, uint(-20), 900, kCloudUser, 1};
    QString texts[6] = {
        "Cabinet Dentaire du Parc", "Moreau", "Laboratoire Céramique Sud", QString(), QString(), QString()};
    QByteArray pictures[2] = {card.photoDent(), card.carteDent()};
    DbFixture::LogCapture log;
    // A second of slack on either side allows for a stored time cut to whole seconds: a call at
    // 12:00:05.7 may be stored as 12:00:05, which is before the call but after 12:00:04.7.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-1);
    const uint id = sql->addFiche(values, texts, pictures, date, card.calibration());
    const QDateTime end = QDateTime::currentDateTimeUtc().addSecs(1);
    QVERIFY(id > before);
    QVERIFY(log.contains("Value new test fiche : " + QString::number(id)));

    QSqlQuery q = sql->getFichelocal(id);
    QVERIFY(q.next());
    QCOMPARE(q.record().count(), 38);
    // The date columns are left out of this map because they depend on the time of the call; they
    // are checked separately below.
    const QVariantMap expected = {{"nom_societe1", texts[0]},
                                  {"nom", texts[1]},
                                  {"nom_societe2", texts[2]},
                                  {"avancement", 0},
                                  {"exigence", 1},
                                  {"idUser", kUser},
                                  {"idCloudSociete", kCompany},
                                  {"id_dent", 1121},
                                  {"exigenceTrans", -20},
                                  {"idCloudSociete2", 900},
                                  {"idCloudUser1", kCloudUser},
                                  {"isIntensityLambdas", 1},
                                  {"photo_dent", pictures[0]},
                                  {"carte_dent", pictures[1]},
                                  {"matrice_calibration", card.calibration()},
                                  {"version", 1.201f},
                                  {"typeMoignon", QString()},
                                  // Left to the server's defaults.
                                  {"idCloudFiche", 0},
                                  {"send", 0},
                                  {"idCloudUser2", 0},
                                  {"sexe_age", 0},
                                  {"typeContour", QByteArray()},
                                  {"contexte1", QByteArray()},
                                  {"typeCommande", QByteArray()},
                                  {"VARCHAR1", QString()},
                                  {"note_commande", QString()}};
    QCOMPARE(FicheFixture::mismatches(expected, q.record()), QStringList());
    // Narrowed to float first, because 1.201 read as a double is not the same number as 1.201f.
    QCOMPARE(q.value("version").toFloat(), 1.201f);
    QVERIFY(q.value("dateDeliver").isNull());

    // Date-times are stored as UTC fields.
    auto asUtc = [](const QVariant& v) {
        // setTimeSpec changes only the label and keeps the clock fields, whereas toUTC would shift
        // a value labelled as local time. In a zone one hour ahead, 10:04:59 would turn into
        // 09:04:59 and no longer equal the date passed in.
        QDateTime d = v.toDateTime();
        d.setTimeSpec(Qt::UTC);
        return d;
    };
    // The change time is expected to be the moment of the call in both data rows, even when the
    // creation date passed in lies in 2023.
    const QDateTime modif = asUtc(q.value("date_modif"));
    QVERIFY2(modif >= start && modif <= end, qPrintable(modif.toString(Qt::ISODate)));
    const QDateTime created = asUtc(q.value("date_creation"));
    if (date.isValid())
        QCOMPARE(created, date);
    else
        QVERIFY2(created >= start && created <= end, qPrintable(created.toString(Qt::ISODate)));
}

// A non-zero first value stands for a case that already exists. addFiche must then return 0 and
// insert nothing; since the table starts empty, one inserted row would show in the count.
void TestFiche::addFicheLeavesExistingCaseAlone()
{
    QVector<uint> values = {42, 0, 0, kUser, kCompany, 0, 0, 0, kCloudUser, 1};
    QString texts[6];
    QByteArray pictures[2] = {QByteArray("x"), QByteArray("y")};
    DbFixture::LogCapture log;
    QCOMPARE(sql->addFiche(values, texts, pictures, QDateTime(), QByteArray()), 0u);
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche").toInt(), 0);
    // Neither the line that announces a new case nor an SQL error may appear.
    QVERIFY(log.lines().isEmpty());
}

void TestFiche::readsWholeRecord_data()
{
    // The enum is passed as an int, which a test column can hold without a metatype declaration,
    // and is cast back in the test.
    QTest::addColumn<int>("blobs");
    QTest::addColumn<int>("photoBytes");
    QTest::addColumn<bool>("onPool");
    QTest::newRow("full record") << int(FicheSeed::Blobs::Full) << 0 << false;
    // Context photos of 5,000,000 bytes in the four slots make 20,000,000 bytes, and the remaining
    // blobs take the record over the limit that the test checks.
    QTest::newRow("20 MB record") << int(FicheSeed::Blobs::Full) << 5'000'000 << false;
    QTest::newRow("20 MB record, pool job") << int(FicheSeed::Blobs::Full) << 5'000'000 << true;
    QTest::newRow("fresh record, blobs NULL") << int(FicheSeed::Blobs::None) << 0 << false;
}

// Inserts one seeded record and compares what getFichelocal returns with the very map that was
// inserted, once on the test's thread and, for one data row, through SQL_tools::run.
void TestFiche::readsWholeRecord()
{
    QFETCH(int, blobs);
    QFETCH(int, photoBytes);
    QFETCH(bool, onPool);
    FicheSeed card;
    card.blobs = FicheSeed::Blobs(blobs);
    card.contextPhotoBytes = photoBytes;
    card.seed = 5;
    const QVariantMap row = card.localRow();
    QString error;
    const QList<uint> inserted = FicheFixture::insert(fx->local(), "fiche", {row}, &error);
    QVERIFY2(inserted.size() == 1, qPrintable(error));
    const uint id = inserted.first();

    qint64 bytes = 0;
    // Adds up the blobs actually inserted. Without this check, a seed that produced smaller photos
    // would let the 20 MB rows pass without testing a large read.
    for (const QVariant& v : row)
        if (v.type() == QVariant::ByteArray)
            bytes += v.toByteArray().size();
    if (photoBytes)
        QVERIFY2(bytes > 20'000'000, qPrintable(QString::number(bytes)));

    // The lambda may run outside the test's thread, so it takes copies of the id and the row.
    // QVERIFY and QCOMPARE leave a function by a plain return, which does not fit one that returns
    // a value; differences are therefore gathered in a list and compared afterwards.
    SQL_tools* tools = sql.get();
    auto read = [tools, id, row]() {
        QSqlQuery q = tools->getFichelocal(id);
        QStringList bad;
        if (!q.next())
            return QStringList{"no row"};
        if (q.record().count() != 38)
            bad << "column count";
        // This compares by column name, which cannot notice two columns that changed places; the
        // loop after it covers the positions.
        bad << FicheFixture::mismatches(row, q.record());
        // The positions readers rely on.
        for (int i = 0; i < 38; ++i)
            if (q.record().fieldName(i) != FicheFixture::localColumns().at(i))
                bad << QStringLiteral("position %1").arg(i);
        // The id must select exactly one row, so a second step has to fail.
        if (q.next())
            bad << "second row";
        return bad;
    };
    // result() waits for the job, so both ways of reading end in the same comparison.
    const QStringList bad = onPool ? tools->run(read).result() : read();
    QCOMPARE(bad, QStringList());
}

void TestFiche::membership_data()
{
    // With a single record in the table the four figures are 0 or 1. In each expected string the
    // first equals the third plus the fourth: a listed record counts once, as current in states 0
    // to 2 or as finished in states 3 and 4.
    QTest::addColumn<QVariantMap>("record");
    // For the registered viewer, then the unregistered one: in the list, in the export list,
    // counted as current, counted as finished.
    QTest::addColumn<QString>("registered");
    QTest::addColumn<QString>("unregistered");

    // Starts from the default seed and overrides only the named fields, so a field that a data row
    // does not mention keeps the seed's value. The blobs stay NULL because membership does not
    // depend on them.
    auto rec = [](std::initializer_list<std::pair<const char*, QVariant>> fields) {
        FicheSeed card;
        card.blobs = FicheSeed::Blobs::None;
        QVariantMap row = card.localRow();
        for (const auto& f : fields)
            row.insert(QLatin1String(f.first), f.second);
        return row;
    };
    const uint other = 2;
    QTest::newRow("own, in preparation") << rec(
        {{"avancement", 0}, {"idUser", kUser}, {"idCloudUser1", kCloudUser}, {"idCloudSociete", kCompany}})
                                         << "1 1 1 0"
                                         << "0 0 0 0";
    // The export query is given no local user id, so a record tied to its owner by idUser alone is
    // listed and counted but not exported.
    QTest::newRow("own, made before the user registered")
        << rec({{"avancement", 0}, {"idUser", kNewUser}, {"idCloudSociete", kCompany}}) << "0 0 0 0"
        << "1 0 1 0";
    // Sharing the company 501 is not enough to see a colleague's record in preparation.
    QTest::newRow("another user's, in preparation, unregistered")
        << rec({{"avancement", 0}, {"idUser", other}, {"idCloudSociete", kCompany}}) << "0 0 0 0"
        << "0 0 0 0";
    QTest::newRow("sent to a cloud lab") << rec({{"avancement", 1},
                                                 {"idUser", kUser},
                                                 {"idCloudUser1", kCloudUser},
                                                 {"idCloudSociete", kCompany},
                                                 {"idCloudSociete2", 900},
                                                 {"idCloudFiche", 55}})
                                         << "1 1 1 0"
                                         << "0 0 0 0";
    QTest::newRow("sent, shipped back") << rec({{"avancement", 2},
                                                {"idUser", kUser},
                                                {"idCloudUser1", kCloudUser},
                                                {"idCloudSociete", kCompany},
                                                {"idCloudSociete2", 900},
                                                {"idCloudFiche", 56},
                                                {"send", 1}})
                                        << "1 1 1 0"
                                        << "0 0 0 0";
    // Compared with the shipped case above, state 3 moves the record from the current count to the
    // finished one and leaves the list and the export as they were.
    QTest::newRow("sent, closed") << rec({{"avancement", 3},
                                          {"idUser", kUser},
                                          {"idCloudUser1", kCloudUser},
                                          {"idCloudSociete", kCompany},
                                          {"idCloudSociete2", 900},
                                          {"idCloudFiche", 57},
                                          {"send", 1}})
                                  << "1 1 0 1"
                                  << "0 0 0 0";
    // The local owner alone does not make this closed record visible: idUser is that of the
    // registered viewer, yet the four figures are 0.
    QTest::newRow("closed, sent by nobody") << rec({{"avancement", 3}, {"idUser", kUser}}) << "0 0 0 0"
                                            << "0 0 0 0";
    // Seen from the receiving side: the sender belongs to company 800, and the viewer matches
    // through idCloudUser2.
    QTest::newRow("taken by the user at the lab") << rec({{"avancement", 1},
                                                          {"idUser", kUser},
                                                          {"idCloudUser1", 300},
                                                          {"idCloudSociete", 800},
                                                          {"idCloudSociete2", kCompany},
                                                          {"idCloudUser2", kCloudUser},
                                                          {"send", 1},
                                                          {"idCloudFiche", 77}})
                                                  << "1 1 1 0"
                                                  << "0 0 0 0";
    // Once a colleague, here 102, has taken the case, belonging to the addressed company no longer
    // shows it.
    QTest::newRow("taken by another lab user") << rec({{"avancement", 2},
                                                       {"idUser", other},
                                                       {"idCloudUser1", 300},
                                                       {"idCloudSociete", 800},
                                                       {"idCloudSociete2", kCompany},
                                                       {"idCloudUser2", 102},
                                                       {"send", 1},
                                                       {"idCloudFiche", 78}})
                                               << "0 0 0 0"
                                               << "0 0 0 0";
    // Nobody has taken the case, so the company is enough. The unregistered viewer sees it too,
    // since this match needs no cloud user id.
    QTest::newRow("addressed to the company, fetched, untaken") << rec({{"avancement", 1},
                                                                        {"idUser", other},
                                                                        {"idCloudUser1", 300},
                                                                        {"idCloudSociete", 800},
                                                                        {"idCloudSociete2", kCompany},
                                                                        {"send", 1},
                                                                        {"idCloudFiche", 79}})
                                                                << "1 1 1 0"
                                                                << "1 1 1 0";
    // Apart from its cloud number it differs from the row above only in send being 0, which keeps
    // it out of the list and both counts but leaves it in the export list.
    QTest::newRow("addressed to the company, not fetched") << rec({{"avancement", 1},
                                                                   {"idUser", other},
                                                                   {"idCloudUser1", 300},
                                                                   {"idCloudSociete", 800},
                                                                   {"idCloudSociete2", kCompany},
                                                                   {"send", 0},
                                                                   {"idCloudFiche", 80}})
                                                           << "0 1 0 0"
                                                           << "0 1 0 0";
    // For a hand-entered lab, idCloudUser2 holds that lab's id, as updateCollaborateurLocal writes
    // it. The 7 is therefore not a cloud user who took the case.
    QTest::newRow("hand-entered lab, mailed") << rec({{"avancement", 4},
                                                      {"idUser", kUser},
                                                      {"idCloudUser1", kCloudUser},
                                                      {"idCloudSociete", kCompany},
                                                      {"idCloudUser2", 7},
                                                      {"nom_societe2", "Laboratoire Martin"}})
                                              << "1 1 0 1"
                                              << "0 0 0 0";
    QTest::newRow("hand-entered lab, before registration")
        << rec({{"avancement", 0}, {"idUser", kUser}, {"idCloudUser2", 7}, {"nom_societe2", "Laboratoire Martin"}})
        << "1 0 1 0"
        << "0 0 0 0";
    // The cloud number is too large for a signed 32-bit integer and has to stay unsigned
    // throughout. A record marked like this is listed as current but kept out of the export,
    // unlike the plain one in preparation at the top.
    QTest::newRow("imported mark") << rec({{"avancement", 0},
                                           {"idUser", kUser},
                                           {"idCloudUser1", kCloudUser},
                                           {"idCloudSociete", kCompany},
                                           {"idCloudFiche", 4294967294u},
                                           {"send", 2},
                                           {"idCloudSociete2", 900}})
                                   << "1 0 1 0"
                                   << "0 0 0 0";
    QTest::newRow("another user's, sent") << rec({{"avancement", 1},
                                                  {"idUser", other},
                                                  {"idCloudUser1", 202},
                                                  {"idCloudSociete", kCompany},
                                                  {"idCloudSociete2", 900},
                                                  {"idCloudFiche", 81}})
                                          << "0 0 0 0"
                                          << "0 0 0 0";
}

// Puts the same single record before both viewers and asks the four queries about it.
void TestFiche::membership()
{
    QFETCH(QVariantMap, record);
    QFETCH(QString, registered);
    QFETCH(QString, unregistered);
    const uint id = fx->insertLocal("fiche", record);
    QVERIFY2(id > 0, qPrintable(fx->lastError()));

    for (const auto& [viewer, expected] :
         {std::make_pair(kRegistered, registered), std::make_pair(kUnregistered, unregistered)}) {
        const QList<uint> list = ids(
            sql->selectFicheCoursFromUser(viewer.idUser, QString(), viewer.idCloudUser, viewer.idCloudSociete, 0, 200));
        const QList<uint> exported = ids(sql->selectFicheExportableFromUser(viewer.idCloudUser, viewer.idCloudSociete));
        const uint cours = sql->getNumberOfFicheCours(viewer.idUser, viewer.idCloudUser, viewer.idCloudSociete);
        const uint termine = sql->getNumberOfFicheTermine(viewer.idUser, viewer.idCloudUser, viewer.idCloudSociete);
        // Joining the four figures into one string makes a failure show them together, not just
        // the first that differs.
        const QString got = QStringLiteral("%1 %2 %3 %4").arg(list.size()).arg(exported.size()).arg(cours).arg(termine);
        QCOMPARE(got, expected);
        // The pager's count must agree with the rows listed, whatever the record.
        QCOMPARE(sql->countFicheCoursFromUser(viewer.idUser, QString(), viewer.idCloudUser, viewer.idCloudSociete),
                 uint(list.size()));
    }
}

void TestFiche::listAndCountsAgreeOverAllCases()
{
    // Records of every combination of state, owner, sender and taker at once.
    QList<QVariantMap> rows;
    // Five states, three owners, three senders and three takers make 135 records.
    for (uint state = 0; state <= 4; ++state)
        for (uint u : {kUser, kNewUser, 2u})
            for (uint cu : {0u, kCloudUser, 202u})
                for (uint cu2 : {0u, kCloudUser, 7u}) {
                    FicheSeed card;
                    card.blobs = FicheSeed::Blobs::None;
                    card.avancement = state;
                    card.idUser = u;
                    card.idCloudUser1 = cu;
                    card.idCloudUser2 = cu2;
                    // The 7 is the id of a hand-entered lab, so those records have no cloud
                    // company; the others are addressed to the viewers' own company.
                    card.idCloudSociete2 = (cu2 == 7) ? 0 : kCompany;
                    // send follows the state and is not varied on its own: 1 for states 1 and 3,
                    // otherwise 0.
                    card.send = state % 2;
                    rows << card.localRow();
                }
    QString error;
    QVERIFY2(!FicheFixture::insert(fx->local(), "fiche", rows, &error).isEmpty(), qPrintable(error));
    for (const Viewer& v : {kRegistered, kUnregistered}) {
        // A page size of 10000 is far above the 135 records, so one page holds whatever is listed.
        const uint listed = uint(
            ids(sql->selectFicheCoursFromUser(v.idUser, QString(), v.idCloudUser, v.idCloudSociete, 0, 10000)).size());
        // Without this, three empty results would satisfy the sums below, as 0 + 0 = 0.
        QVERIFY(listed > 0);
        // Current and finished must split the list with no overlap and no gap: a record counted
        // twice or not at all breaks the sum.
        QCOMPARE(sql->getNumberOfFicheCours(v.idUser, v.idCloudUser, v.idCloudSociete)
                     + sql->getNumberOfFicheTermine(v.idUser, v.idCloudUser, v.idCloudSociete),
                 listed);
        QCOMPARE(sql->countFicheCoursFromUser(v.idUser, QString(), v.idCloudUser, v.idCloudSociete), listed);
    }
}

// Compares pages of 200 with the same list fetched in one piece, then checks the sort order, the
// counts and the column layout.
void TestFiche::pagesOf200()
{
    QList<QVariantMap> rows;
    // Rows 0 to 2 get 08:00, rows 3 to 5 get 08:01, and so on up to 10:29 for rows 447 to 449.
    const QDateTime base(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < 450; ++i) {
        FicheSeed card;
        card.blobs = FicheSeed::Blobs::None;
        // Mixes four ways of belonging to the list, so paging runs across them. Row 6, for
        // instance, is of kind 2: state 1 and local owner 2, visible to the viewer only because he
        // is its sender on the cloud.
        const int kind = i % 4;
        card.avancement = kind == 0 ? 0 : kind == 1 ? 4 : kind == 2 ? 1 : 3;
        card.idUser = kind == 2 ? 2 : kUser;
        card.idCloudUser1 = kCloudUser;
        card.idCloudSociete = kCompany;
        // Runs of three share a change time: the id decides inside a run.
        card.date_modif = base.addSecs(60 * (i / 3));
        card.nom = QStringLiteral("Patient %1").arg(i);
        rows << card.localRow();
    }
    // Inserted in a shuffled order so that the ids do not follow the dates.
    std::reverse(rows.begin(), rows.end());
    QString error;
    QVERIFY2(FicheFixture::insert(fx->local(), "fiche", rows, &error).size() == 450, qPrintable(error));

    const QList<uint> all = ids(sql->selectFicheCoursFromUser(kUser, QString(), kCloudUser, kCompany, 0, 1000));
    QCOMPARE(all.size(), 450);
    QList<uint> paged;
    QList<int> sizes;
    // Pages count from 0. The fourth lies beyond the 450 rows and must come back empty, not repeat
    // the last one.
    for (int page = 0; page < 4; ++page) {
        const QList<uint> rowsOfPage =
            ids(sql->selectFicheCoursFromUser(kUser, QString(), kCloudUser, kCompany, page, 200));
        sizes << rowsOfPage.size();
        paged << rowsOfPage;
    }
    QCOMPARE(sizes, (QList<int>{200, 200, 50, 0}));
    // Equal change times fall across the page borders: positions 198 to 200 share one, with two
    // rows ending page 0 and the third opening page 1. Without a fixed order among them, a row
    // could appear on both pages or on neither.
    QCOMPARE(paged, all);
    QCOMPARE(int(std::set<uint>(paged.begin(), paged.end()).size()), 450);

    // Newest change first, then the lower id.
    QSqlQuery q = sql->selectFicheCoursFromUser(kUser, QString(), kCloudUser, kCompany, 0, 1000);
    // Still invalid at the first row, which has no predecessor to be compared with.
    QDateTime prevDate;
    uint prevId = 0;
    while (q.next()) {
        const QDateTime d = q.value(12).toDateTime();
        const uint id = q.value(0).toUInt();
        if (prevDate.isValid()) {
            QVERIFY(d <= prevDate);
            if (d == prevDate)
                QVERIFY(id > prevId);
        }
        prevDate = d;
        prevId = id;
    }

    // The page count the main window divides by covers the last page.
    const uint count = sql->countFicheCoursFromUser(kUser, QString(), kCloudUser, kCompany);
    QCOMPARE(count, 450u);
    QCOMPARE(sql->getNumberOfFicheCours(kUser, kCloudUser, kCompany)
                 + sql->getNumberOfFicheTermine(kUser, kCloudUser, kCompany),
             450u);
    // Rounds up: (450 + 199) / 200 is 649 / 200, so 3, whereas 450 / 200 gives 2 and would lose
    // the last 50 rows.
    QCOMPARE((count + 199) / 200, 3u);

    // The list rows carry the 15 columns by position, isIntensityLambdas by name.
    QSqlQuery one = sql->selectFicheCoursFromUser(kUser, QString(), kCloudUser, kCompany, 0, 1);
    QVERIFY(one.next());
    QCOMPARE(one.record().count(), 15);
    // Readers go by position, so a column added further forward would shift this one; checking the
    // name near the end catches that.
    QCOMPARE(one.record().fieldName(13), QString("version"));
    QCOMPARE(one.value("isIntensityLambdas").toInt(), 1);
    QSqlQuery exp = sql->selectFicheExportableFromUser(kCloudUser, kCompany);
    QVERIFY(exp.next());
    QCOMPARE(exp.record().count(), 15);
    QCOMPARE(exp.record().fieldName(14), QString("idUser"));
}

void TestFiche::filter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected"); // patient names, in list order

    // The expected order is that of the change times, newest first, which the test makes follow
    // the order of its cases.
    QTest::newRow("empty: everything") << "" << QStringList{"Lefèvre", "Durand", "Nguyen", "Martin-Lopez"};
    QTest::newRow("middle of a name") << "fèv" << QStringList{"Lefèvre"};
    QTest::newRow("letter case ignored") << "DURAN" << QStringList{"Durand"};
    QTest::newRow("first name") << "Hélène" << QStringList{"Lefèvre"};
    // Two patients have the same lab, so one text must find both and keep them in list order.
    QTest::newRow("middle of a lab name") << "ramique" << QStringList{"Durand", "Nguyen"};
    QTest::newRow("sending company") << "Sourire" << QStringList{"Martin-Lopez"};
    // Dates are searched as text, year first: this finds the cases created on 7 and 21 November
    // 2023.
    QTest::newRow("year and month") << "2023-11" << QStringList{"Durand", "Nguyen"};
    // Matches the creation time 14:05:17. The change times lie between 11:20 and 11:50, so they
    // cannot match by chance.
    QTest::newRow("time of day") << "14:05" << QStringList{"Nguyen"};
    QTest::newRow("id") << "98765" << QStringList{"Martin-Lopez"};
    QTest::newRow("digits in a name or a date") << "2022" << QStringList{"Lefèvre"};
    // A percent sign typed into the filter is not escaped and still matches any run of characters,
    // here the letters between D and d.
    QTest::newRow("wildcard percent") << "D%d" << QStringList{"Durand"};
    QTest::newRow("wildcard underscore") << "N_uyen" << QStringList{"Nguyen"};
    // The text is searched for as it stands. Joined into the statement instead, it would make the
    // condition true and list everything.
    QTest::newRow("quote stays text") << "' OR '1'='1" << QStringList{};
    QTest::newRow("no match") << "Zygomatique" << QStringList{};
}

void TestFiche::filter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    struct Case
    {
        const char* nom;
        const char* prenom;
        const char* lab;
        const char* company;
        QDateTime created;
        // How long before noon on 1 June 2024 the record was changed: 10 gives 11:50 and 40 gives
        // 11:20, so a smaller value comes earlier in the list.
        int minutes;
        // With 0 the server assigns the number; only the last case needs a known one, for the
        // search by id.
        uint id;
    };
    const QList<Case> cases = {
        {"Lefèvre", "Hélène", "Laboratoire Martin", "Cabinet du Parc",
         QDateTime(QDate(2022, 5, 3), QTime(9, 0), Qt::UTC), 10, 0},
        {"Durand", "Paul", "Céramique Sud", "Cabinet du Parc", QDateTime(QDate(2023, 11, 7), QTime(10, 30), Qt::UTC),
         20, 0},
        {"Nguyen", "Anh", "Céramique Sud", "Cabinet du Parc", QDateTime(QDate(2023, 11, 21), QTime(14, 5, 17), Qt::UTC),
         30, 0},
        {"Martin-Lopez", "Inès", "", "Centre Sourire", QDateTime(QDate(2024, 1, 9), QTime(8, 15), Qt::UTC), 40, 98765},
    };
    for (const Case& c : cases) {
        FicheSeed card;
        card.blobs = FicheSeed::Blobs::None;
        card.idFiche = c.id;
        card.nom = QString::fromUtf8(c.nom);
        card.prenom = QString::fromUtf8(c.prenom);
        card.nom_societe2 = QString::fromUtf8(c.lab);
        card.nom_societe1 = QString::fromUtf8(c.company);
        card.date_creation = c.created;
        card.date_modif = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC).addSecs(-60 * c.minutes);
        card.idUser = kUser;
        QVERIFY2(fx->insertLocal("fiche", card.localRow()) > 0, qPrintable(fx->lastError()));
    }
    // Another user's record matching every filter stays out.
    FicheSeed foreign;
    foreign.blobs = FicheSeed::Blobs::None;
    foreign.idUser = 2;
    foreign.nom = "Durand Lefèvre Nguyen";
    QVERIFY(fx->insertLocal("fiche", foreign.localRow()) > 0);

    QSqlQuery q = sql->selectFicheCoursFromUser(kUser, filter, kCloudUser, kCompany, 0, 200);
    // Tells a search that found nothing from a statement that failed. The data rows expecting an
    // empty list would otherwise pass on an SQL error.
    QVERIFY(q.isActive());
    QStringList names;
    while (q.next())
        names << q.value(2).toString();
    QCOMPARE(names, expected);
    QCOMPARE(sql->countFicheCoursFromUser(kUser, filter, kCloudUser, kCompany), uint(expected.size()));
    // Four cases and the foreign one: searching must not change the table, whatever the filter
    // holds.
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche").toInt(), 5);
}

// Each setter is followed by a read of its column over the fixture's connection, so SQL_tools does
// not confirm its own writes. The steps share one row and build on each other, up to the context
// menu query at the end.
void TestFiche::oneColumnWrites()
{
    FicheSeed card;
    card.blobs = FicheSeed::Blobs::Light;
    const uint id = fx->insertLocal("fiche", card.localRow());
    QVERIFY(id > 0);
    // The table holds a single row, so this id belongs to no record.
    const uint missing = id + 1000;

    QVERIFY(sql->setExigence(id, 2));
    QCOMPARE(column(id, "exigence").toUInt(), 2u);
    QVERIFY(sql->changeExigenceTrans(id, -30));
    QCOMPARE(column(id, "exigenceTrans").toInt(), -30);
    // This write goes through run, and result() waits for it before the column is read.
    QVERIFY(sql->run([this, id]() { return sql->updateNomPatientFicheLocal(id, "Rousseau", "Élise"); }).result());
    QCOMPARE(column(id, "nom").toString(), QString("Rousseau"));
    QCOMPARE(column(id, "prenom").toString(), QString("Élise"));
    QVERIFY(sql->changeAgeSexe(id, 2067));
    QCOMPARE(column(id, "sexe_age").toUInt(), 2067u);
    QVERIFY(sql->changeDateDeliver(id, QDate(2024, 7, 19)));
    // The column holds a date and time, so a bare date comes back as midnight.
    QCOMPARE(column(id, "dateDeliver").toDateTime(), QDateTime(QDate(2024, 7, 19), QTime(0, 0)));
    sql->updateNumeroDentFicheLocal(id, 2636);
    QCOMPARE(column(id, "id_dent").toUInt(), 2636u);

    // Other teeth, another seed and another order, so that finding these blobs in the row shows
    // they were written and were not there from the insert.
    FicheSeed other = card;
    other.teeth = {36, 37, 38};
    other.seed = 9;
    other.order = QStringList{"22", "Stellite", "Crochets"};
    QVERIFY(sql->changeNumeroDent(id, other.listeDents()));
    QCOMPARE(column(id, "listeDents").toByteArray(), other.listeDents());
    QVERIFY(sql->addContour(id, other.contour()));
    QCOMPARE(column(id, "typeContour").toByteArray().size(), 8008);
    QVERIFY(sql->ecrireTypeCommande(id, other.typeCommande()));
    QCOMPARE(column(id, "typeCommande").toByteArray(), other.typeCommande());
    QVERIFY(sql->ecrireNoteCommande(id, "Attention: bridge 36-38 ; teinte A3"));
    QCOMPARE(sql->lireNoteCommande(id), QString("Attention: bridge 36-38 ; teinte A3"));
    // An unknown id gives an empty text, the same answer as a case without a note.
    QCOMPARE(sql->lireNoteCommande(missing), QString());

    // Context photos: slots 1 to 4 only; an empty array deletes the photo.
    for (int slot = 1; slot <= 4; ++slot) {
        QVERIFY(sql->addContextImage(id, other.contextPhoto(slot), slot));
        QCOMPARE(column(id, QStringLiteral("contexte%1").arg(slot)).toByteArray(), other.contextPhoto(slot));
    }
    // Kept for the two refused calls below: slots 5 and 0 must return false and must not spill
    // into the last valid slot.
    const QByteArray before4 = column(id, "contexte4").toByteArray();
    QVERIFY(!sql->addContextImage(id, card.contextPhoto(1), 5));
    QVERIFY(!sql->addContextImage(id, card.contextPhoto(1), 0));
    QCOMPARE(column(id, "contexte4").toByteArray(), before4);
    QVERIFY(sql->addContextImage(id, QByteArray(), 2));
    QVERIFY(column(id, "contexte2").toByteArray().isEmpty());

    // Target laboratory: cloud, then hand-entered.
    QVERIFY(sql->updateCollaborateurCloud(id, 900, "Laboratoire Céramique Sud"));
    // The two kinds of laboratory exclude each other. The cloud one sets idCloudSociete2 to 900
    // with idCloudUser2 at 0; the hand-entered one then sets idCloudUser2 to 7 and must put
    // idCloudSociete2 back to 0, or the case would still be addressed to the cloud lab.
    QCOMPARE(column(id, "idCloudSociete2").toUInt(), 900u);
    QCOMPARE(column(id, "idCloudUser2").toUInt(), 0u);
    QCOMPARE(column(id, "nom_societe2").toString(), QString("Laboratoire Céramique Sud"));
    QVERIFY(sql->updateCollaborateurLocal(id, 7, "Laboratoire Martin"));
    QCOMPARE(column(id, "idCloudSociete2").toUInt(), 0u);
    QCOMPARE(column(id, "idCloudUser2").toUInt(), 7u);
    QCOMPARE(column(id, "nom_societe2").toString(), QString("Laboratoire Martin"));

    // The order number replaces the whole column, shade comment included.
    QCOMPARE(column(id, "VARCHAR1").toString(), card.VARCHAR1);
    QVERIFY(sql->setFicheNumBonCommandeLocal(id, "BC-88"));
    QCOMPARE(column(id, "VARCHAR1").toString(), QString("numBonCommande:BC-88"));
    // An id of 0 is refused with false.
    QVERIFY(!sql->setFicheNumBonCommandeLocal(0, "BC-89"));

    // Different numbers for the user and the company would show the two columns being mixed up.
    QVERIFY(sql->fiche_setIdcloudUser(id, 4242));
    QCOMPARE(column(id, "idCloudUser1").toUInt(), 4242u);
    QVERIFY(sql->fiche_setIdcloudSociete(id, 5151));
    QCOMPARE(column(id, "idCloudSociete").toUInt(), 5151u);

    QVERIFY(
        fx->execLocal("UPDATE fiche SET idCloudFiche = 4294967294, avancement = 4, send = 2 WHERE idFiche = ?", {id}));
    // Must come back as it was stored; passing through a signed int would make it negative.
    QCOMPARE(sql->get_idCloudFiche_Whith_IdFiche(id), 4294967294u);
    // A missing case gives 0, which is also the value of a case without a cloud number, so a
    // caller cannot tell them apart by this result.
    QCOMPARE(sql->get_idCloudFiche_Whith_IdFiche(missing), 0u);

    // The values expected here were left by the writes above, such as the patient's name and the
    // direct UPDATE, so moving those steps changes this result. The columns are read by position.
    QSqlQuery menu = sql->getDataForContextMenu(id);
    QVERIFY(menu.next());
    QCOMPARE(menu.record().count(), 7);
    QCOMPARE(menu.value(0).toUInt(), 4u);
    QCOMPARE(menu.value(1).toUInt(), 7u);
    QCOMPARE(menu.value(2).toString(), QString("Rousseau"));
    QCOMPARE(menu.value(3).toString(), QString("Élise"));
    QCOMPARE(menu.value(4).toUInt(), card.idUser);
    QCOMPARE(menu.value(5).toUInt(), 2u);
    QCOMPARE(menu.value(6).toUInt(), 0u);
    QVERIFY(!sql->getDataForContextMenu(missing).next());
}

// Five records with different senders and takers show which of them a deletion reaches, and when
// the archive signal is sent.
void TestFiche::deletions()
{
    auto add = [this](uint idCloudFiche, uint cu1, uint cu2) {
        FicheSeed card;
        card.blobs = FicheSeed::Blobs::None;
        card.avancement = 1;
        card.idCloudFiche = idCloudFiche;
        card.idCloudUser1 = cu1;
        card.idCloudUser2 = cu2;
        return fx->insertLocal("fiche", card.localRow());
    };
    const uint plain = add(0, kCloudUser, 0);
    const uint sent = add(55, kCloudUser, 0);
    const uint taken = add(56, 300, kCloudUser);
    const uint untaken = add(57, 300, 0);
    // Has the same cloud number 55 as the sent case but another sender, to show that the cloud
    // number alone does not select what is deleted.
    const uint foreign = add(55, 202, 0);

    QVERIFY(sql->deleteLocalFiche(plain));
    QVERIFY(column(plain, "idFiche").isNull());

    QSignalSpy archived(sql.get(), &SQL_tools::archiveFiche);
    // Cases that are not on the cloud have a cloud number of 0, so 0 identifies none of them. The
    // call is refused even when a local id comes with it, and no archive is requested.
    QVERIFY(!sql->deleteLocalFicheWithIdcloud(0, kCloudUser, sent));
    QVERIFY(!sql->deleteLocalFicheWithIdcloud(0, kCloudUser));
    QCOMPARE(archived.count(), 0);

    // A user without cloud id deletes nothing, not even what nobody took.
    QVERIFY(sql->deleteLocalFicheWithIdcloud(57, 0));
    // The record has 0 in idCloudUser2, which a bare comparison with the user's own 0 would match.
    // The call still returns true, so that result does not tell whether a row was deleted.
    QVERIFY(!column(untaken, "idFiche").isNull());

    // The archive is asked for while the row still exists.
    bool rowAtArchive = false;
    // A direct connection runs the lambda inside the emit, before deleteLocalFicheWithIdcloud goes
    // on. A queued one would look only later, when the row is gone.
    connect(
        sql.get(), &SQL_tools::archiveFiche, this,
        [&](uint idFiche) { rowAtArchive = !column(idFiche, "idFiche").isNull(); }, Qt::DirectConnection);
    QVERIFY(sql->deleteLocalFicheWithIdcloud(55, kCloudUser, sent));
    QCOMPARE(archived.count(), 1);
    QCOMPARE(archived.first().first().toUInt(), sent);
    QVERIFY(rowAtArchive);
    QVERIFY(column(sent, "idFiche").isNull());
    QVERIFY(!column(foreign, "idFiche").isNull()); // same cloud id, another sender

    // The next deletion goes through run, and a directly connected lambda executes on whichever
    // thread emits. It reads over the fixture's database connection, which Qt allows only on the
    // thread that created it.
    disconnect(sql.get(), &SQL_tools::archiveFiche, this, nullptr);
    // Here the user is the one who took the case, not its sender, and no local id is passed.
    QVERIFY(sql->run([this]() { return sql->deleteLocalFicheWithIdcloud(56, kCloudUser); }).result());
    QVERIFY(column(taken, "idFiche").isNull());
}

void TestFiche::undoAddFiche_data()
{
    QTest::addColumn<uint>("avancement");
    QTest::addColumn<uint>("idCloudFiche");
    QTest::addColumn<bool>("takenBack");
    // Only a case in state 0 without a cloud number can be taken back; each of the two rows below
    // breaks one of these conditions.
    QTest::newRow("new case") << 0u << 0u << true;
    QTest::newRow("already sent") << 1u << 0u << false;
    QTest::newRow("on the cloud") << 0u << 77u << false;
}

void TestFiche::undoAddFiche()
{
    QFETCH(uint, avancement);
    QFETCH(uint, idCloudFiche);
    QFETCH(bool, takenBack);
    FicheSeed card;
    card.blobs = FicheSeed::Blobs::Light;
    card.avancement = avancement;
    card.idCloudFiche = idCloudFiche;
    const uint id = fx->insertLocal("fiche", card.localRow());
    // A second record that must survive in all three data rows.
    const uint other = fx->insertLocal("fiche", FicheSeed().localRow());
    QVERIFY(id > 0 && other > 0);
    QCOMPARE(sql->undoAddFiche(id), takenBack);
    QCOMPARE(column(id, "idFiche").isNull(), takenBack);
    QVERIFY(!column(other, "idFiche").isNull());
    // The sum is larger than either id, so no record has it: with ids 1 and 2 it is 4.
    QVERIFY(!sql->undoAddFiche(id + other + 1)); // no such case
    QVERIFY(!sql->undoAddFiche(0));
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche").toInt(), takenBack ? 1 : 2);
}

// Deletes the finished cases of one user in bulk, with rows on both sides of each condition.
void TestFiche::finishedCasesDeleted()
{
    // The numbers go into avancement, idUser, idCloudUser1, idCloudUser2 and idCloudSociete2;
    // deleted says whether the row must be gone after the call for kUser.
    struct Row
    {
        uint state, idUser, cu1, cu2, cs2;
        bool deleted;
    };
    // A row goes if its state is 3 or 4 and the user sent it, took it, or owns it with no cloud
    // lab involved. The fifth row is finished and owned by him, but idCloudSociete2 is 900 and he
    // is not its sender, so it stays. The last two are his but not finished.
    const QList<Row> rows = {
        {3, kUser, 0, 0, 0, true},           // own, no cloud lab
        {4, kUser, 0, 7, 0, true},           // own, mailed to a hand-entered lab
        {4, 2, kCloudUser, 0, 900, true},    // sent
        {3, 2, 300, kCloudUser, 501, true},  // taken
        {4, kUser, 0, 0, 900, false},        // own but for a cloud lab, sent by nobody
        {3, 2, 0, 0, 0, false},              // another user's
        {0, kUser, kCloudUser, 0, 0, false}, // current
        {2, kUser, kCloudUser, 0, 900, false},
    };
    // Inside this test the list hides the member function of the same name.
    QList<uint> ids;
    for (const Row& r : rows) {
        FicheSeed card;
        card.blobs = FicheSeed::Blobs::None;
        card.avancement = r.state;
        card.idUser = r.idUser;
        card.idCloudUser1 = r.cu1;
        card.idCloudUser2 = r.cu2;
        card.idCloudSociete2 = r.cs2;
        ids << fx->insertLocal("fiche", card.localRow());
    }
    // A user without cloud id takes none of the rows of nobody.
    QCOMPARE(sql->supprimerFicheTerminees(kNewUser, 0), 0u);
    // Several rows have 0 as sender or taker, which a bare comparison with the user's 0 would
    // match; the eight must still be there.
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche").toInt(), rows.size());

    // The number returned is that of the rows deleted, the four marked true above.
    QCOMPARE(sql->supprimerFicheTerminees(kUser, kCloudUser), 4u);
    for (int i = 0; i < rows.size(); ++i)
        QVERIFY2(column(ids[i], "idFiche").isNull() == rows[i].deleted, qPrintable(QString::number(i)));
}

// Takes the table away under an open connection, so the statements fail on the server, and checks
// that the callers get 0 or no rows.
void TestFiche::failedStatementsGiveEmptyResults()
{
    FicheSeed card;
    card.blobs = FicheSeed::Blobs::None;
    const uint id = fx->insertLocal("fiche", card.localRow());
    // From here until the table has its name back, results are only stored. A failing check would
    // return at once and leave the table renamed for the tests that follow.
    QVERIFY(fx->execLocal("RENAME TABLE fiche TO fiche_away"));
    DbFixture::LogCapture log;
    const uint cours = sql->getNumberOfFicheCours(kUser, kCloudUser, kCompany);
    // Copied right after the first count, because the later calls log their own failures and would
    // spoil the number of lines.
    const QStringList lines = log.lines();
    const bool listEmpty = !sql->selectFicheCoursFromUser(kUser, "a", kCloudUser, kCompany, 0, 200).next();
    const bool readEmpty = !sql->getFichelocal(id).next();
    const uint cloudId = sql->get_idCloudFiche_Whith_IdFiche(id);
    QVERIFY(fx->execLocal("RENAME TABLE fiche_away TO fiche"));

    QCOMPARE(cours, 0u);
    // The count logs its error and its statement on two lines, values never.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].contains("fiche"), qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith("SELECT COUNT(*) FROM fiche WHERE"), qPrintable(lines[1]));
    // The logged statement shows the placeholder's name where a value would be.
    QVERIFY(lines[1].contains(":idCloudUser"));
    QVERIFY(listEmpty);
    QVERIFY(readEmpty);
    // A failed read gives the same 0 as a case without a cloud number.
    QCOMPARE(cloudId, 0u);
    // The capture is still running, so this line comes from the later reads by id and not from the
    // count.
    QVERIFY(log.contains("idFiche = :idFiche"));
}

// Creates a QCoreApplication only, so no display is needed. The moc output has to be included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFiche)
#include "tst_fiche.moc"
