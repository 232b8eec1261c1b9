/*
 * Runs watchDog::checkCloud() directly on the test thread, with no timer loop, against real cloud
 * and local tables. One DbFixture and the two company rows last for the whole run, while the order
 * rows and the login, user and company objects are made afresh for each test and each data row. A
 * test inserts its rows, picks the user with as(), builds a watchDog over the shared objects,
 * attaches the signal spies and then checks. The outcome is read from the returned counts, the
 * spies, the captured log and the local row itself.
 */
#include <dbfixture.h>
#include <resources_init.h>
#include <societe.h>
#include <sql_tools.h>
#include <utilisateur.h>
#include <watchdog.h>

#include <QIcon>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// One check of the cloud watcher over seeded rows of both `fiche` tables: the four counts, the
// local rows it changes and the icon signals, for a practice user (sender) and a laboratory
// user (taker).
namespace {

const uint kPracticeUser = 501;
// The expected strings "1/701" in the scenarios spell this number out, so both must change
// together.
const uint kLabUser = 701;
const uint kLocalUser = 1;
const uint kGoneId = 4000000000u; // a cloud id no cloud row has
// Unlike kGoneId, a local row with this cloud id must not be counted as an orphan, even in state
// 1.
const uint kImported = 4294967294u;

// QIcon has no equality operator, so the icon is recognised by drawing it at 32x32 and comparing
// pixels with the two known resources. Anything else gives "?", which makes the caller's list
// comparison fail.
QString iconName(const QIcon& icon)
{
    const QImage got = icon.pixmap(32, 32).toImage();
    for (const char* name : {"cloud2", "cloud3"}) {
        const QImage ref =
            QIcon(QStringLiteral(":/Icon/icon/%1.png").arg(QLatin1String(name))).pixmap(32, 32).toImage();
        // Two null images compare equal, so without the null test a missing resource would match
        // an empty icon.
        if (!ref.isNull() && ref == got)
            return QLatin1String(name);
    }
    return QStringLiteral("?");
}

// Gives the icon names in the order the signals came, so a test checks number, kind and order in
// one comparison. With ids, the first signal argument is appended for each icon; the list is not
// cleared first.
QStringList icons(const QSignalSpy& spy, QList<uint>* ids = nullptr)
{
    QStringList out;
    for (const QList<QVariant>& args : spy) {
        out << iconName(args.at(1).value<QIcon>());
        if (ids)
            ids->append(args.at(0).toUInt());
    }
    return out;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and around each row of scenarios(),
// so no row sees what an earlier one left.
class TestWatchDog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void scenarios_data();
    void scenarios();
    void takerFollowsFetchAtNextCheck();
    void failedUpdateGivesNoIcon();
    void connectionsLastOneCheck();

private:
    // Stored as int in the data table, which is why the rows write int(Practice) and as() takes an
    // int.
    enum Actor { Practice, Lab };
    void as(int actor);
    uint cloudOrder(const QVariantMap& overrides);
    uint localRow(const QVariantMap& overrides);

    // Declared first and so destroyed last, after the objects below it.
    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
    std::unique_ptr<utilisateur> user;
    std::unique_ptr<societe> company;
    // Both ids come from the cloud inserts in initTestCase(); 0 means the insert failed.
    uint practiceId = 0;
    uint labId = 0;
};

void TestWatchDog::initTestCase()
{
    chromalyneInitResources();
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
    DB_REQUIRE_CLOUD(*fx);
    // The companies are cleared here and not in init(), so practiceId and labId stay valid for
    // every test.
    fx->clearCloud({"fiche", "societe"});
    practiceId =
        fx->insertCloud("societe", {{"login", DbFixture::cloudLogin()}, {"nom", "Cabinet du Parc"}, {"type", "0"}});
    labId =
        fx->insertCloud("societe", {{"login", DbFixture::labLogin()}, {"nom", "Laboratoire Étoile"}, {"type", "1"}});
    QVERIFY2(practiceId && labId, qPrintable(fx->lastError()));
    // If an icon could not be loaded, iconName() would answer "?" and the icon tests would fail
    // for a reason that has nothing to do with the watcher.
    QVERIFY(!QIcon(QString::fromLatin1(watchDog::ICON_FETCHED)).pixmap(32, 32).isNull());
    QVERIFY(!QIcon(QString::fromLatin1(watchDog::ICON_TAKEN)).pixmap(32, 32).isNull());
}

void TestWatchDog::init()
{
    // The counts cover whole tables, so a row left from an earlier test would change the numbers
    // of the next one.
    fx->clearCloud({"fiche"});
    fx->clearLocal({"fiche"});
    sql = std::make_unique<SQL_tools>();
    user = std::make_unique<utilisateur>(sql.get());
    company = std::make_unique<societe>(sql.get());
}

void TestWatchDog::cleanup()
{
    // The user and the company were built on the raw sql pointer, so they go before it.
    company.reset();
    user.reset();
    sql.reset();
}

// Sets login, password, company and user together, since a check depends on their agreement. The
// local user id is the same for both actors, so rows from localRow() belong to either of them.
void TestWatchDog::as(int actor)
{
    const bool lab = actor == Lab;
    sql->changeId(lab ? DbFixture::labLogin() : DbFixture::cloudLogin());
    sql->changePwd(lab ? DbFixture::labPassword() : DbFixture::cloudPassword());
    company->idCloud = lab ? labId : practiceId;
    user->idUtilisateur = qint32(kLocalUser);
    user->idCloud = lab ? kLabUser : kPracticeUser;
}

// Inserts an order from the practice to the laboratory, in state 1 and neither fetched nor taken.
// Returns its id, or 0 after logging the error, so callers must test the result.
uint TestWatchDog::cloudOrder(const QVariantMap& overrides)
{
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
    // Overrides are applied last: a given column replaces the default and an unknown one is added.
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        row[it.key()] = it.value();
    const uint id = fx->insertCloud("fiche", row);
    if (!id)
        qWarning() << fx->lastError();
    return id;
}

// Local counterpart of cloudOrder(), with the same 0 on failure. There is no default for
// idCloudFiche; the caller must supply it to link the row to a cloud order.
uint TestWatchDog::localRow(const QVariantMap& overrides)
{
    QVariantMap row{{"idUser", kLocalUser},
                    {"idCloudUser1", kPracticeUser},
                    {"idCloudUser2", 0},
                    {"idCloudSociete", practiceId},
                    {"idCloudSociete2", labId},
                    {"nom_societe2", "Laboratoire Étoile"},
                    {"nom", "Lefèvre"},
                    {"prenom", "Hélène"},
                    {"avancement", 1},
                    {"send", 0},
                    {"date_creation", QDateTime(QDate(2024, 3, 14), QTime(9, 26, 53), Qt::UTC)}};
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        row[it.key()] = it.value();
    const uint id = fx->insertLocal("fiche", row);
    if (!id)
        qWarning() << fx->lastError();
    return id;
}

// cloud / local: the rows' own values ("avancement", "send", "idCloudUser2"...), empty for no
// row; a local "idCloudFiche" given here replaces the cloud row's id.
// counts: "N1 N2 N3 N4"; after: "send/idCloudUser2" of the local row after the check.
void TestWatchDog::scenarios_data()
{
    // Each row below must stream its values in this column order, and QFETCH in scenarios() finds
    // them by these names and types.
    QTest::addColumn<int>("actor");
    QTest::addColumn<QVariantMap>("cloud");
    QTest::addColumn<QVariantMap>("local");
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("icons");

    const auto c = [](int av, int send, uint taker) {
        return QVariantMap{{"avancement", av}, {"send", send}, {"idCloudUser2", taker}};
    };
    // An empty map means that no row is inserted on that side.
    const QVariantMap none;

    QTest::newRow("nothing anywhere") << int(Practice) << none << none << "0 0 0 0"
                                      << "" << QStringList();
    // Cloud send is 1 and local send 0, so the local row goes from "0/0" to "1/0" with one cloud2
    // icon and no count.
    QTest::newRow("fetched by the laboratory: send copied") << int(Practice) << c(1, 1, 0) << c(1, 0, 0) << "0 0 0 0"
                                                            << "1/0" << QStringList{"cloud2"};
    QTest::newRow("taken by a laboratory user: taker copied")
        << int(Practice) << c(1, 1, kLabUser) << c(1, 1, 0) << "0 0 0 0"
        << "1/701" << QStringList{"cloud3"};
    QTest::newRow("taker already known: nothing")
        << int(Practice) << c(1, 1, kLabUser) << c(1, 1, kLabUser) << "0 0 0 0"
        << "1/701" << QStringList();
    // The first count covers a cloud state that differs by a step forward (2 against 1) and, in
    // the next row, a step back (0 against 1).
    QTest::newRow("shipped on the cloud (2 / 1)")
        << int(Practice) << c(2, 1, kLabUser) << c(1, 1, kLabUser) << "1 0 0 0"
        << "1/701" << QStringList();
    QTest::newRow("sent back by the laboratory (0 / 1)") << int(Practice) << c(0, 1, 0) << c(1, 1, 0) << "1 0 0 0"
                                                         << "1/0" << QStringList();
    // The reverse case, local 2 against cloud 1, goes to the second count.
    QTest::newRow("shipped locally, sent on the cloud (1 / 2)")
        << int(Practice) << c(1, 1, kLabUser) << c(2, 1, kLabUser) << "0 1 0 0"
        << "1/701" << QStringList();
    QTest::newRow("equal states") << int(Practice) << c(2, 1, kLabUser) << c(2, 1, kLabUser) << "0 0 0 0"
                                  << "1/701" << QStringList();
    QTest::newRow("draft locally, still 0 on the cloud") << int(Practice) << c(0, 0, 0) << c(0, 0, 0) << "0 0 0 0"
                                                         << "0/0" << QStringList();

    // The map is copied into each row as it is streamed, so changing its state afterwards leaves
    // the earlier rows as they were.
    QVariantMap gone = c(1, 1, kLabUser);
    gone["idCloudFiche"] = kGoneId;
    QTest::newRow("local orphan in state 1") << int(Practice) << none << gone << "0 0 1 0"
                                             << "1/701" << QStringList();
    gone["avancement"] = 2;
    QTest::newRow("local orphan in state 2") << int(Practice) << none << gone << "0 0 1 0"
                                             << "1/701" << QStringList();
    gone["avancement"] = 3;
    QTest::newRow("closed local case is no orphan") << int(Practice) << none << gone << "0 0 0 0"
                                                    << "1/701" << QStringList();
    gone["avancement"] = 4;
    QTest::newRow("mailed local case is no orphan") << int(Practice) << none << gone << "0 0 0 0"
                                                    << "1/701" << QStringList();
    QVariantMap imported = c(1, 0, 0);
    imported["idCloudFiche"] = kImported;
    QTest::newRow("record from an export file is no orphan") << int(Practice) << none << imported << "0 0 0 0"
                                                             << "0/0" << QStringList();
    // The cloud row exists and its state 3 is ahead of the local 2, yet this counts as an orphan
    // and not as a moved order.
    QVariantMap closedOnCloud = c(2, 1, kLabUser);
    QTest::newRow("closed on the cloud: the local copy is an orphan")
        << int(Practice) << c(3, 1, kLabUser) << closedOnCloud << "0 0 1 0"
        << "1/701" << QStringList();
    // In state 1 with a gone cloud id this would be an orphan; user 999 instead of 501 is what
    // keeps it out.
    QVariantMap stranger = c(1, 1, 0);
    stranger["idCloudFiche"] = kGoneId;
    stranger["idCloudUser1"] = 999;
    QTest::newRow("another user's local case is not looked at") << int(Practice) << none << stranger << "0 0 0 0"
                                                                << "1/0" << QStringList();

    QTest::newRow("laboratory: new order for the company") << int(Lab) << c(1, 0, 0) << none << "1 0 0 0"
                                                           << "" << QStringList();
    QVariantMap fetchedElsewhere = c(1, 1, 0);
    QTest::newRow("laboratory: order fetched but untaken is not new")
        << int(Lab) << fetchedElsewhere << none << "0 0 0 0"
        << "" << QStringList();
    // The fourth count takes orders whose taker is the current user but which have no local copy,
    // in states 0 and 1; state 2, two rows on, gives 0.
    QTest::newRow("laboratory: taken by the user, no local copy, state 1")
        << int(Lab) << c(1, 1, kLabUser) << none << "0 0 0 1"
        << "" << QStringList();
    QTest::newRow("laboratory: taken by the user, no local copy, state 0")
        << int(Lab) << c(0, 1, kLabUser) << none << "0 0 0 1"
        << "" << QStringList();
    QTest::newRow("laboratory: taken by the user, no local copy, shipped")
        << int(Lab) << c(2, 1, kLabUser) << none << "0 0 0 0"
        << "" << QStringList();
    QTest::newRow("laboratory: taken by another user") << int(Lab) << c(1, 1, 702) << none << "0 0 0 0"
                                                       << "" << QStringList();
    QTest::newRow("laboratory: own copy, equal") << int(Lab) << c(1, 1, kLabUser) << c(1, 1, kLabUser) << "0 0 0 0"
                                                 << "1/701" << QStringList();
}

void TestWatchDog::scenarios()
{
    QFETCH(int, actor);
    QFETCH(QVariantMap, cloud);
    QFETCH(QVariantMap, local);
    QFETCH(QString, counts);
    QFETCH(QString, after);
    QFETCH(QStringList, icons);

    // The cloud row goes in first because its id is written into the local row.
    uint cloudId = 0;
    if (!cloud.isEmpty())
        QVERIFY((cloudId = cloudOrder(cloud)) != 0);
    uint localId = 0;
    if (!local.isEmpty()) {
        if (!local.contains("idCloudFiche"))
            local["idCloudFiche"] = cloudId;
        QVERIFY((localId = localRow(local)) != 0);
    }
    as(actor);
    watchDog dog(sql.get(), user.get(), company.get());
    // The spies must be attached before the check, as signals emitted earlier would be lost.
    QSignalSpy total(&dog, &watchDog::setIconFicheOnCloud);
    QSignalSpy icon(&dog, &watchDog::FicheUIsetIcon);
    DbFixture::LogCapture log;

    const watchDog::Counts n = dog.checkCloud();
    QVERIFY(n.ran);
    // The order of the fields here defines the four figures in the counts column: "0 1 0 0" means
    // sentShipped is 1.
    QCOMPARE(
        QStringLiteral("%1 %2 %3 %4").arg(n.newOrMoved).arg(n.sentShipped).arg(n.localOrphans).arg(n.takenElsewhere),
        counts);
    QCOMPARE(total.count(), 1);
    // The signal is sent once per check, even when the total is 0.
    QCOMPARE(total.at(0).at(0).toInt(), int(n.total()));
    QVERIFY(log.contains(QStringLiteral("WatchDog : ") + counts));
    // The log must hold this run of 90 marks once for each local orphan, so once for a "0 0 1 0"
    // row.
    QCOMPARE(log.count(QString(90, QLatin1Char('!'))), int(n.localOrphans));
    QList<uint> ids;
    // The fetched variable icons hides the helper of the same name, hence the leading colons.
    QCOMPARE(::icons(icon, &ids), icons);
    // The icon signal must carry the local row's id, not the cloud one.
    for (uint id : ids)
        QCOMPARE(id, localId);
    if (localId) {
        const QString state =
            fx->scalarLocal("SELECT CONCAT(send, '/', idCloudUser2) FROM fiche WHERE idFiche = ?", {localId})
                .toString();
        QCOMPARE(state, after);
    }
    // The check leaves no connection of its own behind.
    QVERIFY(!QSqlDatabase::contains(QString::fromLatin1(watchDog::CLOUD_CONNECTION)));
    QVERIFY(!QSqlDatabase::contains(QString::fromLatin1(watchDog::LOCAL_CONNECTION)));
}

// The cloud row is already both fetched and taken while the local row knows neither. A check
// copies one step at a time: the first sets send ("1/0", cloud2), the second the taker ("1/701",
// cloud3), and the third finds nothing to do.
void TestWatchDog::takerFollowsFetchAtNextCheck()
{
    const uint cloudId = cloudOrder({{"send", 1}, {"idCloudUser2", kLabUser}});
    const uint localId = localRow({{"idCloudFiche", cloudId}, {"send", 0}});
    QVERIFY(cloudId && localId);
    as(Practice);
    watchDog dog(sql.get(), user.get(), company.get());
    QSignalSpy icon(&dog, &watchDog::FicheUIsetIcon);

    QVERIFY(dog.checkCloud().ran);
    QCOMPARE(icons(icon), QStringList{"cloud2"});
    QCOMPARE(
        fx->scalarLocal("SELECT CONCAT(send, '/', idCloudUser2) FROM fiche WHERE idFiche = ?", {localId}).toString(),
        QStringLiteral("1/0"));
    // Emptied so that the next comparison sees the icons of one check alone.
    icon.clear();
    QVERIFY(dog.checkCloud().ran);
    QCOMPARE(icons(icon), QStringList{"cloud3"});
    QCOMPARE(
        fx->scalarLocal("SELECT CONCAT(send, '/', idCloudUser2) FROM fiche WHERE idFiche = ?", {localId}).toString(),
        QStringLiteral("1/701"));
    icon.clear();
    QVERIFY(dog.checkCloud().ran);
    QCOMPARE(icon.count(), 0);
}

void TestWatchDog::failedUpdateGivesNoIcon()
{
    // A trigger refuses every update of the local row: the update fails, so no icon is sent,
    // and the next check tries again.
    const uint cloudId = cloudOrder({{"send", 1}});
    QVERIFY(localRow({{"idCloudFiche", cloudId}, {"send", 0}}));
    QVERIFY2(fx->execLocal("CREATE TRIGGER watchdog_refuse BEFORE UPDATE ON fiche FOR EACH ROW "
                           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"),
             qPrintable(fx->lastError()));
    as(Practice);
    watchDog dog(sql.get(), user.get(), company.get());
    QSignalSpy icon(&dog, &watchDog::FicheUIsetIcon);
    QSignalSpy total(&dog, &watchDog::setIconFicheOnCloud);
    const bool ran = dog.checkCloud().ran;
    // Dropped before any QVERIFY, because a failing one returns at once and the trigger would then
    // refuse updates in later tests.
    fx->execLocal("DROP TRIGGER watchdog_refuse");
    QVERIFY(ran);
    QCOMPARE(icon.count(), 0);
    // The failed update does not stop the check: it still ran and still reported its total.
    QCOMPARE(total.count(), 1);
    QVERIFY(dog.checkCloud().ran);
    QCOMPARE(icons(icon), QStringList{"cloud2"});
}

void TestWatchDog::connectionsLastOneCheck()
{
    // A cloud that refuses the login: nothing is counted, nothing is emitted, and neither
    // private connection stays registered.
    as(Practice);
    // Must follow as(), which sets the valid password.
    sql->changePwd(QStringLiteral("not the password"));
    watchDog dog(sql.get(), user.get(), company.get());
    QSignalSpy total(&dog, &watchDog::setIconFicheOnCloud);
    QSignalSpy icon(&dog, &watchDog::FicheUIsetIcon);
    QVERIFY(!dog.checkCloud().ran);
    QCOMPARE(total.count(), 0);
    QCOMPARE(icon.count(), 0);
    QVERIFY(!QSqlDatabase::contains(QString::fromLatin1(watchDog::CLOUD_CONNECTION)));
    QVERIFY(!QSqlDatabase::contains(QString::fromLatin1(watchDog::LOCAL_CONNECTION)));
}

// Pixmaps need a GUI application object, which this macro creates when the test is built with Qt
// Gui or Widgets.
QTEST_MAIN(TestWatchDog)
#include "tst_watchdog.moc"
