/*
 * Runs usb_device::getListeFicheSurEmbarque from start to finish with no hardware and nobody at
 * the screen. A test fills the simulated device's slots, queues the answers to the dialogs in the
 * order they will appear, and only then makes the call, because the dialogs open and are answered
 * inside it. Afterwards it compares the bytes the device received, the rows in the local database,
 * the records left in the slots, the boxes shown and the recorded signals. init builds this set-up
 * anew for each test row and cleanup takes it down; only the database fixture lasts for the whole
 * run.
 */
#include "memorydialoganswer.h"

#include <dbfixture.h>
#include <memoryviewer.h>
#include <modalcloser.h>
#include <simusbdevice.h>
#include <sql_tools.h>
#include <usb_device.h>

#include <QApplication>
#include <QCommandLinkButton>
#include <QLayout>
#include <QProgressBar>
#include <QSqlQuery>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

// The whole USB exchange against the simulated device and the program's own database: the
// writes of an import in both formats, the clock rule, the deletion run and its refusal,
// damaged spectral data, an unplug in the middle, a database that refuses the case, the
// device's faults (late, repeated and foreign replies, refused and lost acknowledgements)
// against what ends up stored and what stays on the device, and the signals the main window
// follows.
class TestUsbImport : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls these four by name: initTestCase and cleanupTestCase once for the run, init
    // and cleanup around each test row. A slot ending in _data supplies the rows of the test it is
    // named after.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void importBothFormats_data();
    void importBothFormats();
    void clockRule_data();
    void clockRule();
    void nothingToChoose_data();
    void nothingToChoose();
    void notOnHomeScreen();
    void deletionRun();
    void deletionRefused();
    void corruptBand_data();
    void corruptBand();
    void unplugAfterFirstRecord();
    void refusedInsertKeepsRecord();
    void faultsKeepEachRecordOnce_data();
    void faultsKeepEachRecordOnce();
    void oneLateReplyCostsOneRecord_data();
    void oneLateReplyCostsOneRecord();
    void refusedDeletionNotTakenBack();
    void reopeningFails();
    void deviceLoggedForCompany();

private:
    void connectRecorder();
    QStringList storedNames();
    QStringList onDevice();
    static QList<QByteArray> writes(std::initializer_list<QByteArray> list) { return QList<QByteArray>(list); }
    // A command about one slot is two bytes, the command and the slot number: rec('?', 1) is
    // "?\x01". Slots count from 1 here, while sim->records counts from 0.
    static QByteArray rec(char command, int n) { return QByteArray(1, command) + char(n); }
    // The writes of a download of slot n in the given format, deletion included.
    static QList<QByteArray> download(int n, bool newFormat);

    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
    std::unique_ptr<SimUsbDevice> sim;
    // Built on raw pointers to sql and sim, so it has to be destroyed before both.
    std::unique_ptr<usb_device> usb;
    std::unique_ptr<ModalCloser> closer;
    // Signals in the order they arrive, arguments included, so that one list comparison checks
    // order, number and values.
    QStringList signalsSeen;
    MemoryDialogSeen dialog;
    // Stays 0 when the cloud database can't be reached; tests that read cloud tables start with
    // DB_REQUIRE_CLOUD.
    uint companyId = 0;
};

namespace {
// Fixed time handed to usb_device as its UTC clock. Without it the clock comparison, and so the
// list of writes, would depend on when the test runs.
const QDateTime kNow(QDate(2024, 3, 3), QTime(14, 6, 30), Qt::UTC);
// The box text ends in 16 spaces, and the tests compare it exactly.
const QString kLinkFailure = QStringLiteral("Problème de communication USB.") + QString(16, QLatin1Char(' '));
const QString kQuestion =
    QStringLiteral("Les données de teintes de la fiche sont erronées. Souhaitez-vous la supprimer ? (Si après deux "
                   "tentatives d'importations ce message  s'affiche, veuillez accepter la suppression)");

// Record times are set in UTC but the dialog shows local time. Converting the expected text the
// same way lets the captions match in any time zone.
QString localDate(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toLocalTime().toString("yyyy.MM.dd hh:mm");
}
} // namespace

void TestUsbImport::initTestCase()
{
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
}

void TestUsbImport::init()
{
    fx->clearLocal({"fiche"});
    // A run that stopped before cleanup may have left these triggers behind, and they would make
    // later inserts or deletions fail.
    fx->execLocal("DROP TRIGGER IF EXISTS refuse_fiche");
    fx->execLocal("DROP TRIGGER IF EXISTS keep_fiche");
    companyId = 0;
    if (fx->cloudOk()) {
        fx->clearCloud({"log", "chromalyneToLogin", "societe"});
        companyId =
            fx->insertCloud("societe", {{"login", DbFixture::cloudLogin()}, {"nom", "Cabinet Sud"}, {"type", "0"}});
    }
    sql = std::make_unique<SQL_tools>();
    sql->changeId(DbFixture::cloudLogin());
    sql->changePwd(DbFixture::cloudPassword());
    sim = std::make_unique<SimUsbDevice>();
    sim->clock[0] = 6; // the device clock agrees with kNow unless a test changes it
    sim->clock[1] = 14;
    sim->clock[2] = 3;
    sim->clock[3] = 3;
    sim->clock[4] = 24;
    usb = std::make_unique<usb_device>(sql.get(), sim.get());
    // Set before any exchange, since the first listing already compares the device clock with it.
    usb->setUtcClock([] { return kNow; });
    closer = std::make_unique<ModalCloser>();
    signalsSeen.clear();
    dialog = MemoryDialogSeen();
    // Connected anew for each usb_device. The connections end with the object, so no signal is
    // recorded twice in a later test.
    connectRecorder();
    // The picker hands over an open device.
    QVERIFY(usb->open());
}

void TestUsbImport::cleanup()
{
    // The link goes before its simulated device, also when a check below fails.
    const int unexpected = closer->unexpectedCount();
    const int pending = closer->pendingAnswers();
    usb.reset();
    sim.reset();
    sql.reset();
    closer.reset();
    fx->execLocal("DROP TRIGGER IF EXISTS refuse_fiche");
    fx->execLocal("DROP TRIGGER IF EXISTS keep_fiche");
    // Checked after everything is released, because a failing QCOMPARE returns at once and would
    // skip the resets. The first catches a box that no test queued an answer for, the second a
    // queued answer whose box never came.
    QCOMPARE(unexpected, 0);
    QCOMPARE(pending, 0);
}

void TestUsbImport::cleanupTestCase()
{
    fx.reset();
}

void TestUsbImport::connectRecorder()
{
    QStringList* s = &signalsSeen;
    recordImportSignals(this, usb.get(), s);
    // Connected here with its value, so a change of progress shows up as an entry such as
    // "loadingSet:0".
    connect(usb.get(), &usb_device::loadingSet, this, [s](int v) { *s << "loadingSet:" + QString::number(v); });
}

// Reads in idFiche order and without sorting, so a test can also check the order in which the
// records went in.
QStringList TestUsbImport::storedNames()
{
    QStringList names;
    QSqlQuery q(fx->local());
    q.exec("SELECT nom FROM fiche ORDER BY idFiche");
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// Patient names of the occupied slots, in slot order; together with storedNames it tells where
// each record ended up.
QStringList TestUsbImport::onDevice()
{
    QStringList names;
    for (const SimRecord& r : sim->records)
        if (!r.isEmpty())
            names << r.patient;
    return names;
}

// The first six commands are common to both formats, then the new one sends nine more and the old
// one eight. With the final '?' that deletes the record, a download is 16 writes in the new format
// and 15 in the old. The order matters, since the whole list is compared.
QList<QByteArray> TestUsbImport::download(int n, bool newFormat)
{
    QList<QByteArray> w;
    const QByteArray commands = newFormat ? QByteArray("B9:;<=EMFGHIJKL") : QByteArray("B9:;<=0345678>");
    for (char c : commands)
        w << rec(c, n);
    w << rec('?', n);
    return w;
}

void TestUsbImport::importBothFormats_data()
{
    QTest::addColumn<bool>("newFormat");
    QTest::newRow("new format") << true;
    QTest::newRow("old format") << false;
}

void TestUsbImport::importBothFormats()
{
    QFETCH(bool, newFormat);
    // Slots 3 and 6 share a minute, slot 1 is later; slot 2 is a prosthesis acquisition.
    const int slotsTimes[3][2] = {{1, 7}, {3, 5}, {6, 5}};
    for (const auto& st : slotsTimes) {
        SimRecord r = SimRecord::synthetic(uint(st[0]), newFormat);
        r.patient = QStringLiteral("Patient %1").arg(st[0]);
        // The first character is split from the rest: "2Dr Roux" shows as "Dr Roux" in the caption
        // and as "2$Dr Roux" in the tooltip.
        r.userText = QStringLiteral("2Dr Roux");
        r.setTime(2024, 3, 3, 10, st[1]);
        sim->setRecord(st[0], r);
    }
    SimRecord prosthesis = SimRecord::synthetic(2, newFormat);
    // Type 1 keeps slot 2 out of a shade import, so it must be neither listed nor downloaded nor
    // deleted, even with the button that takes everything.
    prosthesis.type = 1;
    sim->setRecord(2, prosthesis);

    QStringList tips;
    answerMemoryDialog(*closer, &dialog, [&tips](memoryViewer* d, QList<QToolButton*> tiles) {
        for (QToolButton* t : tiles)
            tips << t->toolTip();
        d->form()->acceptToutBut->click();
    });
    usb->getListeFicheSurEmbarque(0, 4, companyId, QStringLiteral("Cabinet Sud"), 101, false);

    const QString date5 = localDate(2024, 3, 3, 10, 5), date7 = localDate(2024, 3, 3, 10, 7);
    auto caption = [](int number, int slot, const QString& date) {
        return QStringLiteral("Acquisition prise de teinte %1\n____________\npatient : Patient %2\n\nle : %3\n"
                              "____________\nDr Roux")
            .arg(number)
            .arg(slot)
            .arg(date);
    };
    // Sorted by time, then by slot: 3 and 6 at 10:05, then 1 at 10:07. The download below follows
    // slot order 1, 3, 6 instead, so the two orders mustn't be confused.
    QCOMPARE(dialog.captions, (QStringList{caption(1, 3, date5), caption(2, 6, date5), caption(3, 1, date7)}));
    QCOMPARE(tips, (QStringList{"2$Dr Roux", "2$Dr Roux", "2$Dr Roux"}));
    QCOMPARE(dialog.title, QStringLiteral("Sélectionner la/les fiche(s) à télécharger"));

    // Downloads in slot order, each deleted once stored, then the end command.
    QList<QByteArray> expected = writes({"1", "2", "\xF2", "\xFC"});
    expected << download(1, newFormat) << download(3, newFormat) << download(6, newFormat) << "A";
    QCOMPARE(sim->writes, expected);
    QCOMPARE(storedNames(), (QStringList{"Patient 1", "Patient 3", "Patient 6"}));
    // Slot n is records[n - 1]: slots 1, 3 and 6 are emptied, and slot 2, the prosthesis, is still
    // there.
    QVERIFY(sim->records[0].isEmpty() && sim->records[2].isEmpty() && sim->records[5].isEmpty());
    QVERIFY(!sim->records[1].isEmpty());
    // The list is rebuilt once, after the last record, and the window becomes active again last of
    // all.
    QCOMPARE(signalsSeen, (QStringList{"setUiInactive", "loadingStart", "loadingText:Téléchargement de la fiche 1 / 3",
                                       "loadingSet:0", "loadingText:Téléchargement de la fiche 2 / 3", "loadingSet:0",
                                       "loadingText:Téléchargement de la fiche 3 / 3", "loadingSet:0",
                                       "build_fiche_list:", "loadingStop", "setUiActive"}));
    // The import leaves the device open: closing it is up to whoever opened it.
    QVERIFY(sim->isOpen);
}

void TestUsbImport::clockRule_data()
{
    QTest::addColumn<QByteArray>("deviceClock"); // minute, hour, day, month, year - 2000
    QTest::addColumn<bool>("set");
    QTest::newRow("one minute behind") << QByteArray("\x05\x0e\x03\x03\x18", 5) << true;
    QTest::newRow("equal") << QByteArray("\x06\x0e\x03\x03\x18", 5) << false;
    QTest::newRow("year differs") << QByteArray("\x06\x0e\x03\x03\x17", 5) << true;
    QTest::newRow("hour differs") << QByteArray("\x06\x0d\x03\x03\x18", 5) << true;
}

// Checks that the clock is set when a compared field differs and left alone when they agree. The
// seconds of kNow (30) play no part: the device clock holds only minute, hour, day, month and
// year.
void TestUsbImport::clockRule()
{
    QFETCH(QByteArray, deviceClock);
    QFETCH(bool, set);
    for (int i = 0; i < 5; ++i)
        sim->clock[i] = static_cast<unsigned char>(deviceClock.at(i));
    closer->acceptNext(); // nothing on the device
    usb->getListeFicheSurEmbarque(0, 4, companyId, QStringLiteral("Cabinet Sud"), 101, false);
    QList<QByteArray> expected = writes({"1", "2"});
    // "C" is followed by five separate one-byte writes in the order of sim->clock: 6, 14, 3, 3, 24
    // for 3 March 2024, 14:06. All five are sent even if just one differed.
    if (set)
        expected << "C"
                 << "\x06"
                 << "\x0e"
                 << "\x03"
                 << "\x03"
                 << "\x18";
    expected << "A";
    QCOMPARE(sim->writes, expected);
    // Holds for both outcomes: an equal clock was right from the start, a different one has been
    // corrected.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(sim->clock), 5), QByteArray("\x06\x0e\x03\x03\x18", 5));
}

void TestUsbImport::nothingToChoose_data()
{
    QTest::addColumn<uint>("idFiche");
    QTest::addColumn<bool>("deleteMode");
    QTest::addColumn<int>("contents"); // -1 empty, 0 shades only, 1 prostheses only, 7 an unknown type
    QTest::addColumn<QString>("text");
    const QString noShade = QStringLiteral("Aucune prise de teinte n'est disponible sur l'appareil.");
    QTest::newRow("import, empty") << 0u << false << -1 << noShade;
    QTest::newRow("import, prostheses only") << 0u << false << 1 << noShade;
    QTest::newRow("import, type 7") << 0u << false << 7 << noShade;
    // A non-zero idFiche asks for prostheses, so here a shade record (type 0) counts as nothing to
    // offer. With 0 it's the other way round, and type 7 fits neither.
    QTest::newRow("prosthesis, shades only")
        << 12u << false << 0 << QStringLiteral("Aucune acquisition de prothèse n'est disponible sur l'appareil.");
    QTest::newRow("deletion, empty") << 0u << true << -1
                                     << QStringLiteral("Aucune fiche à supprimer sur l'appareil. La mémoire est vide.");
}

void TestUsbImport::nothingToChoose()
{
    QFETCH(uint, idFiche);
    QFETCH(bool, deleteMode);
    QFETCH(int, contents);
    QFETCH(QString, text);
    // With -1 the device stays empty; otherwise its single record sits in slot 4 with the type
    // under test.
    if (contents >= 0) {
        SimRecord r = SimRecord::synthetic(1);
        r.type = static_cast<unsigned char>(contents);
        sim->setRecord(4, r);
    }
    closer->acceptNext();
    usb->getListeFicheSurEmbarque(idFiche, 4, companyId, QStringLiteral("Cabinet Sud"), 101, deleteMode);
    QCOMPARE(closer->handledCount(), 1);
    QCOMPARE(closer->last().title, QStringLiteral("Informations"));
    QCOMPARE(closer->last().text, text);
    // The end command is sent even though there was nothing to choose, but "\xF2" and "\xFC",
    // which come with a selection dialog, are not.
    QCOMPARE(sim->writes, writes({"1", "2", "A"}));
}

// The exchange stops at the reply to "1": no clock request, no dialog and no end command, although
// slot 1 holds a record.
void TestUsbImport::notOnHomeScreen()
{
    sim->onHomeScreen = false;
    sim->setRecord(1, SimRecord::synthetic(1));
    closer->acceptNext();
    usb->getListeFicheSurEmbarque(0, 4, companyId, QStringLiteral("Cabinet Sud"), 101, false);
    QCOMPARE(closer->last().title, QStringLiteral("Attention"));
    QCOMPARE(closer->last().text, QStringLiteral("Pour télécharger une/des fiche(s), veuillez retourner à l'écran "
                                                 "d'accueil du Chromalyne™."));
    QCOMPARE(sim->writes, writes({"1"}));
}

// Deletion mode offers both kinds of record, unlike an import. The prosthesis has the earliest
// time (9:00), so its caption comes first, while the deletions go in slot order 1, 2, 5.
void TestUsbImport::deletionRun()
{
    for (int n : {1, 5}) {
        SimRecord r = SimRecord::synthetic(uint(n));
        r.setTime(2024, 3, 3, 9, n);
        sim->setRecord(n, r);
    }
    SimRecord prosthesis = SimRecord::synthetic(2);
    prosthesis.type = 1;
    prosthesis.userText = QStringLiteral("3");
    prosthesis.setTime(2024, 3, 3, 9, 0);
    sim->setRecord(2, prosthesis);
    QList<QPair<QString, int>> bar;
    // Reads the progress display at the moment each '?' goes out, so it shows how many deletions
    // are already done. With three records that is 0, 1 x 100 / 3 = 33 and 2 x 100 / 3 = 66,
    // rounded down.
    sim->onWrite = [&bar](const QByteArray& w) {
        if (w.at(0) == '?')
            noteDeletionProgress(&bar);
    };
    answerMemoryDialog(*closer, &dialog, [](memoryViewer* d, QList<QToolButton*> tiles) {
        for (QToolButton* t : tiles)
            t->click();
        d->form()->deleteBut->click();
    });
    // Answers the confirmation, which comes after the selection dialog, so it has to be queued
    // second.
    closer->clickNext(QMessageBox::Ok);
    usb->getListeFicheSurEmbarque(0, 4, companyId, QStringLiteral("Cabinet Sud"), 101, true);

    QCOMPARE(dialog.title, QStringLiteral("Sélectionner la/les fiche(s) à supprimer"));
    QCOMPARE(dialog.captions.size(), 3);
    QCOMPARE(dialog.captions.first(),
             QStringLiteral("Acquisition prothèse 1\npatient : Patient 2\nutilisateur numéro : 3\n\n")
                 + localDate(2024, 3, 3, 9, 0));
    // Index 0 is the selection dialog, index 1 the confirmation.
    const ModalCloser::Seen confirm = closer->seen().at(1);
    QCOMPARE(confirm.title, QStringLiteral("Attention :"));
    QCOMPARE(confirm.text, QStringLiteral("Veuillez confirmer la demande de suppression de fiche sur l'appareil."));
    QCOMPARE(confirm.buttons.size(), 2);
    QVERIFY(confirm.buttons.contains("Annuler"));
    QCOMPARE(sim->writes, writes({"1", "2", "\xF2", "\xFC", "?\x01", "?\x02", "?\x05", "A"}));
    QCOMPARE(bar,
             (QList<QPair<QString, int>>{
                 {"Suppression fiche 0 / 3", 0}, {"Suppression fiche 1 / 3", 33}, {"Suppression fiche 2 / 3", 66}}));
    // No build_fiche_list here: deleting on the device changes nothing in the local database.
    QCOMPARE(signalsSeen, (QStringList{"setUiInactive", "loadingStart", "loadingStop", "setUiActive"}));
    for (const SimRecord& r : sim->records)
        QVERIFY(r.isEmpty());
    QVERIFY(storedNames().isEmpty());
}

// Cancelling the confirmation must leave no trace: no '?' is written, the record stays and no
// signal is sent, so the main window is never made inactive. The end command still closes the
// exchange.
void TestUsbImport::deletionRefused()
{
    sim->setRecord(1, SimRecord::synthetic(1));
    answerMemoryDialog(*closer, &dialog, [](memoryViewer* d, QList<QToolButton*> tiles) {
        tiles.first()->click();
        d->form()->deleteBut->click();
    });
    closer->clickNext(QMessageBox::Cancel);
    usb->getListeFicheSurEmbarque(0, 4, companyId, QStringLiteral("Cabinet Sud"), 101, true);
    QCOMPARE(sim->writes, writes({"1", "2", "\xF2", "\xFC", "A"}));
    QVERIFY(!sim->records[0].isEmpty());
    QVERIFY(signalsSeen.isEmpty());
}

void TestUsbImport::corruptBand_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("Oui") << QStringLiteral("Oui") << true;
    QTest::newRow("Non") << QStringLiteral("Non") << false;
}

// A record with damaged bands is never stored, whatever the answer; the answer only decides
// whether it is deleted from the device. Either way the exchange ends normally and exactly one row
// goes to the cloud log.
void TestUsbImport::corruptBand()
{
    QFETCH(QString, answer);
    QFETCH(bool, deleted);
    DB_REQUIRE_CLOUD(*fx);
    SimRecord r = SimRecord::synthetic(1);
    r.zeroRow(4, 200);
    sim->setRecord(1, r);
    answerMemoryDialog(*closer, &dialog, [](memoryViewer* d, QList<QToolButton*> tiles) {
        tiles.first()->click();
        // acceptBut imports the tiles that were clicked, acceptToutBut takes them all without a
        // click.
        d->form()->acceptBut->click();
    });
    closer->clickNext(answer);
    usb->getListeFicheSurEmbarque(0, 4, companyId, QStringLiteral("Cabinet Sud"), 101, false);
    // The log row may still be on its way when the call returns, so the jobs are waited for before
    // the cloud is read.
    usb->waitForJobs();

    QCOMPARE(closer->last().text, kQuestion);
    QCOMPARE(closer->last().title, QString());
    QVERIFY(storedNames().isEmpty());
    QCOMPARE(sim->writes.contains(rec('?', 1)), deleted);
    QCOMPARE(sim->records[0].isEmpty(), deleted);
    QCOMPARE(sim->writes.last(), QByteArray("A"));
    QSqlQuery q(fx->cloud());
    QVERIFY(q.exec("SELECT errorNumber, type, description, data FROM log"));
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toString(), QStringLiteral("dataCorruption"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("Lambda data truncated on USB import."));
    // The row records the user's decision: "deleted:1" after Oui, "deleted:0" after Non.
    QCOMPARE(q.value(3).toByteArray(),
             ("loginSociete:" + DbFixture::cloudLogin() + "\ndeleted:" + (deleted ? "1" : "0")).toUtf8());
    QVERIFY(!q.next());
}

void TestUsbImport::unplugAfterFirstRecord()
{
    sim->setRecord(1, SimRecord::synthetic(1));
    sim->setRecord(2, SimRecord::synthetic(2));
    sim->unplugBeforeCommand = 'B';
    // 'B' opens each download, so its second occurrence is the start of record 2. Record 1 is by
    // then stored and deleted, and nothing of record 2 has been read.
    sim->unplugOccurrence = 2;
    answerMemoryDialog(*closer, &dialog,
                       [](memoryViewer* d, QList<QToolButton*>) { d->form()->acceptToutBut->click(); });
    closer->acceptNext();
    usb->getListeFicheSurEmbarque(0, 4, companyId, QStringLiteral("Cabinet Sud"), 101, false);

    QCOMPARE(closer->last().title, QStringLiteral("Attention"));
    QCOMPARE(closer->last().text, kLinkFailure);
    QCOMPARE(storedNames(), QStringList{"Patient 1"});
    QVERIFY(sim->writes.contains(rec('?', 1)));
    // With the link gone the end command can't be sent, but the signals below still rebuild the
    // list for the record that was stored and give the window back.
    QVERIFY(!sim->writes.contains("A"));
    QCOMPARE(signalsSeen.mid(signalsSeen.size() - 3), (QStringList{"build_fiche_list:", "loadingStop", "setUiActive"}));
}

// A record may only be deleted from the device once it is in the database. The trigger makes each
// insert fail, so no '?' may be sent for either slot. The run still goes on to the second record
// and reports both in a single box.
void TestUsbImport::refusedInsertKeepsRecord()
{
    QVERIFY2(fx->execLocal("CREATE TRIGGER refuse_fiche BEFORE INSERT ON fiche FOR EACH ROW "
                           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"),
             qPrintable(fx->lastError()));
    sim->setRecord(1, SimRecord::synthetic(1));
    sim->setRecord(2, SimRecord::synthetic(2));
    answerMemoryDialog(*closer, &dialog,
                       [](memoryViewer* d, QList<QToolButton*>) { d->form()->acceptToutBut->click(); });
    closer->acceptNext();
    usb->getListeFicheSurEmbarque(0, 4, companyId, QStringLiteral("Cabinet Sud"), 101, false);

    QVERIFY(!sim->records[0].isEmpty() && !sim->records[1].isEmpty());
    QVERIFY(!sim->writes.contains(rec('?', 1)) && !sim->writes.contains(rec('?', 2)));
    QCOMPARE(sim->writes.last(), QByteArray("A"));
    QCOMPARE(closer->last().title, QStringLiteral("Erreur"));
    QVERIFY2(closer->last().text.startsWith("2 fiche(s)"), qPrintable(closer->last().text));
    QCOMPARE(signalsSeen.mid(signalsSeen.size() - 3), (QStringList{"build_fiche_list:", "loadingStop", "setUiActive"}));
}

void TestUsbImport::faultsKeepEachRecordOnce_data()
{
    // One word for the kind of fault, then the command or slot it applies to: "late G" delays the
    // reply to command G, "served 1 as 2" answers a request for slot 1 with record 2.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("stored"); // after the import with the fault
    QTest::addColumn<QString>("box");        // the last box shown, empty for none
    QTest::addColumn<int>("logged");         // failure lines in the log
    const QStringList all{"Patient 1", "Patient 2", "Patient 3"};
    const QString notTransferred = QStringLiteral(
        "1 fiche(s) n'a(ont) pas pu être transférée(s) : elle(s) reste(nt) dans la mémoire du Chromalyne™. Veuillez "
        "relancer la procédure de transfert pour ces fiches.");
    // Each record's plane comes with the next record's first command, ahead of its reply.
    QTest::newRow("every plane later than the wait")
        << "late G" << QStringList()
        << QStringLiteral("3 fiche(s) n'a(ont) pas pu être transférée(s) : elle(s) reste(nt) dans la mémoire du "
                          "Chromalyne™. Veuillez relancer la procédure de transfert pour ces fiches.")
        << 3;
    // Nothing after a late reply: the device answers no more, the exchange stops.
    QTest::newRow("first reply never comes") << "silent B" << QStringList() << kLinkFailure << 2;
    QTest::newRow("acknowledgement later than the wait") << "late ?" << all << QString() << 0;
    QTest::newRow("patient reply sent twice") << "twice 9" << all << QString() << 0;
    QTest::newRow("last plane sent twice") << "twice L" << all << QString() << 0;
    // Patient 2 arrives when slot 1 is asked for. It must not be stored under that request nor
    // slot 1 deleted, so Patient 1 stays on the device and Patient 2 is stored once, from its own
    // slot.
    QTest::newRow("another slot's record")
        << "served 1 as 2" << QStringList{"Patient 2", "Patient 3"} << notTransferred << 1;
    // Patient 2 ends up on the device only: a record the device refuses to delete doesn't stay in
    // the database, or the next import would store it again.
    QTest::newRow("deletion refused") << "refuse 2" << QStringList{"Patient 1", "Patient 3"} << notTransferred << 1;
    // Unlike a refusal, the device did delete the record and only its answer is missing. Removing
    // the stored copy here would lose the record altogether.
    QTest::newRow("acknowledgement lost") << "lose 2" << all << QString() << 0;
}

void TestUsbImport::faultsKeepEachRecordOnce()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, stored);
    QFETCH(QString, box);
    QFETCH(int, logged);
    for (int n = 1; n <= 3; ++n) {
        SimRecord r = SimRecord::synthetic(uint(n));
        r.setTime(2024, 3, 3, 9, n);
        sim->setRecord(n, r);
    }
    // "served 1 as 2" splits into four words, so the slot is at index 1 and the record sent
    // instead at index 3.
    const QStringList f = fault.split(' ');
    const unsigned char command = static_cast<unsigned char>(f.at(1).at(0).toLatin1());
    if (f.at(0) == "late")
        sim->lateReply.insert(command);
    else if (f.at(0) == "silent")
        sim->noReply.insert(command);
    else if (f.at(0) == "twice")
        sim->twiceReply.insert(command);
    else if (f.at(0) == "served")
        sim->servedAs.insert(f.at(1).toInt(), f.at(3).toInt());
    else if (f.at(0) == "refuse")
        sim->refuseDeletion.insert(f.at(1).toInt());
    else if (f.at(0) == "lose")
        sim->loseAck.insert(f.at(1).toInt());
    DbFixture::LogCapture log;
    answerMemoryDialog(*closer, &dialog,
                       [](memoryViewer* d, QList<QToolButton*>) { d->form()->acceptToutBut->click(); });
    // Queued only when a box is expected, since an answer left over would fail the check in
    // cleanup.
    if (!box.isEmpty())
        closer->acceptNext();
    usb->getListeFicheSurEmbarque(0, 4, companyId, QStringLiteral("Cabinet Sud"), 101, false);

    QCOMPARE(storedNames(), stored);
    const QStringList all{"Patient 1", "Patient 2", "Patient 3"};
    // The rule behind all the rows: each record is in exactly one place. A sum of 0 would mean it
    // was lost, 2 that the next import would duplicate it.
    for (const QString& name : all)
        QVERIFY2(storedNames().count(name) + onDevice().count(name) == 1, qPrintable(name));
    // The selection dialog counts as one, the box at the end as the other.
    QCOMPARE(closer->handledCount(), box.isEmpty() ? 1 : 2);
    if (!box.isEmpty())
        QCOMPARE(closer->last().text, box);
    QCOMPARE(log.count("USB import : slot"), logged);

    // The picker closes the device; the next listing shows what stayed, and importing it stores
    // each once.
    sim->lateReply.clear();
    sim->noReply.clear();
    sim->twiceReply.clear();
    sim->servedAs.clear();
    sim->refuseDeletion.clear();
    sim->loseAck.clear();
    usb->close();
    QVERIFY(usb->open());
    const int left = onDevice().size();
    MemoryDialogSeen again;
    // When the first import took everything, no selection dialog opens, only the box saying there
    // is nothing to import, so a different answer has to be queued.
    if (left > 0)
        answerMemoryDialog(*closer, &again,
                           [](memoryViewer* d, QList<QToolButton*>) { d->form()->acceptToutBut->click(); });
    else
        closer->acceptNext(); // nothing to import
    usb->getListeFicheSurEmbarque(0, 4, companyId, QStringLiteral("Cabinet Sud"), 101, false);
    QCOMPARE(again.captions.size(), left);
    QStringList names = storedNames();
    // A record taken on the second import is stored after the others: with "served 1 as 2" the
    // order is Patient 2, 3, 1. Hence the sort before comparing.
    names.sort();
    QCOMPARE(names, all);
    QVERIFY(onDevice().isEmpty());
    QCOMPARE(sim->writes.last(), QByteArray("A"));
}

void TestUsbImport::oneLateReplyCostsOneRecord_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("command"); // whose reply comes after the read time-out
    QTest::addColumn<int>("late");        // for this record only
    QTest::newRow("three records, the second's plane late") << 3 << "G" << 2;
    QTest::newRow("five records, the second's plane late") << 5 << "G" << 2;
    QTest::newRow("five records, the second's first reply late") << 5 << "B" << 2;
    QTest::newRow("five records, the fourth's last plane late") << 5 << "L" << 4;
}

// A delay on one reply may cost that record but not the ones after it. If the late bytes were
// taken for the next record's reply, later records would fail or be stored with the wrong data;
// the checks below cover both.
void TestUsbImport::oneLateReplyCostsOneRecord()
{
    QFETCH(int, records);
    QFETCH(QString, command);
    QFETCH(int, late);
    // Copies of what was put on the device, by patient name, to compare with the stored data once
    // the slots have been emptied.
    QMap<QString, SimRecord> sent;
    for (int n = 1; n <= records; ++n) {
        SimRecord r = SimRecord::synthetic(uint(n));
        r.setTime(2024, 3, 3, 9, n);
        sim->setRecord(n, r);
        sent.insert(r.patient, r);
    }
    const QString lateName = QStringLiteral("Patient %1").arg(late);
    // Delays this command for one slot only, whereas lateReply delays it for every record.
    sim->lateReplyAt[static_cast<unsigned char>(command.at(0).toLatin1())] = {late};
    DbFixture::LogCapture log;
    answerMemoryDialog(*closer, &dialog,
                       [](memoryViewer* d, QList<QToolButton*>) { d->form()->acceptToutBut->click(); });
    closer->acceptNext();
    usb->getListeFicheSurEmbarque(0, 4, companyId, QStringLiteral("Cabinet Sud"), 101, false);

    // Every other record stored once, with its own slot's data; the late one is on the device only.
    QStringList others = sent.keys();
    others.removeOne(lateName);
    QStringList names = storedNames();
    names.sort();
    QCOMPARE(names, others);
    QCOMPARE(onDevice(), QStringList{lateName});
    QSqlQuery q(fx->local());
    QVERIFY(q.exec("SELECT nom, carte_dent FROM fiche"));
    // carte_dent holds the bands interleaved and compressed. Looking the original up by patient
    // name catches a row that carries one record's name and another's bands.
    while (q.next())
        QVERIFY2(qUncompress(q.value(1).toByteArray()) == sent.value(q.value(0).toString()).interleavedBands(),
                 qPrintable(q.value(0).toString()));
    QCOMPARE(log.count("USB import : slot"), 1);
    // The space after the number keeps "slot 2" from also matching "slot 20". With the count
    // above, it shows that the only failure logged is the delayed slot's.
    QCOMPARE(log.count(QStringLiteral("USB import : slot %1 ").arg(late)), 1);
    QCOMPARE(closer->handledCount(), 2);
    QCOMPARE(closer->last().title, QStringLiteral("Erreur"));
    QVERIFY2(closer->last().text.startsWith("1 fiche(s) n'a(ont) pas pu être transférée(s)"),
             qPrintable(closer->last().text));
    QCOMPARE(sim->writes.last(), QByteArray("A"));
    QCOMPARE(signalsSeen.mid(signalsSeen.size() - 3), (QStringList{"build_fiche_list:", "loadingStop", "setUiActive"}));
}

// When the device refuses a deletion, the stored copy is normally taken out again. Here the
// trigger blocks that as well, so Patient 1 is in both places and the user has to delete it on the
// device.
void TestUsbImport::refusedDeletionNotTakenBack()
{
    QVERIFY2(fx->execLocal("CREATE TRIGGER keep_fiche BEFORE DELETE ON fiche FOR EACH ROW "
                           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'kept'"),
             qPrintable(fx->lastError()));
    sim->setRecord(1, SimRecord::synthetic(1));
    sim->setRecord(2, SimRecord::synthetic(2));
    sim->refuseDeletion.insert(1);
    DbFixture::LogCapture log;
    answerMemoryDialog(*closer, &dialog,
                       [](memoryViewer* d, QList<QToolButton*>) { d->form()->acceptToutBut->click(); });
    closer->acceptNext();
    usb->getListeFicheSurEmbarque(0, 4, companyId, QStringLiteral("Cabinet Sud"), 101, false);

    // Stored and still on the device, and the user is told so; no summary asks to transfer it
    // again, and the next record goes through.
    QCOMPARE(storedNames(), (QStringList{"Patient 1", "Patient 2"}));
    QCOMPARE(onDevice(), QStringList{"Patient 1"});
    // The selection dialog and the warning, nothing more: a summary asking for a new transfer
    // would lead to a second copy.
    QCOMPARE(closer->handledCount(), 2);
    QCOMPARE(closer->last().title, QStringLiteral("Attention"));
    QCOMPARE(closer->last().text,
             QStringLiteral("La fiche du patient « Patient 1 » est enregistrée, mais l'appareil a refusé de la "
                            "supprimer : elle est donc aussi encore dans la mémoire du Chromalyne™. Supprimez-la de "
                            "l'appareil au lieu de la transférer à nouveau."));
    QCOMPARE(log.count("USB import : slot 1 of device " + QString::fromLatin1(sim->serial)), 1);
    QCOMPARE(sim->writes.last(), QByteArray("A"));
}

void TestUsbImport::reopeningFails()
{
    sim->setRecord(1, SimRecord::synthetic(1));
    // Lets the listing work and makes opening fail from "\xFC" on, the last write before the
    // downloads. Nothing is written after it, not even the end command, and no record is stored.
    sim->onWrite = [this](const QByteArray& w) {
        if (w == "\xFC")
            sim->openFails = true;
    };
    answerMemoryDialog(*closer, &dialog,
                       [](memoryViewer* d, QList<QToolButton*>) { d->form()->acceptToutBut->click(); });
    closer->acceptNext();
    usb->getListeFicheSurEmbarque(0, 4, companyId, QStringLiteral("Cabinet Sud"), 101, false);
    QCOMPARE(closer->last().title, QStringLiteral("Erreur"));
    QCOMPARE(closer->last().text, QStringLiteral("Communication USB interrompue."));
    QCOMPARE(sim->writes, writes({"1", "2", "\xF2", "\xFC"}));
    QVERIFY(storedNames().isEmpty());
}

// Connecting the device is enough to link it to the company's login in the cloud: the dialog is
// rejected and nothing is imported, yet one row must be there.
void TestUsbImport::deviceLoggedForCompany()
{
    DB_REQUIRE_CLOUD(*fx);
    sim->setRecord(1, SimRecord::synthetic(1));
    answerMemoryDialog(*closer, &dialog, [](memoryViewer* d, QList<QToolButton*>) { d->reject(); });
    usb->getListeFicheSurEmbarque(0, 4, companyId, QStringLiteral("Cabinet Sud"), 101, false);
    usb->waitForJobs();
    QCOMPARE(sim->writes, writes({"1", "2", "\xF2", "\xFC", "A"}));
    QSqlQuery q(fx->cloud());
    QVERIFY(q.exec("SELECT login, qySerialNumber, qyEmbeddedVersion FROM chromalyneToLogin"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), DbFixture::cloudLogin());
    QCOMPARE(q.value(1).toString(), QString::fromLatin1(sim->serial));
    // Only the first 31 characters of the version are kept.
    QCOMPARE(q.value(2).toString(), QString::fromLatin1(sim->version.left(31)));
}

// As the class is declared in a .cpp, the moc output must be included below it for the Q_OBJECT
// code to be compiled.
QTEST_MAIN(TestUsbImport)
#include "tst_usbimport.moc"
