/*
 * Runs whole imports through wifi_device::getListFiche, from the listing to the stored rows and
 * the slots left on the device. The call blocks while dialogs are open, so a test first fills the
 * simulator, sets a fault and queues the answers with ModalCloser, and starts the run last.
 * Results are then read from four sides: the commands the simulator received, the signals gathered
 * in signalsSeen, the rows of the fiche table, and the records still on the device. The database
 * fixture is shared by the whole class, while the link, the simulator and the closer are new for
 * each test.
 */
#include "memorydialoganswer.h"
#include "wifitestenv.h"

#include <dbfixture.h>
#include <memoryviewer.h>
#include <modalcloser.h>
#include <simwifidevice.h>
#include <sql_tools.h>
#include <wifi_device.h>

#include <QApplication>
#include <QCommandLinkButton>
#include <QLayout>
#include <QProgressBar>
#include <QSqlQuery>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

// The Wi-Fi import against the simulated device on loopback and the program's own database:
// an import with a refused deletion, the device's faults (late, repeated and foreign blocks,
// refused and lost acknowledgements) against what ends up stored and what stays on the device,
// the deletion run, the prosthesis reopen, and the refusals (device not on its home screen, no
// identifier, no list).
class TestWifiImport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void importWithMissingAcknowledgement();
    void faultsKeepEachRecordOnce_data();
    void faultsKeepEachRecordOnce();
    void oneLateBlockCostsOneRecord_data();
    void oneLateBlockCostsOneRecord();
    void refusedDeletionNotTakenBack();
    void deletionRun();
    void prosthesisReopensCase();
    void refusals_data();
    void refusals();

private:
    // Passing 0 as idFiche asks for an import of new cases, or for a deletion when deleteMode is
    // set; another value names the existing case to reopen for a prosthesis.
    void run(uint idFiche, bool deleteMode, const QString& device = QStringLiteral("127.0.0.2;Cabinet$123"));
    QStringList storedNames();
    // Patient names in slot order, empty slots left out.
    QStringList onDevice();
    // Three records in slots 1 to 3, "Patient 1" to "Patient 3".
    void fillThree();

    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
    std::unique_ptr<SimWifiDevice> sim;
    std::unique_ptr<wifi_device> wifi;
    std::unique_ptr<ModalCloser> closer;
    // One flat list in the order of emission, so a test can compare the sequence across different
    // signals. Signals with a text are stored as name, colon, text.
    QStringList signalsSeen;
    // Filled by answerMemoryDialog while the dialog is open; the tests read it after the run.
    MemoryDialogSeen dialog;
    uint companyId = 0;
    uint labId = 0;
};

void TestWifiImport::initTestCase()
{
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
}

void TestWifiImport::init()
{
    // The database outlives each test, so rows left by the previous one would otherwise show up in
    // storedNames.
    fx->clearLocal({"fiche"});
    // Cleanup drops this trigger as well; doing it here too covers a run that was stopped before
    // its cleanup.
    fx->execLocal("DROP TRIGGER IF EXISTS keep_fiche");
    // Stand without a cloud database: the import then runs with a fixed company number and no
    // laboratory.
    companyId = 501;
    labId = 0;
    if (fx->cloudOk()) {
        fx->clearCloud({"societe"});
        companyId =
            fx->insertCloud("societe", {{"login", DbFixture::cloudLogin()}, {"nom", "Cabinet Sud"}, {"type", "0"}});
        labId = fx->insertCloud("societe",
                                {{"login", DbFixture::labLogin()}, {"nom", "Laboratoire Étoile"}, {"type", "1"}});
    }
    sql = std::make_unique<SQL_tools>();
    sql->changeId(DbFixture::cloudLogin());
    sql->changePwd(DbFixture::cloudPassword());
    sim = std::make_unique<SimWifiDevice>();
    sim->devices.first().identifier = QStringLiteral("Cabinet$123");
    // The link receives sql as a bare pointer, so sql must exist before it and be released after
    // it.
    QVERIFY(startWifi(*sim, wifi, sql.get()));
    closer = std::make_unique<ModalCloser>();
    signalsSeen.clear();
    dialog = MemoryDialogSeen();
    QStringList* s = &signalsSeen;
    // The connections end with the link, which init makes anew, so no signal is recorded twice in
    // a later test.
    recordImportSignals(this, wifi.get(), s);
    connect(wifi.get(), &wifi_device::MessTransferError, this,
            [s](const QString& t) { *s << "MessTransferError:" + t; });
}

void TestWifiImport::cleanup()
{
    // Both counts are taken while the closer still exists and are compared at the very end: a
    // failed QCOMPARE returns at once and would skip the rest of the teardown.
    const int unexpected = closer->unexpectedCount();
    const int pending = closer->pendingAnswers();
    wifi.reset();
    sim.reset();
    sql.reset();
    closer.reset();
    fx->execLocal("DROP TRIGGER IF EXISTS keep_fiche");
    QCOMPARE(unexpected, 0);
    QCOMPARE(pending, 0);
}

void TestWifiImport::cleanupTestCase()
{
    fx.reset();
}

void TestWifiImport::run(uint idFiche, bool deleteMode, const QString& device)
{
    // User 4 and cloud user 101 are the same numbers as in the "earlier" row of
    // importWithMissingAcknowledgement, which is how that row counts as the user's own case.
    wifi->getListFiche(device, idFiche, 4, companyId, QStringLiteral("Cabinet Sud"), 101, deleteMode);
}

QStringList TestWifiImport::storedNames()
{
    QStringList names;
    QSqlQuery q(fx->local());
    // The name filter leaves out rows a test inserts itself, such as "earlier". Sorting by name
    // makes the result independent of the order of import.
    q.exec("SELECT nom FROM fiche WHERE nom LIKE 'Patient%' ORDER BY nom");
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QStringList TestWifiImport::onDevice()
{
    QStringList names;
    for (const SimRecord& r : sim->devices.first().records)
        if (!r.isEmpty())
            names << r.patient;
    return names;
}

void TestWifiImport::fillThree()
{
    for (int slot = 1; slot <= 3; ++slot) {
        // Slot 2 gets the old format and the others the new one, so a run uses both GetFiche and
        // GetFicheIntensity. The minute equals the slot, which keeps the acquisition times
        // distinct.
        SimRecord r = SimRecord::synthetic(uint(slot), slot != 2);
        r.setTime(2024, 3, 5, 10, slot);
        sim->devices.first().records[slot - 1] = r;
    }
}

void TestWifiImport::importWithMissingAcknowledgement()
{
    DB_REQUIRE_CLOUD(*fx);
    // The user's newest sent case went to the laboratory: new cases start with it.
    QVERIFY(fx->insertLocal("fiche", {{"idUser", 4},
                                      {"idCloudSociete", companyId},
                                      {"idCloudUser1", 101},
                                      {"idCloudSociete2", labId},
                                      {"nom_societe2", "Laboratoire Étoile"},
                                      {"avancement", 2},
                                      {"nom", "earlier"},
                                      {"date_modif", QDateTime::currentDateTimeUtc()}})
            > 0);
    SimWifiDevice::Device& d = sim->devices.first();
    struct Stored
    {
        int slot, y, mo, da, h, mi;
        bool newFormat;
    };
    // The order here has no effect, as each record goes to its own slot. Slot 2 is the oldest and
    // slots 4 and 7 share the same minute, so the records are expected in the order 2, 4, 7.
    const Stored stored[] = {
        {7, 2024, 3, 5, 10, 2, true}, {2, 2023, 12, 31, 23, 59, false}, {4, 2024, 3, 5, 10, 2, true}};
    for (const Stored& s : stored) {
        SimRecord r = SimRecord::synthetic(uint(s.slot), s.newFormat);
        r.patient = QStringLiteral("Patient %1").arg(s.slot);
        r.userText = QStringLiteral("3");
        // The two kinds of tooth text are checked at the end: "21" is stored as the number 21 and
        // "x" as 0.
        r.tooth = s.slot == 2 ? QStringLiteral("21") : QStringLiteral("x");
        r.setTime(s.y, s.mo, s.da, s.h, s.mi);
        d.records[s.slot - 1] = r;
    }
    // Copied before the run, because the deletion empties the slot and the stored images are
    // compared with this record afterwards.
    const SimRecord slot2 = d.records[1];
    // The number is the occurrence of the command, not the slot: deletions go 2, 4, 7, so the
    // second one hits slot 4.
    sim->setFault("DeleteFiche", SimWifiDevice::Fault::NoAck, {2});
    QStringList tips;
    answerMemoryDialog(*closer, &dialog, [&tips](memoryViewer* m, QList<QToolButton*> tiles) {
        for (QToolButton* t : tiles)
            tips << t->toolTip();
        // Accepts the whole list without selecting tiles, after their tooltips have been noted
        // while the tiles still exist.
        m->form()->acceptToutBut->click();
    });
    run(0, false);

    QCOMPARE(dialog.captions.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const int slot = QList<int>{2, 4, 7}.at(i);
        QVERIFY2(dialog.captions[i].startsWith(
                     QStringLiteral("Acquisition prise de teinte %1\n____________\npatient : Patient %2\n")
                         .arg(i + 1)
                         .arg(slot)),
                 qPrintable(dialog.captions[i]));
        QVERIFY(dialog.captions[i].endsWith("\n____________\n")); // the user text has nothing after its digit
    }
    QCOMPARE(tips, (QStringList{"3$", "3$", "3$"}));
    // The last letter is 'A' plus the slot: C for 2, E for 4, H for 7. After the unacknowledged
    // deletion of E the list is asked for again, and that second listing decides whether slot 4 is
    // really gone before H is fetched.
    QCOMPARE(sim->commands(),
             (QList<QByteArray>{"Chromalyne GetInfosFiches;Cabinet$123", "Chromalyne GetFiche;Cabinet$123;C",
                                "Chromalyne DeleteFiche;Cabinet$123;C", "Chromalyne GetFicheIntensity;Cabinet$123;E",
                                "Chromalyne DeleteFiche;Cabinet$123;E", "Chromalyne GetInfosFiches;Cabinet$123",
                                "Chromalyne GetFicheIntensity;Cabinet$123;H", "Chromalyne DeleteFiche;Cabinet$123;H"}));
    const QString summary =
        QStringLiteral("Erreur de transfert Wi-Fi : 1 fiche(s) n'a(ont) pas pu être(s) transférée(s). "
                       "Veuillez relancer la procédure de transfert pour ces fiches.");
    QStringList expected{"setUiInactive"};
    // The refused record has its loading signals like the others: it was fetched and stored, and
    // failed only at its deletion.
    for (int c = 1; c <= 3; ++c)
        expected << "loadingStart" << QStringLiteral("loadingText:Téléchargement de la fiche %1 / 3").arg(c)
                 << "loadingStop";
    // The summary comes after setUiActive, once the list has been rebuilt, so the error is
    // reported at the end of the run and not in the middle of it.
    expected << "build_fiche_list:"
             << "setUiActive"
             << "MessTransferError:" + summary;
    QCOMPARE(signalsSeen, expected);
    QCOMPARE(closer->handledCount(), 1); // no "Problème réseau": the last record went through

    // Stored before the deletion was asked; the list still shows the refused one, whose case
    // is taken back: it is on the device only.
    QVERIFY(d.records[1].isEmpty() && d.records[6].isEmpty());
    QVERIFY(!d.records[3].isEmpty());
    QSqlQuery q(fx->local());
    // Sorted by idFiche, so the names come back in the order in which the cases were stored.
    QVERIFY(q.exec("SELECT nom, id_dent, isIntensityLambdas, matrice_calibration, carte_dent, photo_dent,"
                   " date_creation, idCloudSociete2, nom_societe2, nom_societe1 FROM fiche WHERE nom LIKE 'Patient%'"
                   " ORDER BY idFiche"));
    QStringList names;
    while (q.next()) {
        names << q.value(0).toString();
        // The laboratory comes from the "earlier" row; nothing in the device's records names it.
        QCOMPARE(q.value(7).toUInt(), labId);
        QCOMPARE(q.value(8).toString(), QStringLiteral("Laboratoire Étoile"));
        QCOMPARE(q.value(9).toString(), QStringLiteral("Cabinet Sud"));
        if (q.value(0).toString() == "Patient 2") {
            QCOMPARE(q.value(1).toUInt(), 21u);
            QCOMPARE(q.value(2).toUInt(), 0u);
            QCOMPARE(q.value(3).toByteArray(), slot2.alpha); // old format: the alpha matrix alone
            // Both image columns are stored compressed. The first holds the bands interleaved, the
            // second the record's plane 0 alone.
            QCOMPARE(qUncompress(q.value(4).toByteArray()), slot2.interleavedBands());
            QCOMPARE(qUncompress(q.value(5).toByteArray()), slot2.unpackedPlane(0));
            QCOMPARE(q.value(6).toDateTime().toString("yyyy-MM-dd hh:mm:ss"), QStringLiteral("2023-12-31 23:59:00"));
        } else {
            QCOMPARE(q.value(1).toUInt(), 0u);
            QCOMPARE(q.value(2).toUInt(), 1u);
            QCOMPARE(q.value(3).toByteArray().size(), 220);
        }
    }
    // Patient 4 was stored and then removed again, which is why its row is absent although its
    // block arrived complete.
    QCOMPARE(names, (QStringList{"Patient 2", "Patient 7"}));
}

void TestWifiImport::faultsKeepEachRecordOnce_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("fault");
    // Which use of the command gets the fault, counted from 1. The records are fetched in slot
    // order, so here it is also the slot.
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QStringList>("stored"); // after the import with the fault
    using F = SimWifiDevice::Fault;
    const QStringList all{"Patient 1", "Patient 2", "Patient 3"};
    // Record 2's block comes when record 3 is asked for, ahead of record 3's own: it is dropped
    // and record 3's own read.
    QTest::newRow("block later than the wait")
        << "GetFiche" << int(F::Late) << 2 << QStringList{"Patient 1", "Patient 3"};
    // The last block comes with the next listing's answer.
    QTest::newRow("last block later than the wait")
        << "GetFiche" << int(F::Late) << 3 << QStringList{"Patient 1", "Patient 2"};
    // The second copy must not be taken for the block of record 2, which is the next one asked
    // for.
    QTest::newRow("block sent twice") << "GetFiche" << int(F::Twice) << 1 << all;
    QTest::newRow("block sent again with the next command") << "GetFiche" << int(F::TwiceLate) << 1 << all;
    // A block that names another slot is refused even though one was expected, so Patient 1 is
    // neither stored nor deleted from the device.
    QTest::newRow("block of another slot")
        << "GetFiche" << int(F::OtherSlot) << 1 << QStringList{"Patient 2", "Patient 3"};
    QTest::newRow("deletion refused") << "DeleteFiche" << int(F::NoAck) << 2 << QStringList{"Patient 1", "Patient 3"};
    // Unlike the refusal above, the device did delete the record. Taking the stored case back here
    // would lose it from both places, so all three names must remain stored.
    QTest::newRow("acknowledgement lost") << "DeleteFiche" << int(F::AckLost) << 2 << all;
}

void TestWifiImport::faultsKeepEachRecordOnce()
{
    QFETCH(QString, command);
    QFETCH(int, fault);
    QFETCH(int, occurrence);
    QFETCH(QStringList, stored);
    fillThree();
    sim->setFault(command, SimWifiDevice::Fault(fault), {occurrence});
    DbFixture::LogCapture log;
    answerMemoryDialog(*closer, &dialog,
                       [](memoryViewer* m, QList<QToolButton*>) { m->form()->acceptToutBut->click(); });
    run(0, false);

    QCOMPARE(storedNames(), stored);
    const QStringList all{"Patient 1", "Patient 2", "Patient 3"};
    // The central rule: a record is in the database or on the device, never in both and never in
    // neither.
    for (const QString& name : all)
        QVERIFY2(storedNames().count(name) + onDevice().count(name) == 1, qPrintable(name));
    // For a late second block, 3 - 2 = 1 failure: one line in the log and one summary for the
    // user. With nothing failed, neither may appear.
    const int failures = all.size() - stored.size();
    QCOMPARE(log.count("Wi-Fi import : slot"), failures);
    const QString summary = QStringLiteral("MessTransferError:Erreur de transfert Wi-Fi : %1 fiche(s)").arg(failures);
    QCOMPARE(signalsSeen.filter("MessTransferError:").size(), failures > 0 ? 1 : 0);
    if (failures > 0)
        QVERIFY(signalsSeen.last().startsWith(summary));
    QCOMPARE(closer->handledCount(), 1); // the last record's deletion did not fail: no "Problème réseau"

    // The next listing shows what stayed on the device, and importing it stores each once.
    sim->setFault(command, SimWifiDevice::Fault::None);
    const int left = onDevice().size();
    // A separate record of the dialog, so the count below covers the second listing alone. It
    // stays empty when nothing is left, which matches left == 0.
    MemoryDialogSeen again;
    // The answer depends on what the program will show: the memory dialog if records remain,
    // otherwise a plain message. The wrong kind of answer would leave a dialog unhandled.
    if (left > 0)
        answerMemoryDialog(*closer, &again,
                           [](memoryViewer* m, QList<QToolButton*>) { m->form()->acceptToutBut->click(); });
    else
        closer->acceptNext(); // nothing to import
    run(0, false);
    QCOMPARE(again.captions.size(), left);
    QCOMPARE(storedNames(), all);
    QVERIFY(onDevice().isEmpty());
}

void TestWifiImport::oneLateBlockCostsOneRecord_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("late"); // the fetch whose block comes after its wait
    QTest::newRow("three records, the second late") << 3 << 2;
    QTest::newRow("five records, the second late") << 5 << 2;
    QTest::newRow("five records, the fourth late") << 5 << 4;
}

void TestWifiImport::oneLateBlockCostsOneRecord()
{
    QFETCH(int, records);
    QFETCH(int, late);
    // Keeps a copy of each record under its patient's name, since a successful import empties the
    // device's slots.
    QMap<QString, SimRecord> sent;
    for (int slot = 1; slot <= records; ++slot) {
        SimRecord r = SimRecord::synthetic(uint(slot), slot % 2 == 1); // both fetch commands
        r.setTime(2024, 3, 5, 10, slot);
        sim->devices.first().records[slot - 1] = r;
        sent.insert(r.patient, r);
    }
    const QString lateName = QStringLiteral("Patient %1").arg(late);
    // "GetFiche" has to count both fetch commands together: with alternating formats, the fourth
    // fetch is slot 4, while it would be just the second plain GetFiche.
    sim->setFault("GetFiche", SimWifiDevice::Fault::Late, {late});
    DbFixture::LogCapture log;
    answerMemoryDialog(*closer, &dialog,
                       [](memoryViewer* m, QList<QToolButton*>) { m->form()->acceptToutBut->click(); });
    run(0, false);

    // Every other record stored once, with its own slot's data; the late one is on the device only.
    QStringList others = sent.keys();
    others.removeOne(lateName);
    QCOMPARE(storedNames(), others);
    QCOMPARE(onDevice(), QStringList{lateName});
    QSqlQuery q(fx->local());
    QVERIFY(q.exec("SELECT nom, carte_dent FROM fiche WHERE nom LIKE 'Patient%'"));
    int rows = 0;
    while (q.next()) {
        ++rows;
        // Names alone would not show a shifted block. If the late block of record 2 were taken as
        // the answer for record 3, the name could be right and the bands would be those of record
        // 2.
        QVERIFY2(qUncompress(q.value(1).toByteArray()) == sent.value(q.value(0).toString()).interleavedBands(),
                 qPrintable(q.value(0).toString()));
    }
    QCOMPARE(rows, records - 1);
    QCOMPARE(log.count("Wi-Fi import : slot"), 1);
    // The space after the number ends the match there, so slot 2 would not also count a slot 20.
    QCOMPARE(log.count(QStringLiteral("Wi-Fi import : slot %1 ").arg(late)), 1);
    QCOMPARE(signalsSeen.filter("MessTransferError:"),
             QStringList{"MessTransferError:"
                         + QStringLiteral("Erreur de transfert Wi-Fi : 1 fiche(s) n'a(ont) pas pu être(s) "
                                          "transférée(s). Veuillez relancer la procédure de transfert pour ces "
                                          "fiches.")});
    QCOMPARE(closer->handledCount(), 1); // the memory dialog; no "Problème réseau"
}

void TestWifiImport::refusedDeletionNotTakenBack()
{
    // The trigger makes each DELETE on the table fail, so the import can store the case but cannot
    // remove it again after the refused deletion.
    QVERIFY2(fx->execLocal("CREATE TRIGGER keep_fiche BEFORE DELETE ON fiche FOR EACH ROW "
                           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'kept'"),
             qPrintable(fx->lastError()));
    SimRecord r = SimRecord::synthetic(1);
    sim->devices.first().records[0] = r;
    sim->setFault("DeleteFiche", SimWifiDevice::Fault::NoAck);
    DbFixture::LogCapture log;
    answerMemoryDialog(*closer, &dialog,
                       [](memoryViewer* m, QList<QToolButton*>) { m->form()->acceptToutBut->click(); });
    // Queued second, since the memory dialog comes first. The message appears because the single
    // record is also the last one, unlike in the tests where the last deletion succeeds.
    closer->acceptNext(); // "Problème réseau": the last deletion failed
    run(0, false);

    // Both stored and on the device, and the user is told so rather than asked to transfer it
    // again.
    QCOMPARE(storedNames(), QStringList{"Patient 1"});
    QCOMPARE(onDevice(), QStringList{"Patient 1"});
    QCOMPARE(signalsSeen.filter("MessTransferError:"),
             QStringList{"MessTransferError:"
                         + QStringLiteral("La fiche du patient « Patient 1 » est enregistrée, mais l'appareil a "
                                          "refusé de la supprimer : elle est donc aussi encore dans la mémoire du "
                                          "Chromalyne™. Supprimez-la de l'appareil au lieu de la transférer à "
                                          "nouveau.")});
    QCOMPARE(log.count("Wi-Fi import : slot 1 of device Cabinet$123 (127.0.0.2)"), 1);
}

void TestWifiImport::deletionRun()
{
    SimWifiDevice::Device& d = sim->devices.first();
    for (int slot : {1, 3, 5}) {
        SimRecord r = SimRecord::synthetic(uint(slot));
        // One prosthesis record among the others: a deletion run has to offer both types, hence
        // three captions below.
        r.type = slot == 3 ? 1 : 0;
        d.records[slot - 1] = r;
    }
    QList<QPair<QString, int>> bar;
    // The bar is read at the moment a deletion command reaches the simulator, so each entry shows
    // the progress before that deletion is finished.
    connect(sim.get(), &SimWifiDevice::commandReceived, this, [&bar](const QByteArray& c) {
        if (c.startsWith("Chromalyne DeleteFiche"))
            noteDeletionProgress(&bar);
    });
    answerMemoryDialog(*closer, &dialog, [](memoryViewer* m, QList<QToolButton*> tiles) {
        for (QToolButton* t : tiles)
            t->click();
        m->form()->deleteBut->click();
    });
    // Answers the confirmation that follows the memory dialog; it is the second thing the closer
    // sees, at index 1.
    closer->clickNext(QMessageBox::Ok);
    run(0, true);

    QCOMPARE(dialog.title, QStringLiteral("Sélectionner la/les fiche(s) à supprimer"));
    QCOMPARE(dialog.captions.size(), 3);
    QCOMPARE(closer->seen().at(1).text,
             QStringLiteral("Veuillez confirmer la demande de suppression de fiche(s) sur l'appareil."));
    // The value is the number already done times 100 / 3, rounded down: 0, then 33, then 66.
    QCOMPARE(bar,
             (QList<QPair<QString, int>>{
                 {"Suppression fiche 0 / 3", 0}, {"Suppression fiche 1 / 3", 33}, {"Suppression fiche 2 / 3", 66}}));
    // The first command is the listing and is left out here.
    QCOMPARE(sim->commands().mid(1),
             (QList<QByteArray>{"Chromalyne DeleteFiche;Cabinet$123;B", "Chromalyne DeleteFiche;Cabinet$123;D",
                                "Chromalyne DeleteFiche;Cabinet$123;F"}));
    // Neither loadingText nor build_fiche_list may appear: a deletion run fetches nothing and
    // stores nothing.
    QCOMPARE(signalsSeen, (QStringList{"setUiInactive", "loadingStart", "loadingStop", "setUiActive"}));
    for (const SimRecord& r : d.records)
        QVERIFY(r.isEmpty());
}

void TestWifiImport::prosthesisReopensCase()
{
    SimWifiDevice::Device& d = sim->devices.first();
    // An ordinary record that must stay out of the dialog: with a case to reopen, two captions are
    // expected for the three records.
    d.records[0] = SimRecord::synthetic(1);
    SimRecord p = SimRecord::synthetic(3);
    p.type = 1;
    d.records[2] = p;
    d.records[3] = p;
    answerMemoryDialog(*closer, &dialog, [](memoryViewer* m, QList<QToolButton*> tiles) {
        tiles.at(0)->click();
        tiles.at(1)->click(); // single choice: the first one goes
        m->form()->acceptBut->click();
    });
    // The number 12 needs no row in the database: it comes back unchanged in the signal, which is
    // compared below.
    run(12, false);
    QCOMPARE(dialog.captions.size(), 2);
    QVERIFY(dialog.captions.first().startsWith("Acquisition prothèse 1\n"));
    QCOMPARE(signalsSeen, QStringList{"reloadFicheApresAjoutProthese:12"});
    // The listing alone: choosing a prosthesis neither fetches the record nor deletes it, so both
    // slots are still filled afterwards.
    QCOMPARE(sim->commands().size(), 1);
    QVERIFY(!d.records[2].isEmpty() && !d.records[3].isEmpty());
}

void TestWifiImport::refusals_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // Commands that reach the device before the refusal. It is 0 without an identifier, because
    // that check comes before anything is sent.
    QTest::addColumn<int>("commands");
    QTest::newRow("not on the home screen")
        << "home"
        << "Attention"
        << "Pour télécharger une/des fiche(s), veuillez retourner à l'écran d'accueil du Chromalyne™." << 1;
    QTest::newRow("no identifier")
        << "noid"
        << "Problème détecté"
        << "Veuillez renseigner un nom d'appareil dans les paramètres pour une utilisation Wifi." << 0;
    QTest::newRow("no list") << "nolist"
                             << "Erreur"
                             << "Problème réseau" << 1;
    // A list lacking its last byte is refused as a whole, with the same message as no list at all,
    // although the record in it might be readable.
    QTest::newRow("list one byte short") << "short"
                                         << "Erreur"
                                         << "Problème réseau" << 1;
    QTest::newRow("nothing to import") << "empty"
                                       << "Information"
                                       << "Aucune prise de teinte n'est disponible sur l'appareil." << 1;
}

void TestWifiImport::refusals()
{
    QFETCH(QString, situation);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, commands);
    SimWifiDevice::Device& d = sim->devices.first();
    // Gives each other situation a record to import, so that its refusal cannot be confused with
    // an empty device.
    if (situation != "empty")
        d.records[0] = SimRecord::synthetic(1);
    d.onHomeScreen = situation != "home";
    if (situation == "nolist")
        sim->setFault("GetInfosFiches", SimWifiDevice::Fault::NoConnection);
    if (situation == "short")
        sim->setFault("GetInfosFiches", SimWifiDevice::Fault::Short);
    // Queued before the run, which would otherwise stay blocked in the message box.
    closer->acceptNext();
    run(0, false, situation == "noid" ? QStringLiteral("127.0.0.2") : QStringLiteral("127.0.0.2;Cabinet$123"));
    QCOMPARE(closer->handledCount(), 1);
    QCOMPARE(closer->last().title, title);
    QCOMPARE(closer->last().text, text);
    QCOMPARE(sim->commands().size(), commands);
    // The refusal comes before setUiInactive, so there is no interface state to restore.
    QVERIFY(signalsSeen.isEmpty());
    // A refused import must leave the record on the device; the empty situation had none to begin
    // with.
    QVERIFY(!d.records[0].isEmpty() || situation == "empty");
}

QTEST_MAIN(TestWifiImport)
#include "tst_wifiimport.moc"
