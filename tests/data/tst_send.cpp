/*
 * Drives the SQL_tools call that sends a case to the cloud, and the mail notice it builds, then
 * reads the outcome directly from both databases, the store's data folder and the mail folder. A
 * send test seeds a local case, turns the same card into four argument vectors and hands them to
 * runSend, which returns the signals seen. The company rows last for the whole run, while init
 * renews the case tables, the next cloud id, the laboratory's address and the SQL_tools object.
 * Faults planted by a test are queued for cleanup, which undoes them before comparing the open
 * connections with init's snapshot.
 */
#include <dbfixture.h>
#include <fichefixture.h>
#include <mailreader.h>
#include <smtp.h>
#include <sql_tools.h>
#include <storetestenv.h>
#include <tovik_globals.h>

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

// Sending an order through the cloud, against the cloud test server, the program's local
// server, the test object store and the test SMTP server. Faults are made on the servers
// themselves: triggers that refuse a statement, a select limit that hides the new id, a
// folder in the store where an object must go, a wrong mailbox password.
namespace {

// seedLocal writes this into the card and argsFor then passes it on as ints[3], so the card must
// be seeded before the vectors are built.
const uint kSenderUser = 501;
// An object's name is the cloud id followed by one of these, as in 700000_ct2. The order counts:
// objectsPresent reports in this order and its result is compared with the whole list.
const QStringList kSuffixes = {"_pd", "_cd", "_ct1", "_ct2", "_ct3", "_ct4"};
// Goes in as texts[11] and is expected back in the "Praticien" line of the notice.
const QString kPractitioner = QStringLiteral("Dr Martin Paul");

// An unset variable comes back as an empty string, which is what initTestCase tests for.
QString env(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// A set, because the order in which Qt lists connection names must not affect the comparison in
// cleanup.
QSet<QString> connectionSet()
{
    const QStringList names = QSqlDatabase::connectionNames();
    return QSet<QString>(names.begin(), names.end());
}

// The four argument vectors the case window builds for a send.
struct SendArgs
{
    // Read by position. The tests rely on 1 for the requested level, 5 for the target company, 6
    // for the tooth id and 7 for the local case id.
    QVector<int> ints;
    // Creation date first, then the delivery date shown in the notice.
    QVector<QDateTime> dates;
    // Positions 0 and 1 hold the tooth photo and map, 2 to 5 the context photos, 6 the order list,
    // 7 the tooth list, 8 and 9 calibration and contour.
    QVector<QByteArray> bytes;
    // Fourteen texts. Positions 8 and 13 make up the order reference, 2 and 11 are the company and
    // practitioner named in the notice, 9 and 12 are switches.
    QVector<QString> texts;
};

// Builds the vectors a normal send would use; tests then overwrite single entries by index. Adding
// or removing an entry anywhere but at the end shifts those indexes without a compile error.
// Values are taken from the card as it stands, so later changes to the card do not reach the
// vectors.
SendArgs argsFor(const FicheSeed& card, uint idFiche, int target)
{
    SendArgs a;
    a.ints = {0,      int(card.exigence), card.exigenceTrans, int(card.idCloudUser1), int(card.idCloudSociete),
              target, int(card.id_dent),  int(idFiche),       int(card.sexe_age)};
    a.dates = {card.date_creation, card.dateDeliver};
    a.bytes = {card.photoDent(), card.carteDent()};
    // Slots 1 to 4 land at bytes[2] to bytes[5], the range anonymousSendWithoutPhotos clears.
    for (int slot = 1; slot <= 4; ++slot)
        a.bytes << card.contextPhoto(slot);
    a.bytes << card.typeCommande() << card.listeDents() << card.calibration() << card.contour();
    // Entries 9 and 12 work by being non-empty: clearing 9 suppresses the notice and clearing 12
    // leaves its detail lines blank. Entry 10 is expected to set the cloud column of the same name
    // to 1.
    a.texts = {card.nom,
               card.prenom,
               card.nom_societe1,
               card.nom_societe2,
               card.note_commande,
               QString(),
               card.typeMoignon,
               card.couleurMoignon,
               QStringLiteral("BC-2024-0317"),
               QStringLiteral("sendMail"),
               QStringLiteral("isIntensityLambdas"),
               kPractitioner,
               QStringLiteral("sendCommandByMail"),
               QStringLiteral("A2 au collet")};
    return a;
}

// QDataStream writes a 32-bit count, then a 32-bit byte length and UTF-16 text per string. The
// list {"1"} becomes 00000001 00000002 0031, the layout noticeHostileLists_data forges by hand.
QByteArray streamOf(const QStringList& list)
{
    QByteArray b;
    QDataStream out(&b, QIODevice::WriteOnly);
    out << list;
    return b;
}

// A 32-bit big-endian count followed by 32-bit numbers: {11, 21} gives 00000002 0000000b 00000015,
// twelve bytes.
QByteArray teethOf(const QList<int>& teeth)
{
    QByteArray b;
    QDataStream out(&b, QIODevice::WriteOnly);
    out << teeth;
    return b;
}

// What a send leaves behind, as seen from the servers.
struct Outcome
{
    QStringList events;   // "start 7", "unselect", "stop 7 12 1"; " (connection left)" when a
                          // private connection was still registered at the stop
    int maxLatencyMs = 0; // the interface thread's longest late turn while the send ran
};

} // namespace

// Qt Test calls init and cleanup around every data row, not just around every function, so a row
// of stopPoints starts with empty case tables, a new SQL_tools and a cloud id of its own.
class TestSend : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void orderReference_data();
    void orderReference();
    void noticeTemplate();
    void noticeValuesAreEscapedInOnePass();
    void noticeDetails_data();
    void noticeDetails();
    void noticeLongValuesArrive();
    void noticeHostileLists_data();
    void noticeHostileLists();

    void completeSend();
    void anonymousSendWithoutPhotos();
    void stopPoints_data();
    void stopPoints();
    void updateFicheCloudInfo();
    void societeMailAddress();

private:
    // What stopPoints breaks before the send. The data rows carry the value as an int, and the
    // test casts it back for its switch.
    enum Fault {
        None,
        NoTarget,
        NegativeTarget,
        CloudUnreachable,
        InsertRefused,
        IdNotRead,
        UploadFails,
        AddressingRefused,
        LabUnknown,
        OrderRowRefused,
        LocalRefusedOnce,
        LocalRefused,
        LocalRecordGone,
        NoNoticeWanted,
        LabWithoutMail,
        NoticeRefused
    };
    uint seedLocal(FicheSeed& card);
    Outcome runSend(const SendArgs& args);
    QList<QVariantMap> cloudRows();
    QVariantMap localRow(uint idFiche);
    // Suffixes of the objects stored for a cloud id, in the order of kSuffixes.
    QStringList objectsPresent(uint cloudId);
    QByteArray object(const QString& name);
    bool mailTo(const QString& recipient, QJsonObject* mail = nullptr);
    QString mailFile(const QString& recipient); // the stored mail to recipient, "" when none
    bool adminCloud(const QString& sql);
    bool adminLocal(const QString& sql);
    QString newRecipient();

    // Holds the direct database connections used to plant data and faults and to read results,
    // apart from the SQL_tools under test.
    std::unique_ptr<DbFixture> fx;
    // Rebuilt by init, so a password spoiled with changePwd in one test does not reach the next.
    std::unique_ptr<SQL_tools> sql;
    // Connection names registered once init has finished; cleanup requires exactly the same set
    // again.
    QSet<QString> connectionsBefore;
    uint practiceId = 0;
    uint labId = 0;
    // A company with an empty mail address. Adding 1000 to its id gives the tests an id that
    // belongs to no company.
    uint labNoMailId = 0;
    QString bucket;
    QString maildir;
    QString labMail;
    // The id the next cloud row will get. It moves on by 10 in cleanup (700000, 700010 and so on),
    // so objects an earlier send left in the store are not mistaken for those of the current one.
    uint nextCloudId = 700000;
    // Run in the order they were added; the part before the first bar picks the server.
    QStringList cleanups; // statements undoing this test's faults: {"cloud|...", "local|..."}
    // Full path of the folder standing in an object's place, empty when there is none.
    QString blockedObject;
};

// Runs once. A failure here makes Qt Test skip the tests, so missing servers are reported as one
// clear message instead of a series of unrelated failures.
void TestSend::initTestCase()
{
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
    DB_REQUIRE_CLOUD(*fx);
    // Returns a description of what is lacking, so an empty text means the store can be used.
    const QString store = StoreTestEnv::missing();
    QVERIFY2(store.isEmpty(), qPrintable(store));
    maildir = env("CHROMALYNE_TEST_SMTP_MAILDIR");
    if (maildir.isEmpty() || env("CHROMALYNE_TEST_SMTP_PORT_TLS").isEmpty()
        || env("CHROMALYNE_TEST_SMTP_USER").isEmpty())
        QFAIL("The test SMTP server is not running: run this test through tools/run-tests.sh "
              "(CHROMALYNE_TEST_SMTP_* are not set).");
    // Also the name of the folder under the store's data directory where the objects are looked
    // up.
    bucket = Tovik_Globals::ENVIRONMENT_NAME;
    // The service's notification mailbox is the test server's account.
    DbFixture::setSetting("NotificationMail/address", env("CHROMALYNE_TEST_SMTP_USER"));
    DbFixture::setSetting("NotificationMail/password", env("CHROMALYNE_TEST_SMTP_PASSWORD"));
    // Together with the port below, this directs notification mail to the server on this machine,
    // whose mail folder the tests read.
    DbFixture::setSetting("NotificationMail/server", "127.0.0.1");
    DbFixture::setSetting("SMTP/portTls", env("CHROMALYNE_TEST_SMTP_PORT_TLS").toInt());
    DbFixture::setSetting("SMTP/caCertificates", env("CHROMALYNE_TEST_CA_CERT"));

    // Companies are cleared here and not in init, because the three ids stored below must stay
    // valid for the whole run.
    fx->clearCloud({"fiche", "societe", "commandes"});
    practiceId =
        fx->insertCloud("societe", {{"login", DbFixture::cloudLogin()}, {"nom", "Cabinet du Parc"}, {"type", "0"}});
    // This login is expected in the order row of a send addressed to the laboratory.
    labId =
        fx->insertCloud("societe", {{"login", DbFixture::labLogin()}, {"nom", "Laboratoire Étoile"}, {"type", "1"}});
    labNoMailId =
        fx->insertCloud("societe", {{"login", "1labsansmail"}, {"nom", "Labo Sans Mail"}, {"type", "1"}, {"mail", ""}});
    // An id of 0 is treated as a failed insert.
    QVERIFY2(practiceId && labId && labNoMailId, qPrintable(fx->lastError()));
}

void TestSend::init()
{
    // The old rows must go before the counter is set below: MySQL does not move AUTO_INCREMENT
    // under the highest id still in the table.
    fx->clearCloud({"fiche", "commandes"});
    fx->clearLocal({"fiche"});
    // Predictable cloud ids, so that a fault can wait at the name of an object.
    QVERIFY(adminCloud(QString("ALTER TABLE fiche AUTO_INCREMENT = %1").arg(nextCloudId)));
    // Every test mails its own address, so that its notice is told apart.
    labMail = newRecipient();
    // Stored in the company row because the send looks the address up from the target's id; the
    // argument vectors do not contain it.
    QVERIFY(fx->execCloud("UPDATE societe SET mail = ? WHERE idSocieteCloud = ?", {labMail, labId}));
    sql = std::make_unique<SQL_tools>();
    // Log in as the practice created in initTestCase. completeSend expects this login as the
    // sender of the order row.
    sql->changeId(DbFixture::cloudLogin());
    sql->changePwd(DbFixture::cloudPassword());
    // A float, so the value stored in the cloud is only close to 1.201; completeSend compares it
    // with a tolerance.
    sql->updateVersion(1.201f);
    // Taken last, so connections registered while SQL_tools was set up belong to the baseline.
    connectionsBefore = connectionSet();
}

// Qt Test calls this after a failed test too, which is why faults are undone here and not at the
// end of the test that made them.
void TestSend::cleanup()
{
    for (const QString& c : cleanups) {
        const bool cloud = c.startsWith("cloud|");
        // Everything after the first bar is the statement: in "cloud|DROP TRIGGER ..." the bar is
        // at index 5, so the SQL starts at 6.
        const QString statement = c.mid(c.indexOf('|') + 1);
        QVERIFY2(cloud ? adminCloud(statement) : adminLocal(statement), qPrintable(statement));
    }
    cleanups.clear();
    // stopPoints removes the folder itself before listing the objects; this covers a run that
    // stopped before that point. Removing a folder that is already gone does no harm.
    if (!blockedObject.isEmpty())
        QDir(blockedObject).removeRecursively();
    blockedObject.clear();
    // No send leaves a connection behind, and the shared cloud connection stays closed.
    QCOMPARE(connectionSet(), connectionsBefore);
    QVERIFY(!sql->isCloudOpen());
    sql.reset();
    nextCloudId += 10;
}

// Also called when initTestCase gave up early, so the fixture and its cloud connection have to be
// checked first.
void TestSend::cleanupTestCase()
{
    if (fx && fx->cloudOk())
        fx->clearCloud({"fiche", "commandes", "societe"});
}

// ---- helpers ----------------------------------------------------------------------------

QString TestSend::newRecipient()
{
    // A fresh UUID makes the address unique. Stored mails are not deleted between tests, so a
    // fixed address would match the notice of an earlier send.
    return "labo+" + QUuid::createUuid().toString(QUuid::Id128) + "@chromalyne.test";
}

// Returns a bool instead of using QVERIFY inside: a failed QVERIFY only leaves the function it
// stands in, so the callers wrap the call to stop the test itself.
bool TestSend::adminCloud(const QString& statement)
{
    // Not prepared: trigger bodies and global settings need the plain protocol.
    QSqlQuery q(fx->cloud());
    if (q.exec(statement))
        return true;
    qWarning() << statement << q.lastError().text();
    return false;
}

// Same contract as adminCloud, on the local server: an unprepared statement, with the server's
// error logged on failure.
bool TestSend::adminLocal(const QString& statement)
{
    QSqlQuery q(fx->local());
    if (q.exec(statement))
        return true;
    qWarning() << statement << q.lastError().text();
    return false;
}

// Inserts the card as a case that has not been sent and returns its local id, or 0 on failure. The
// card itself is changed, and argsFor reads the sender ids set here, so the vectors have to be
// built afterwards.
uint TestSend::seedLocal(FicheSeed& card)
{
    card.idCloudUser1 = kSenderUser;
    card.idCloudSociete = practiceId;
    card.idCloudSociete2 = labId;
    card.nom_societe2 = QStringLiteral("Laboratoire Étoile");
    // State 0, no cloud id and an empty reference are also what stopPoints expects to find again
    // after a send that was given up.
    card.avancement = 0;
    card.idCloudFiche = 0;
    card.VARCHAR1.clear();
    const uint id = fx->insertLocal("fiche", card.localRow());
    card.idFiche = id;
    return id;
}

// Runs the send on the thread pool while this thread turns an event loop, and returns the signals
// in order of arrival with the longest delay seen. It comes back only when the job is over, so
// callers can inspect the servers at once.
Outcome TestSend::runSend(const SendArgs& args)
{
    Outcome out;
    // The handlers below are direct connections and run on whichever thread emits, so the list is
    // shared between threads.
    QMutex mutex;
    QStringList events;
    const auto add = [&](const QString& e) {
        QMutexLocker lock(&mutex);
        events << e;
    };
    // Context object of the three connections. Being declared after the mutex and the list, it is
    // destroyed before them, and the lambdas that refer to those locals are disconnected in time.
    QObject guard;
    connect(
        sql.get(), &SQL_tools::ficheloadingStart, &guard, [&](uint id) { add(QString("start %1").arg(id)); },
        Qt::DirectConnection);
    connect(
        sql.get(), &SQL_tools::sendUnselectFiche, &guard, [&] { add("unselect"); }, Qt::DirectConnection);
    connect(
        sql.get(), &SQL_tools::ficheloadingStop, &guard,
        [&](uint id, uint second, int state) {
            // Looked up inside the handler because a direct connection runs during the emit. A
            // queued one would look later, when a connection still open at the stop might already
            // be gone.
            const bool left = QSqlDatabase::contains("cloudtmp" + QString::number(id))
                              || QSqlDatabase::contains("localtmp" + QString::number(id));
            // For case 7 sent to company 12 with final state 1 this gives "stop 7 12 1".
            add(QString("stop %1 %2 %3%4").arg(id).arg(second).arg(state).arg(left ? " (connection left)" : ""));
        },
        Qt::DirectConnection);

    // The interface thread keeps turning while the job runs on the pool.
    QEventLoop loop;
    QFutureWatcher<uint> watcher;
    // Connected before setFuture, so the end of a very short job cannot be missed.
    connect(&watcher, &QFutureWatcher<uint>::finished, &loop, &QEventLoop::quit);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QElapsedTimer since;
    // The timer is due every 5 ms, so the time since the last tick minus 5 is how late this turn
    // was: a gap of 40 ms counts as 35. Only the largest value is kept.
    connect(&tick, &QTimer::timeout, [&] { out.maxLatencyMs = qMax(out.maxLatencyMs, int(since.restart()) - 5); });
    SQL_tools* s = sql.get();
    // The vectors are captured by value, so the job works on its own copy of them.
    watcher.setFuture(QtConcurrent::run(
        [s, args] { return s->update_fiche_to_avancement_1(args.ints, args.dates, args.bytes, args.texts); }));
    // Has to run before the first tick, because restart() is only meaningful on a timer that was
    // started.
    since.start();
    tick.start(5);
    if (!watcher.isFinished())
        loop.exec();
    tick.stop();
    QMutexLocker lock(&mutex);
    out.events = events;
    return out;
}

// One map per row, keyed by column name and ordered by cloud id. A query that fails gives the same
// empty list as an empty table.
QList<QVariantMap> TestSend::cloudRows()
{
    QList<QVariantMap> rows;
    QSqlQuery q(fx->cloud());
    if (!q.exec("SELECT * FROM fiche ORDER BY idFicheCloud"))
        return rows;
    while (q.next()) {
        QVariantMap r;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            r.insert(rec.fieldName(i), rec.value(i));
        rows << r;
    }
    return rows;
}

// An empty map means that the record does not exist or could not be read, so stopPoints skips its
// local checks when it deleted the record itself.
QVariantMap TestSend::localRow(uint idFiche)
{
    QVariantMap r;
    QSqlQuery q(fx->local());
    q.prepare("SELECT * FROM fiche WHERE idFiche = ?");
    q.addBindValue(idFiche);
    if (q.exec() && q.next()) {
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            r.insert(rec.fieldName(i), rec.value(i));
    }
    return r;
}

// isFile() keeps a folder from counting as an object, which matters when a test has put one in an
// object's place.
QStringList TestSend::objectsPresent(uint cloudId)
{
    QStringList present;
    for (const QString& s : kSuffixes)
        if (QFileInfo(env("CHROMALYNE_TEST_STORE_DATA") + "/" + bucket + "/" + QString::number(cloudId) + s).isFile())
            present << s;
    return present;
}

// The marker text keeps an absent object apart from one stored with no bytes; both would otherwise
// read as an empty array.
QByteArray TestSend::object(const QString& name)
{
    QFile f(env("CHROMALYNE_TEST_STORE_DATA") + "/" + bucket + "/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// A stored mail is a pair of files with the same base name: the JSON holds the envelope
// recipients, the .eml the message. The match is made on the envelope, then "17.json" loses its
// last five characters and becomes "17.eml". A JSON file that cannot be parsed has no recipients
// and is passed over.
QString TestSend::mailFile(const QString& recipient)
{
    const QDir dir(maildir);
    for (const QString& f : dir.entryList({"*.json"}, QDir::Files)) {
        QFile jf(dir.filePath(f));
        if (jf.open(QIODevice::ReadOnly)
            && QJsonDocument::fromJson(jf.readAll()).object()["rcpt_tos"].toArray().contains(recipient))
            return dir.filePath(f.chopped(5) + ".eml");
    }
    return QString();
}

// Without the second argument this only tells whether a mail arrived; with it, the parsed message
// is handed back, and is left untouched when there is none.
bool TestSend::mailTo(const QString& recipient, QJsonObject* mail)
{
    const QString file = mailFile(recipient);
    if (file.isEmpty())
        return false;
    if (mail)
        *mail = MailReader::parseFile(file);
    return true;
}

// ---- the notice and the order reference -----------------------------------------------

void TestSend::orderReference_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("reference");
    QTest::newRow("number, no comment") << "BC-17"
                                        << ""
                                        << "numBonCommande:BC-17";
    // The number's label is written even when the number is empty, whereas the comment part
    // appears only with a comment.
    QTest::newRow("comment, no number") << ""
                                        << "teinte A3"
                                        << "numBonCommande:;shadeComment:teinte A3";
    QTest::newRow("both") << "BC-17"
                          << "A2"
                          << "numBonCommande:BC-17;shadeComment:A2";
    QTest::newRow("neither") << ""
                             << ""
                             << "numBonCommande:";
}

void TestSend::orderReference()
{
    QFETCH(QString, number);
    QFETCH(QString, comment);
    QFETCH(QString, reference);
    QCOMPARE(SQL_tools::orderReference(number, comment), reference);
}

// Pins the fixed parts of the template: a single line, known start and end, and the markers once
// each in a set order.
void TestSend::noticeTemplate()
{
    const QString t = SQL_tools::newFicheMailTemplate();
    QVERIFY(!t.contains('\n') && !t.contains('\r'));
    QVERIFY(t.startsWith("<div class=\"parent\">    <div class=\"child\">        <br>"));
    QVERIFY(t.endsWith("</i>    </div></div>"));
    const QStringList markers = {"#SOC_TITLE_NAME#",
                                 "#HAS_SENT_QY_FILE#",
                                 "#PLEASE_CONNECT_QY_SOFT#",
                                 "#INFORMATIONS#",
                                 "#INFO_SOC#",
                                 "#INFO_PRATICIEN#",
                                 "#INFO_DELIVERY_DATE#",
                                 "#INFO_PROSTESIS_TYPE#",
                                 "#INFO_TEETH#",
                                 "#INFO_ASKED_STRATIFICATION#",
                                 "#FOOTER_DISCLAIMER#"};
    // Starting at -1 lets one test catch two errors: a missing marker gives indexOf -1, which is
    // not greater, and a misplaced one gives an index below the previous marker's.
    int at = -1;
    for (const QString& m : markers) {
        const int i = t.indexOf(m);
        QVERIFY2(i > at, qPrintable(m));
        QCOMPARE(t.count(m), 1);
        at = i;
    }
    QVERIFY(t.contains("            <li>#INFO_SOC#</li>"));
    QVERIFY(t.contains("<b>#INFORMATIONS#</b>"));
}

void TestSend::noticeValuesAreEscapedInOnePass()
{
    FicheSeed card;
    card.blobs = FicheSeed::Blobs::Light;
    SendArgs a = argsFor(card, 12, int(labId));
    // Replacing markers one after the other would also fill those inside this value: the
    // practitioner's name would end up in the middle of the company's.
    a.texts[2] = "<script>x</script> Dupont & Fils #INFO_PRATICIEN# #FOOTER_DISCLAIMER#";
    a.texts[11] = "Dr \"O'Neil\" #INFO_SOC#";
    const QString body = SQL_tools::newFicheMailBody(a.ints, a.dates, a.bytes, a.texts);
    QVERIFY(!body.contains("<script>"));
    QVERIFY(body.contains("<li>Société : &lt;script&gt;x&lt;/script&gt; Dupont &amp; Fils #INFO_PRATICIEN# "
                          "#FOOTER_DISCLAIMER#</li>"));
    // The double quotes are escaped but the apostrophe is not, which is how QString::toHtmlEscaped
    // behaves.
    QVERIFY(body.contains("<li>Praticien : Dr &quot;O'Neil&quot; #INFO_SOC#</li>"));
    // The markers a value carried stay as they are (the company name is shown twice); those
    // of the template are all filled.
    QCOMPARE(body.count("#INFO_PRATICIEN#"), 2);
    QCOMPARE(body.count("#FOOTER_DISCLAIMER#"), 2);
    // The practitioner appears once in the notice, so the marker carried by that value is counted
    // once.
    QCOMPARE(body.count("#INFO_SOC#"), 1);
    QVERIFY(body.contains("Préférences.</i>"));
    QVERIFY(!body.contains("#INFO_TEETH#"));
}

// Long accented values stay in the notice as they were written (no wrapping of its own), and
// the notice arrives through the notification mailbox's server with the body unchanged, in
// lines SMTP carries.
void TestSend::noticeLongValuesArrive()
{
    FicheSeed card;
    card.blobs = FicheSeed::Blobs::Light;
    SendArgs a = argsFor(card, 12, int(labId));
    QString accented;
    // Whole repetitions are added until there are at least 255 characters; the surplus is cut off
    // below.
    while (accented.size() < 255)
        accented += QString::fromUtf8("Laboratoire Étoile & Cie – prothèse ");
    a.texts[2] = accented.left(255);
    // Escaping turns each ampersand into five characters, so this value alone fills 1275
    // characters of a body without line breaks. That is more than one SMTP line may hold, so the
    // message has to be encoded to get through.
    a.texts[11] = QString(255, '&');
    const QString body = SQL_tools::newFicheMailBody(a.ints, a.dates, a.bytes, a.texts);
    QVERIFY(body.contains("<li>Société : " + a.texts[2].toHtmlEscaped() + "</li>"));
    QString amps;
    for (int i = 0; i < 255; ++i)
        amps += "&amp;";
    QVERIFY(body.contains("<li>Praticien : " + amps + "</li>"));
    QVERIFY(body.startsWith("<div class=\"parent\">"));
    QVERIFY(!body.contains('\n'));

    const QString recipient = newRecipient();
    Smtp smtp(env("CHROMALYNE_TEST_SMTP_USER"), env("CHROMALYNE_TEST_SMTP_PASSWORD"), "127.0.0.1", 1, 30000);
    smtp.setText(QStringLiteral("Notice"), body);
    QVERIFY(smtp.sendNewFicheMail(recipient));
    QJsonObject mail;
    QVERIFY(mailTo(recipient, &mail));
    const QJsonArray parts = mail["parts"].toArray();
    QCOMPARE(parts.size(), 1);
    // Compared after MailReader has parsed the message, so the folding used in transit must leave
    // no trace in the text.
    QCOMPARE(parts[0].toObject()["text"].toString(), body);
    QFile stored(mailFile(recipient));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    // SMTP allows 998 characters in a line, not counting the line ending. Splitting at the line
    // feed leaves the carriage return on the line, hence one more.
    for (const QByteArray& line : stored.readAll().split('\n'))
        QVERIFY2(line.size() <= 998 + 1, qPrintable(QString::number(line.size()))); // + its CR
}

// Each row gives the raw inputs and the list items the notice must then contain. The items are
// matched with their closing tag, so one that ends after the colon demands an empty value.
void TestSend::noticeDetails_data()
{
    QTest::addColumn<QString>("detailsSwitch");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QByteArray>("teeth");
    QTest::addColumn<int>("idDent");
    QTest::addColumn<int>("exigence");
    QTest::addColumn<QStringList>("items");
    // The notice takes its date from the card's delivery date, so this must be the same day as the
    // one FicheSeed sets.
    const QString date = QDate(2024, 4, 2).toString(Tovik_Globals::DATE_FORMAT);
    QTest::newRow("fixed, two teeth") << "sendCommandByMail" << QStringList{"11", "Zircone"} << teethOf({11, 21})
                                      << 1121 << 1
                                      << QStringList{"Date de livraison : " + date,
                                                     "Type de prothèse : Prothèse conjointe", "Dent(s) : 11 21 ",
                                                     "Stratification demandée : Standard"};
    // With no tooth bytes the tooth comes from the id: 1412 gives 14, its first two digits, and no
    // trailing space as the list form has. Level 2 reads "Forte".
    QTest::newRow("removable 22, no list")
        << "sendCommandByMail" << QStringList{"22"} << QByteArray() << 1412 << 2
        << QStringList{"Type de prothèse : Prothèse adjointe", "Dent(s) : 14", "Stratification demandée : Forte"};
    QTest::newRow("type 1 and 2 digits") << "sendCommandByMail" << QStringList{"1"} << teethOf({36}) << 3600 << 0
                                         << QStringList{"Type de prothèse : Prothèse conjointe", "Dent(s) : 36 ",
                                                        "Stratification demandée : Faible"};
    // Here the tooth list is present but has a count of 0. That is not the same as no bytes: the
    // line stays empty and does not fall back on 1100. Level 7 has no wording, so that line is
    // empty too.
    QTest::newRow("other type, level out of range")
        << "sendCommandByMail" << QStringList{"3"} << teethOf({}) << 1100 << 7
        << QStringList{"Type de prothèse : ", "Dent(s) : ", "Stratification demandée : "};
    QTest::newRow("no order list") << "sendCommandByMail" << QStringList{} << QByteArray() << 2100 << 1
                                   << QStringList{"Type de prothèse : ", "Dent(s) : 21"};
    // A list shorter than its count stops at the end of the data.
    QByteArray cut = teethOf({11, 12, 13});
    // Three teeth take 4 + 12 = 16 bytes. Dropping the last 4 leaves a count of 3 with only 11 and
    // 12 behind it.
    cut.chop(4);
    QTest::newRow("truncated list") << "sendCommandByMail" << QStringList{"2"} << cut << 1100 << 1
                                    << QStringList{"Type de prothèse : Prothèse adjointe", "Dent(s) : 11 12 "};
    // With the switch empty the labels stay in the notice but have no values, although the data
    // for them was passed.
    QTest::newRow("details not asked") << "" << QStringList{"11"} << teethOf({11, 21}) << 1121 << 1
                                       << QStringList{"Date de livraison : ", "Type de prothèse : ", "Dent(s) : ",
                                                      "Stratification demandée : "};
}

void TestSend::noticeDetails()
{
    QFETCH(QString, detailsSwitch);
    QFETCH(QStringList, order);
    QFETCH(QByteArray, teeth);
    QFETCH(int, idDent);
    QFETCH(int, exigence);
    QFETCH(QStringList, items);
    FicheSeed card;
    card.blobs = FicheSeed::Blobs::Light;
    SendArgs a = argsFor(card, 12, int(labId));
    a.texts[12] = detailsSwitch;
    // An empty order stands for no bytes at all; streamOf would have written a count of 0 instead.
    a.bytes[6] = order.isEmpty() ? QByteArray() : streamOf(order);
    a.bytes[7] = teeth;
    a.ints[6] = idDent;
    a.ints[1] = exigence;
    const QString body = SQL_tools::newFicheMailBody(a.ints, a.dates, a.bytes, a.texts);
    for (const QString& item : items)
        QVERIFY2(body.contains("<li>" + item + "</li>"), qPrintable(item + "\n" + body));
}

// Order and tooth lists that announce more items than their bytes hold (a few bytes can
// announce hundreds of millions) give an empty type and the teeth that are there, without the
// toolkit reserving room for the announced count.
void TestSend::noticeHostileLists_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QByteArray>("teeth");
    QTest::addColumn<QStringList>("items");
    const QByteArray hugeCount = QByteArray::fromHex("17d78400"); // 400,000,000
    // After the count comes one complete string, "1". On its own it would give a fixed prosthesis,
    // but the type must stay empty because the list is not what it announces.
    QTest::newRow("order list of 400 million items")
        << hugeCount + QByteArray::fromHex("000000020031") << teethOf({11, 21})
        << QStringList{"Type de prothèse : ", "Dent(s) : 11 21 "};
    // The count is ffffffff, followed by 0000000b and 00000015, which are 11 and 21. Unlike the
    // order list, the tooth list is used as far as it goes.
    QTest::newRow("tooth list of 4 billion teeth")
        << streamOf({"1"}) << QByteArray::fromHex("ffffffff0000000b00000015")
        << QStringList{"Type de prothèse : Prothèse conjointe", "Dent(s) : 11 21 "};
}

void TestSend::noticeHostileLists()
{
    QFETCH(QByteArray, order);
    QFETCH(QByteArray, teeth);
    QFETCH(QStringList, items);
    FicheSeed card;
    card.blobs = FicheSeed::Blobs::Light;
    SendArgs a = argsFor(card, 12, int(labId));
    a.texts[12] = QStringLiteral("sendCommandByMail");
    a.bytes[6] = order;
    a.bytes[7] = teeth;
    const QString body = SQL_tools::newFicheMailBody(a.ints, a.dates, a.bytes, a.texts);
    for (const QString& item : items)
        QVERIFY2(body.contains("<li>" + item + "</li>"), qPrintable(item + "\n" + body));
}

// ---- sends ------------------------------------------------------------------------------

// Everything a complete send leaves behind: one cloud row at 1, addressed, untaken, unfetched,
// with the case's values; six objects with the local bytes; one `commandes` row at 1 with
// both logins; the local record at 1 with the new id; the notice; stop state 1.
void TestSend::completeSend()
{
    FicheSeed card;
    const uint id = seedLocal(card);
    QVERIFY(id);
    // The whole record before the send, for the comparison of untouched columns further down.
    const QVariantMap before = localRow(id);
    const SendArgs args = argsFor(card, id, int(labId));
    DbFixture::LogCapture log;
    // The window is two seconds wider at both ends, so that rounding in a stored time does not
    // fail the test.
    const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-2);
    const Outcome out = runSend(args);
    const QDateTime ended = QDateTime::currentDateTimeUtc().addSecs(2);

    QCOMPARE(out.events,
             (QStringList{QString("start %1").arg(id), "unselect", QString("stop %1 %2 1").arg(id).arg(labId)}));
    // The send runs on the pool, so the interface thread must never be held up for 50 ms or more.
    QVERIFY2(out.maxLatencyMs < 50, qPrintable(QString::number(out.maxLatencyMs)));

    const QList<QVariantMap> rows = cloudRows();
    QCOMPARE(rows.size(), 1);
    const QVariantMap row = rows.first();
    const uint cloudId = row["idFicheCloud"].toUInt();
    QCOMPARE(cloudId, nextCloudId);
    QVariantMap expected = card.cloudRow();
    // These two are checked separately below, against a time window and a tolerance, because an
    // exact comparison cannot hold.
    expected.remove("date_modif");
    expected.remove("version");
    expected["idFicheCloud"] = cloudId;
    expected["idFiche"] = id;
    expected["idUser"] = 0;
    expected["send"] = 0;
    expected["idCloudUser2"] = 0;
    expected["idCloudSociete2"] = labId;
    expected["avancement"] = 1;
    expected["note_realisation"] = QString();
    // Joined from texts[8] and texts[13], in the format orderReference tests. The local record
    // must receive the same text.
    expected["VARCHAR1"] = "numBonCommande:BC-2024-0317;shadeComment:A2 au collet";
    expected["isIntensityLambdas"] = 1;
    QSqlQuery q(fx->cloud());
    QVERIFY(q.exec(QString("SELECT * FROM fiche WHERE idFicheCloud = %1").arg(cloudId)) && q.next());
    QCOMPARE(FicheFixture::mismatches(expected, q.record()), QStringList());
    QVERIFY(qAbs(row["version"].toDouble() - 1.201) < 1e-4);
    const QDateTime modif = row["date_modif"].toDateTime();
    // The column has no time zone and Qt reads it as local time. Rebuilding it from the same date
    // and time as UTC changes only the meaning: 10:00 in the column becomes 10:00 UTC, which can
    // be compared with the window.
    QDateTime modifUtc(modif.date(), modif.time(), Qt::UTC);
    QVERIFY2(modifUtc >= started && modifUtc <= ended, qPrintable(modifUtc.toString(Qt::ISODate)));
    // The images travel as store objects, so their columns in the cloud row stay empty.
    for (const char* c : {"photo_dent", "carte_dent", "contexte1", "contexte2", "contexte3", "contexte4"})
        QVERIFY2(row[c].toByteArray().isEmpty(), c);

    // The objects hold exactly the local columns.
    card.idCloudFiche = cloudId;
    // The map's keys are the object names, which contain the cloud id, so the card had to be given
    // that id first.
    const QMap<QString, QByteArray> objects = card.cloudObjects();
    // Without this count, an empty map would let the loop below pass without checking anything.
    QCOMPARE(objects.size(), 6);
    for (auto it = objects.begin(); it != objects.end(); ++it)
        QVERIFY2(object(it.key()) == it.value(), qPrintable(it.key()));

    QSqlQuery c(fx->cloud());
    QVERIFY(c.exec(
        "SELECT loginEmetteur, loginLaboratoire, dateCommande, dateRealisation, etat, idCloudFiche FROM commandes"));
    QVERIFY(c.next());
    QCOMPARE(c.value(0).toString(), DbFixture::cloudLogin());
    QCOMPARE(c.value(1).toString(), DbFixture::labLogin());
    const QDateTime ordered(c.value(2).toDateTime().date(), c.value(2).toDateTime().time(), Qt::UTC);
    QVERIFY2(ordered >= started && ordered <= ended, qPrintable(ordered.toString(Qt::ISODate)));
    // The order has just been placed, so it has no completion date yet.
    QVERIFY(c.value(3).isNull());
    QCOMPARE(c.value(4).toInt(), 1);
    QCOMPARE(c.value(5).toUInt(), cloudId);
    QVERIFY(!c.next());

    // The local record changed in exactly the five columns of the send.
    QVariantMap after = localRow(id);
    QCOMPARE(after["avancement"].toInt(), 1);
    QCOMPARE(after["idCloudFiche"].toUInt(), cloudId);
    QCOMPARE(after["idCloudSociete2"].toUInt(), labId);
    QCOMPARE(after["nom_societe2"].toString(), card.nom_societe2);
    QCOMPARE(after["VARCHAR1"].toString(), expected["VARCHAR1"].toString());
    for (const char* col : {"avancement", "idCloudFiche", "idCloudSociete2", "nom_societe2", "VARCHAR1"}) {
        after.remove(col);
    }
    // The five columns are taken out of both copies, so whatever differs in the remaining maps is
    // a column the send should not have touched.
    QVariantMap unchanged = before;
    for (const char* col : {"avancement", "idCloudFiche", "idCloudSociete2", "nom_societe2", "VARCHAR1"})
        unchanged.remove(col);
    QCOMPARE(after, unchanged);

    // The notice, from the notification mailbox, to the laboratory's address.
    QJsonObject mail;
    QVERIFY(mailTo(labMail, &mail));
    QCOMPARE(mail["from"].toString(), env("CHROMALYNE_TEST_SMTP_USER"));
    QCOMPARE(mail["subject"].toString(),
             QString::fromUtf8("Chromalyne™ Cloud - ") + QDate::currentDate().toString("yyyy.MM.dd"));
    const QJsonArray parts = mail["parts"].toArray();
    QCOMPARE(parts.size(), 1);
    QCOMPARE(parts[0].toObject()["content_type"].toString(), QString("text/html"));
    const QString html = parts[0].toObject()["text"].toString();
    // No marker of the template may be left unfilled.
    QVERIFY(!html.contains(QRegularExpression("#[A-Z_]+#")));
    for (const QString& item : {QString("Société : Cabinet Dentaire du Parc"), "Praticien : " + kPractitioner,
                                "Date de livraison : " + card.dateDeliver.date().toString(Tovik_Globals::DATE_FORMAT),
                                QString("Type de prothèse : Prothèse conjointe"), QString("Dent(s) : 11 21 "),
                                QString("Stratification demandée : Standard")})
        QVERIFY2(html.contains("<li>" + item + "</li>"), qPrintable(item));
    QVERIFY(log.contains("New fiche mail address : true"));
}

// Both patient boxes unchecked and no photo allowed: the case id stands for the name and the
// four context objects are stored empty.
void TestSend::anonymousSendWithoutPhotos()
{
    FicheSeed card;
    card.blobs = FicheSeed::Blobs::Light;
    const uint id = seedLocal(card);
    SendArgs args = argsFor(card, id, int(labId));
    // The replacement is made in the arguments, as the caller would do it; the local record keeps
    // the real name.
    args.texts[0] = QString::number(id);
    args.texts[1].clear();
    for (int i = 2; i <= 5; ++i)
        args.bytes[i].clear();
    args.texts[9].clear(); // no notice
    const Outcome out = runSend(args);
    // value() gives an empty string when fewer signals came, so the comparison fails with a
    // message instead of an assertion ending the program.
    QCOMPARE(out.events.value(2), QString("stop %1 %2 1").arg(id).arg(labId));
    const QList<QVariantMap> rows = cloudRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]["nom"].toString(), QString::number(id));
    QCOMPARE(rows[0]["prenom"].toString(), QString());
    QVERIFY(!rows[0]["prenom"].isNull()); // a cleared first name is an empty text, not NULL
    const uint cloudId = rows[0]["idFicheCloud"].toUInt();
    // Cleared photos do not reduce the number of objects: the four context names must exist, with
    // no bytes in them.
    QCOMPARE(objectsPresent(cloudId), kSuffixes);
    for (int slot = 1; slot <= 4; ++slot)
        QCOMPARE(object(QString("%1_ct%2").arg(cloudId).arg(slot)), QByteArray());
    QVERIFY(!mailTo(labMail));
}

// The expected state for a fault at each stage. Where the upload, the addressing or the local
// update fails, nothing may remain in the cloud and the local case stays at 0. Where only the
// order row or the notice fails, the send still counts and the case is at 1.
void TestSend::stopPoints_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("cloudRow"); // 0 none, 1 without target, 2 addressed
    QTest::addColumn<bool>("objects"); // all six present (else none)
    QTest::addColumn<int>("commandes");
    QTest::addColumn<int>("localState");
    QTest::addColumn<bool>("notice");
    QTest::addColumn<QString>("labLogin");
    QTest::newRow("complete") << int(None) << 2 << true << 1 << 1 << true << DbFixture::labLogin();
    QTest::newRow("no target") << int(NoTarget) << 0 << false << 0 << 0 << false << "";
    QTest::newRow("negative target") << int(NegativeTarget) << 0 << false << 0 << 0 << false << "";
    QTest::newRow("cloud unreachable") << int(CloudUnreachable) << 0 << false << 0 << 0 << false << "";
    QTest::newRow("insert refused") << int(InsertRefused) << 0 << false << 0 << 0 << false << "";
    // The one row that leaves a cloud record behind: it was inserted, but without its id the send
    // has nothing to address it by.
    QTest::newRow("new id not read") << int(IdNotRead) << 1 << false << 0 << 0 << false << "";
    QTest::newRow("upload of _ct2 fails") << int(UploadFails) << 0 << false << 0 << 0 << false << "";
    QTest::newRow("addressing refused") << int(AddressingRefused) << 0 << false << 0 << 0 << false << "";
    // The target is not checked against the companies: the case is sent and an order row is
    // written, with an empty laboratory login and no notice.
    QTest::newRow("laboratory unknown") << int(LabUnknown) << 2 << true << 1 << 1 << false << "";
    // The notice does not depend on the order row: it goes out although that row was refused.
    QTest::newRow("order row refused") << int(OrderRowRefused) << 2 << true << 0 << 1 << true << "";
    // Must end exactly like a complete send, which requires the local update to be tried again.
    QTest::newRow("local update refused once")
        << int(LocalRefusedOnce) << 2 << true << 1 << 1 << true << DbFixture::labLogin();
    // The refusal is permanent here, so the cloud row and its objects must be taken back.
    QTest::newRow("local update refused") << int(LocalRefused) << 0 << false << 0 << 0 << false << "";
    QTest::newRow("local record gone") << int(LocalRecordGone) << 0 << false << 0 << 0 << false << "";
    QTest::newRow("no notice wanted") << int(NoNoticeWanted) << 2 << true << 1 << 1 << false << DbFixture::labLogin();
    QTest::newRow("laboratory without mail") << int(LabWithoutMail) << 2 << true << 1 << 1 << false << "1labsansmail";
    QTest::newRow("notice refused by the server")
        << int(NoticeRefused) << 2 << true << 1 << 1 << false << DbFixture::labLogin();
}

void TestSend::stopPoints()
{
    QFETCH(int, fault);
    QFETCH(int, cloudRow);
    QFETCH(bool, objects);
    QFETCH(int, commandes);
    QFETCH(int, localState);
    QFETCH(bool, notice);
    QFETCH(QString, labLogin);

    FicheSeed card;
    card.blobs = FicheSeed::Blobs::Light;
    const uint id = seedLocal(card);
    QVERIFY(id);
    int target = int(labId);
    SendArgs args = argsFor(card, id, target);
    // SQLSTATE 45000 is MySQL's general code for an error raised by a program. Signalled in a
    // BEFORE trigger, it makes the triggering statement fail.
    const QString refuse = "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'";
    switch (Fault(fault)) {
    case None:
        break;
    case NoTarget:
        target = 0;
        break;
    case NegativeTarget:
        // The stop signal carries the target as an unsigned number, so -3 is expected back as
        // 4294967293.
        target = -3;
        break;
    case CloudUnreachable:
        sql->changePwd("not-the-password");
        break;
    case InsertRefused:
        QVERIFY(adminCloud("CREATE TRIGGER tst_send_fault BEFORE INSERT ON fiche FOR EACH ROW " + refuse));
        cleanups << "cloud|DROP TRIGGER IF EXISTS tst_send_fault";
        break;
    case IdNotRead:
        // The trigger gives the row its id, so the table's counter gives none: the insert works
        // and the connection has no id of its own insert to read. (A server-wide setting would
        // reach the programs that run beside this one.)
        QVERIFY(adminCloud(QString("CREATE TRIGGER tst_send_fault BEFORE INSERT ON fiche FOR EACH ROW "
                                   "SET NEW.idFicheCloud = %1")
                               .arg(nextCloudId)));
        cleanups << "cloud|DROP TRIGGER IF EXISTS tst_send_fault";
        break;
    case UploadFails: {
        // A folder where "_ct2" must go: the store cannot write the object.
        blockedObject = env("CHROMALYNE_TEST_STORE_DATA") + "/" + bucket + "/" + QString::number(nextCloudId) + "_ct2";
        // The inner folder keeps the blocking one from being empty, so a plain directory removal
        // cannot clear it out of the way.
        QVERIFY(QDir().mkpath(blockedObject + "/inside"));
        break;
    }
    case AddressingRefused:
        // Only an update that changes the addressee is refused; other updates of the row still
        // pass.
        QVERIFY(adminCloud("CREATE TRIGGER tst_send_fault BEFORE UPDATE ON fiche FOR EACH ROW "
                           "IF NEW.idCloudSociete2 <> OLD.idCloudSociete2 THEN "
                           + refuse + "; END IF"));
        cleanups << "cloud|DROP TRIGGER IF EXISTS tst_send_fault";
        break;
    case LabUnknown:
        target = int(labNoMailId) + 1000;
        break;
    case OrderRowRefused:
        QVERIFY(adminCloud("CREATE TRIGGER tst_send_fault BEFORE INSERT ON commandes FOR EACH ROW " + refuse));
        cleanups << "cloud|DROP TRIGGER IF EXISTS tst_send_fault";
        break;
    case LocalRefusedOnce:
        // A non-transactional flag outlives the refused statement: the first try fails, the next
        // one finds the flag gone.
        QVERIFY(adminLocal("CREATE TABLE tst_send_once (n INT) ENGINE=MyISAM"));
        // Queued before the trigger exists, so a failure in the statements below still cleans up;
        // IF EXISTS covers what was never created. The trigger goes first because it reads the
        // table.
        cleanups << "local|DROP TRIGGER IF EXISTS tst_send_fault"
                 << "local|DROP TABLE IF EXISTS tst_send_once";
        QVERIFY(adminLocal("INSERT INTO tst_send_once VALUES (1)"));
        QVERIFY(adminLocal("CREATE TRIGGER tst_send_fault BEFORE UPDATE ON fiche FOR EACH ROW "
                           "IF NEW.avancement = 1 AND (SELECT COUNT(*) FROM tst_send_once) > 0 THEN "
                           "DELETE FROM tst_send_once; "
                           + refuse + "; END IF"));
        break;
    case LocalRefused:
        QVERIFY(adminLocal("CREATE TRIGGER tst_send_fault BEFORE UPDATE ON fiche FOR EACH ROW "
                           "IF NEW.avancement = 1 THEN "
                           + refuse + "; END IF"));
        cleanups << "local|DROP TRIGGER IF EXISTS tst_send_fault";
        break;
    case LocalRecordGone:
        QVERIFY(fx->execLocal("DELETE FROM fiche WHERE idFiche = ?", {id}));
        break;
    case NoNoticeWanted:
        args.texts[9].clear();
        break;
    case LabWithoutMail:
        target = int(labNoMailId);
        break;
    case NoticeRefused:
        DbFixture::setSetting("NotificationMail/password", "wrong-password");
        break;
    }
    // The vectors were built for the usual laboratory; the target is the only entry a changed
    // addressee affects.
    args.ints[5] = target;

    DbFixture::LogCapture log;
    const Outcome out = runSend(args);
    // Put back before the first check, because a failing check leaves the function and the setting
    // would then spoil the mails of later tests.
    DbFixture::setSetting("NotificationMail/password", env("CHROMALYNE_TEST_SMTP_PASSWORD"));

    // The signals: start, unselect, then the stop with the local state, after the private
    // connections are gone.
    QCOMPARE(out.events, (QStringList{QString("start %1").arg(id), "unselect",
                                      QString("stop %1 %2 %3").arg(id).arg(uint(target)).arg(localState)}));

    const QList<QVariantMap> rows = cloudRows();
    QCOMPARE(rows.size(), cloudRow == 0 ? 0 : 1);
    // With no row left, the objects are looked for under the id the row would have had, so
    // leftovers of a withdrawn send are found.
    const uint cloudId = rows.isEmpty() ? nextCloudId : rows[0]["idFicheCloud"].toUInt();
    if (cloudRow) {
        QCOMPARE(cloudId, nextCloudId);
        QCOMPARE(rows[0]["avancement"].toInt(), 1);
        // Both forms are at state 1; an addressed row holds the target's id, an unaddressed one
        // holds 0.
        QCOMPARE(rows[0]["idCloudSociete2"].toInt(), cloudRow == 2 ? target : 0);
    }
    if (!blockedObject.isEmpty())
        QDir(blockedObject).removeRecursively();
    // All six or none: a partly finished upload must not remain.
    QCOMPARE(objectsPresent(cloudId), objects ? kSuffixes : QStringList());

    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM commandes").toInt(), commandes);
    if (commandes) {
        QCOMPARE(fx->scalarCloud("SELECT loginLaboratoire FROM commandes").toString(), labLogin);
        QCOMPARE(fx->scalarCloud("SELECT idCloudFiche FROM commandes").toUInt(), cloudId);
    }

    if (Fault(fault) != LocalRecordGone) {
        const QVariantMap local = localRow(id);
        QCOMPARE(local["avancement"].toInt(), localState);
        QCOMPARE(local["idCloudFiche"].toUInt(), localState == 1 ? cloudId : 0u);
        QCOMPARE(local["VARCHAR1"].toString(),
                 localState == 1 ? QString("numBonCommande:BC-2024-0317;shadeComment:A2 au collet") : QString());
    }
    // The laboratory without mail has no address to search for, so the mail check is left out for
    // that row.
    const QString recipient = Fault(fault) == LabWithoutMail ? QString() : labMail;
    if (!recipient.isEmpty())
        QCOMPARE(mailTo(recipient), notice);
    if (Fault(fault) == NoticeRefused)
        QVERIFY(log.contains("New fiche mail address : false"));
    if (Fault(fault) == IdNotRead)
        QVERIFY(log.contains("new cloud case id not read"));
    // The success line may appear in the log only in rows that expect a notice.
    QVERIFY(!log.contains("New fiche mail address : true") || notice);
}

// Two identical records, of which one is updated: the other shows that the change is limited to
// the given id.
void TestSend::updateFicheCloudInfo()
{
    FicheSeed card;
    card.blobs = FicheSeed::Blobs::None;
    card.idCloudUser1 = 0;
    card.idCloudSociete = 0;
    const uint id = fx->insertLocal("fiche", card.localRow());
    const uint other = fx->insertLocal("fiche", card.localRow());
    QVERIFY(sql->updateFicheCloudInfo(id, 4242, 77));
    QCOMPARE(fx->scalarLocal("SELECT idCloudUser1 FROM fiche WHERE idFiche = ?", {id}).toUInt(), 4242u);
    QCOMPARE(fx->scalarLocal("SELECT idCloudSociete FROM fiche WHERE idFiche = ?", {id}).toUInt(), 77u);
    QCOMPARE(fx->scalarLocal("SELECT idCloudUser1 FROM fiche WHERE idFiche = ?", {other}).toUInt(), 0u);
}

// Separates the three kinds of answer: an address, an empty text when the company has none or does
// not exist, and "error" when the cloud cannot be reached.
void TestSend::societeMailAddress()
{
    DbFixture::LogCapture log;
    QCOMPARE(sql->getSocieteMailAddress(labId), labMail);
    QCOMPARE(sql->getSocieteMailAddress(labNoMailId), QString());
    QCOMPARE(sql->getSocieteMailAddress(labNoMailId + 1000), QString());
    QVERIFY(!sql->isCloudOpen());
    // One closing for each of the three calls above, so the shared connection is not kept open
    // from one lookup to the next.
    QCOMPARE(log.count("-> db : Cloud off"), 3);
    // From a pool job, on its own connection.
    QCOMPARE(sql->run([this] { return sql->getSocieteMailAddress(labId); }).result(), labMail);
    // Affects only this test, since init builds a new SQL_tools with the right password.
    sql->changePwd("not-the-password");
    QCOMPARE(sql->getSocieteMailAddress(labId), QString("error"));
}

// The class is declared in this source file, so the moc output has to be included here for its
// meta-object code to be compiled.
QTEST_MAIN(TestSend)
#include "tst_send.moc"
