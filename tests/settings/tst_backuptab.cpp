/*
 * Runs backups, restores and archive folder changes through a real settings dialog and checks the
 * boxes shown, the signals sent, the files written and the rows left in the local database. One
 * database fixture serves the whole run, while init() rebuilds the company, the user and the
 * dialog for each test. Modal windows block the call that opens them, so a test queues its answers
 * in a ModalCloser, in the order the windows will appear, before it triggers the action. The
 * dialog works on raw pointers owned by the world, so it has to be destroyed first.
 */
#include "settingsworld.h"

#include <fichefixture.h>
#include <modalcloser.h>
#include <noticeboxes.h>
#include <parametresdialog.h>
#include <parametresdialog_form.h>
#include <resources_init.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <memory>
#include <unistd.h>

// The tab "Sauvegarde": record and contact backups and restores run through the dialog's
// buttons (folder and file dialogs answered), and the archive folder.
namespace {

// Some result texts end in 32 spaces, and the comparisons are exact, so the padding is part of the
// expected text.
const QString kBlanks(32, QLatin1Char(' '));

// Waits until the current minute has at least `seconds` left: two backups meant to fall in the
// same minute do.
void awayFromMinuteEnd(int seconds = 20)
{
    // With the default of 20, second 40 passes and 41 waits for the next minute. qWait() keeps
    // events running meanwhile.
    while (QTime::currentTime().second() > 60 - seconds)
        QTest::qWait(500);
}

} // namespace

class TestBackupTab : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void userRecordsBackedUpAndRestored();
    void restoreCountsNewerRecords();
    void damagedBackupRestoresNothing();
    void secondBackupWithinTheMinuteFails();
    void cancelledFolderChoiceHidesTheOverlay_data();
    void cancelledFolderChoiceHidesTheOverlay();
    void cancelledFileChoiceDoesNothing();
    void contactsBackedUpAndRestored();
    void contactRestoreOntoExistingContacts();
    void junkContactFileRestoresNothing();

    void archivePathAtConstruction_data();
    void archivePathAtConstruction();
    void changeArchivePath_data();
    void changeArchivePath();

private:
    void makeDialog()
    {
        // The new dialog is fully constructed before the assignment destroys the previous one. The
        // form pointer belongs to the dialog, so it is fetched again each time.
        dialog = std::make_unique<ParametresDialog>(world->user.get(), world->company.get(), world->sql.get(), nullptr,
                                                    nullptr, nullptr);
        ui = dialog->form();
    }
    // Builds a record owned by the current user and company. The default version equals the one
    // SettingsWorld gives the program, so such a record is not newer than the software; a higher
    // value makes it one that a restore refuses.
    FicheSeed card(uint seed, float version = 1.201f)
    {
        FicheSeed c;
        c.idUser = world->userId;
        c.idCloudUser1 = world->cloudUser;
        c.idCloudSociete = world->cloudCompany;
        // Odd seeds give 0 and even seeds 4, so seeds 1 and 2 together cover both values.
        c.avancement = seed % 2 ? 0 : 4;
        c.nom_societe2.clear();
        c.idCloudSociete2 = 0;
        c.seed = seed;
        c.version = version;
        return c;
    }
    QList<QSqlRecord> localRecords()
    {
        QList<QSqlRecord> out;
        QSqlQuery q(fx->local());
        // The order by id lets a test pair record i with the i-th row it inserted.
        q.exec("SELECT * FROM fiche ORDER BY idFiche");
        while (q.next())
            out << q.record();
        return out;
    }
    // Never-writable folder for this process: mode 0555, or, where the process may write anyway
    // (root), a folder of a read-only mount.
    QString readOnlyFolder()
    {
        const QString dir = fx->home().path() + "/lecture-seule";
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                       | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
        // Permission bits do not stop root, so the folder is used only if it really tests as not
        // writable.
        if (!QFileInfo(dir).isWritable())
            return dir;
        for (const QString& candidate : {QStringLiteral("/proc/self"), QStringLiteral("/sys"), QStringLiteral("/proc")})
            if (QFileInfo(candidate).isDir() && !QFileInfo(candidate).isWritable())
                return candidate;
        // An empty result tells the caller to skip its row, since no suitable folder was found.
        return QString();
    }

    // Members are destroyed in reverse order, which suits the dependencies: the dialog uses the
    // world's objects, and the world keeps a reference to the fixture.
    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SettingsWorld> world;
    std::unique_ptr<ParametresDialog> dialog;
    Ui_ParametresDialog* ui = nullptr;
};

void TestBackupTab::initTestCase()
{
    chromalyneInitResources();
    fx = std::make_unique<DbFixture>();
    // A failure here stops the run before the first test, so the tests can use the fixture without
    // checking it again.
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
    DB_REQUIRE_CLOUD(*fx);
    world = std::make_unique<SettingsWorld>(*fx);
}

void TestBackupTab::init()
{
    // The dialog's constructor reads this setting, so it has to be reset before makeDialog(), or a
    // folder from an earlier test would carry over.
    DbFixture::setSetting("archivePath", QVariant());
    QVERIFY2(world->build(SettingsWorld::Practice), qPrintable(world->why()));
    makeDialog();
    dialog->initialize();
}

void TestBackupTab::cleanup()
{
    // The dialog goes before the world releases the user, company and SQL objects it points to.
    dialog.reset();
    world->release();
    DbFixture::setSetting("archivePath", QVariant());
}

void TestBackupTab::userRecordsBackedUpAndRestored()
{
    QList<QVariantMap> rows;
    for (uint seed : {1u, 2u})
        rows << card(seed).localRow();
    QString error;
    QVERIFY2(FicheFixture::insert(fx->local(), "fiche", rows, &error).size() == 2, qPrintable(error));
    const QString target = fx->home().path() + "/sauvegardes";
    QVERIFY(QDir().mkpath(target));
    awayFromMinuteEnd();

    QSignalSpy start(dialog.get(), &ParametresDialog::loadingStart);
    QSignalSpy inc(dialog.get(), &ParametresDialog::loadingInc);
    QSignalSpy stop(dialog.get(), &ParametresDialog::loadingStop);
    ModalCloser closer;
    // Two windows are expected: the folder choice, then the result box. The count of 2 below
    // confirms that both came, and the unexpected count that no other did.
    closer.selectFileNext(target);
    closer.acceptNext();
    ui->user_but_save_fiche->click();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.handledCount(), 2);
    QCOMPARE(closer.last().title, QStringLiteral("Résultat sauvegarde"));
    QCOMPARE(closer.last().text,
             "Les sauvegardes ont été enregistrées dans repertoire Chromalyne™ : " + target + "/SavesUnit/");
    QCOMPARE(start.count(), 1);
    QCOMPARE(stop.count(), 1);
    // The number of steps is left open; what is fixed is that each one advances the overlay by 1.
    for (const auto& args : inc)
        QCOMPARE(args.at(0).toInt(), 1);
    // The program creates SavesUnit under the chosen folder, with one subfolder per backup. Only
    // the start of the subfolder's name, the user's name, is checked.
    const QStringList made = QDir(target + "/SavesUnit").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(made.size(), 1);
    QVERIFY2(made.first().startsWith("Paul Martin "), qPrintable(made.first()));
    const QString file = target + "/SavesUnit/" + made.first() + "/save.user-TOVIK";
    QVERIFY(QFileInfo(file).isFile());

    // A fresh installation of the same user: the records come back column for column.
    fx->clearLocal({"fiche"});
    QSignalSpy rebuilt(dialog.get(), &ParametresDialog::buildFicheList);
    QSignalSpy closed(dialog.get(), &QDialog::finished);
    // The dialog has to be visible first, or the later check that the restore closed it would
    // prove nothing.
    dialog->show();
    closer.selectFileNext(file);
    closer.acceptNext();
    ui->user_but_restaure_fiche->click();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.last().title, QStringLiteral("Résultat de restauration"));
    QCOMPARE(closer.last().text, "Restauration réussie" + kBlanks);
    QCOMPARE(rebuilt.count(), 1);
    // The list is rebuilt once, with an empty string as the signal's argument.
    QCOMPARE(rebuilt.at(0).at(0).toString(), QString());
    QVERIFY(!dialog->isVisible());
    const QList<QSqlRecord> back = localRecords();
    QCOMPARE(back.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QVariantMap expected = rows.at(i);
        // The local id is left out of the comparison, as restored rows are new rows in an emptied
        // table.
        expected.remove("idFiche");
        QCOMPARE(FicheFixture::mismatches(expected, back.at(i)), QStringList());
    }
}

// Backs up four records, of which three carry versions above the program's 1.201 (2.5, 3.0 and
// 2.1), then restores them into an empty table. The message must count 3 refused records and the
// table must hold the remaining 1: newer records are skipped one by one and do not stop the
// others.
void TestBackupTab::restoreCountsNewerRecords()
{
    QList<QVariantMap> rows{card(1).localRow(), card(3, 2.5f).localRow(), card(5, 3.0f).localRow(),
                            card(7, 2.1f).localRow()};
    QVERIFY(FicheFixture::insert(fx->local(), "fiche", rows).size() == 4);
    const QString target = fx->home().path() + "/versions";
    QVERIFY(QDir().mkpath(target));
    ModalCloser closer;
    closer.selectFileNext(target);
    closer.acceptNext();
    dialog->on_user_but_save_fiche_clicked();
    // value(0) yields an empty string when no folder was made, so the next check fails cleanly
    // instead of reading past the list.
    const QString made = QDir(target + "/SavesUnit").entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
    QVERIFY(!made.isEmpty());
    fx->clearLocal({"fiche"});
    closer.selectFileNext(target + "/SavesUnit/" + made + "/save.user-TOVIK");
    closer.acceptNext();
    dialog->on_user_but_restaure_fiche_clicked();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.last().text,
             QStringLiteral("3 fiche(s) de la sauvegarde n'a(ont) pas pu être restaurée(s) car elle "
                            "est(sont) d'une version supérieure à celle du logiciel."));
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche").toInt(), 1);
}

// A backup cut short, restored as a person does: the reason is shown, then the result box;
// no record is stored.
void TestBackupTab::damagedBackupRestoresNothing()
{
    QVERIFY(FicheFixture::insert(fx->local(), "fiche", {card(1).localRow(), card(3).localRow()}).size() == 2);
    const QString target = fx->home().path() + "/coupee";
    QVERIFY(QDir().mkpath(target));
    ModalCloser closer;
    closer.selectFileNext(target);
    closer.acceptNext();
    dialog->on_user_but_save_fiche_clicked();
    const QString made = QDir(target + "/SavesUnit").entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
    QVERIFY(!made.isEmpty());
    const QString file = target + "/SavesUnit/" + made + "/save.user-TOVIK";
    QFile backup(file);
    QVERIFY(backup.open(QIODevice::ReadWrite));
    // Half the file keeps a genuine beginning but loses its end, unlike a file that was never a
    // backup.
    QVERIFY(backup.resize(backup.size() / 2));
    backup.close();
    fx->clearLocal({"fiche"});
    // A record already in the table acts as a witness: a refused restore must neither add to it
    // nor replace it.
    QVERIFY(FicheFixture::insert(fx->local(), "fiche", {card(5).localRow()}).size() == 1);
    const QList<QSqlRecord> before = localRecords();

    NoticeBoxes boxes;
    // The installed pointer refers to a local object, so it must be withdrawn before the function
    // ends. No check stands between the two install calls, because a failing one returns at once
    // and would leave the pointer dangling.
    Notices::install(&boxes);
    // The backup above already used some answers. Counting from here, the file choice is at index
    // seen, the reason at seen + 1 and the result box at seen + 2, hence seen + 3 in all.
    const int seen = closer.handledCount();
    closer.selectFileNext(file);
    closer.acceptNext();
    closer.acceptNext();
    dialog->on_user_but_restaure_fiche_clicked();
    Notices::install(nullptr);
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.handledCount(), seen + 3);
    QCOMPARE(closer.seen().at(seen + 1).title, QStringLiteral("Restauration impossible"));
    QCOMPARE(closer.seen().at(seen + 1).text,
             QStringLiteral("Le fichier est incomplet ou endommagé : aucune fiche n'a été restaurée."));
    QCOMPARE(closer.last().title, QStringLiteral("Résultat de restauration"));
    const QList<QSqlRecord> after = localRecords();
    QCOMPARE(after.size(), before.size());
    // The unchanged id shows that the row was left alone, not deleted and stored again.
    QCOMPARE(after.first().value("idFiche"), before.first().value("idFiche"));
}

void TestBackupTab::secondBackupWithinTheMinuteFails()
{
    QVERIFY(FicheFixture::insert(fx->local(), "fiche", {card(1).localRow()}).size() == 1);
    const QString target = fx->home().path() + "/deux-fois";
    QVERIFY(QDir().mkpath(target));
    // The refusal depends on both backups falling in the same minute, so enough of it must remain
    // for two runs.
    awayFromMinuteEnd();
    ModalCloser closer;
    closer.selectFileNext(target);
    closer.acceptNext();
    dialog->on_user_but_save_fiche_clicked();
    // Only the beginning is compared, as the full text goes on with the folder's path. This proves
    // the first backup worked, so the second one's failure comes from the files it left.
    QVERIFY(closer.last().text.startsWith("Les sauvegardes ont été enregistrées"));
    closer.selectFileNext(target);
    closer.acceptNext();
    dialog->on_user_but_save_fiche_clicked();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.last().title, QStringLiteral("Résultat sauvegarde"));
    QCOMPARE(closer.last().text, QStringLiteral("Echec de la sauvegarde...\nLe dossier sélectionné contient déjà des "
                                                "fichiers de sauvegarde. Veuillez sélectionner un autre dossier."));
}

void TestBackupTab::cancelledFolderChoiceHidesTheOverlay_data()
{
    // Holds the button's object name, from which the test composes the slot's name.
    QTest::addColumn<QString>("button");
    QTest::newRow("all records") << "supbutsave";
    QTest::newRow("my records") << "user_but_save_fiche";
}

void TestBackupTab::cancelledFolderChoiceHidesTheOverlay()
{
    QFETCH(QString, button);
    QSignalSpy start(dialog.get(), &ParametresDialog::loadingStart);
    QSignalSpy stop(dialog.get(), &ParametresDialog::loadingStop);
    ModalCloser closer;
    closer.rejectNext();
    // Calls the slot by name, for example on_supbutsave_clicked. With an unknown name nothing
    // would run, and the handled count of 1 below would catch it.
    QMetaObject::invokeMethod(dialog.get(), qPrintable("on_" + button + "_clicked"));
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(closer.last().className, QStringLiteral("QFileDialog"));
    QCOMPARE(closer.unexpectedCount(), 0);
    // The overlay starts before the folder is chosen, so the cancelled path has to stop it too:
    // one start, one stop.
    QCOMPARE(start.count(), 1);
    QCOMPARE(stop.count(), 1);
}

// Unlike the backups, both restores ask for the file before starting the overlay. Cancelling
// therefore leaves nothing to stop: no start signal, no list rebuild, and the dialog stays open.
void TestBackupTab::cancelledFileChoiceDoesNothing()
{
    QSignalSpy start(dialog.get(), &ParametresDialog::loadingStart);
    QSignalSpy rebuilt(dialog.get(), &ParametresDialog::buildFicheList);
    dialog->show();
    ModalCloser closer;
    closer.rejectNext();
    dialog->on_user_but_restaure_fiche_clicked();
    // The second answer is queued only after the first restore has returned, so each rejection
    // serves one file choice.
    closer.rejectNext();
    dialog->restoreContacts();
    QCOMPARE(closer.handledCount(), 2);
    QCOMPARE(start.count(), 0);
    QCOMPARE(rebuilt.count(), 0);
    QVERIFY(dialog->isVisible());
}

void TestBackupTab::contactsBackedUpAndRestored()
{
    QVERIFY(world->sql->addContactManuel(
        world->userId, {"Labo Nord", "SAS", "59000", "Lille", "0320000000", "nord@labo.fr", "1 rue Nationale"}));
    ModalCloser closer;
    // One answer is enough: saving contacts asks for no folder and writes to Contacts under the
    // documents path.
    closer.acceptNext();
    ui->pbSaveContacts->click();
    QCOMPARE(closer.last().title, QStringLiteral("Résultat sauvegarde"));
    QCOMPARE(closer.last().text, "Sauvegarde réussie" + kBlanks);
    const QStringList files = QDir(ParametresDialog::DOCUMENTS_PATH + "Contacts").entryList({"*_save.contacts-TOVIK"});
    // Test functions run in declaration order, and later ones put more matching files in this
    // folder. The count of one relies on this test coming before them.
    QCOMPARE(files.size(), 1);
    QVERIFY(files.first().startsWith("Paul Martin "));

    // Restoring is refused while contacts exist, so the table has to be emptied for this restore
    // to go through.
    fx->clearLocal({"contact"});
    QSignalSpy rebuilt(dialog.get(), &ParametresDialog::buildFicheList);
    closer.selectFileNext(ParametresDialog::DOCUMENTS_PATH + "Contacts/" + files.first());
    closer.acceptNext();
    ui->pbRestoreContacts->click();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.last().title, QStringLiteral("Résultat de restauration"));
    QCOMPARE(closer.last().text, "Restauration réussie." + kBlanks);
    QCOMPARE(rebuilt.count(), 1);
    // The lookup by user id also checks that the contact is attached to the current user again.
    QCOMPARE(fx->scalarLocal("SELECT contactName FROM contact WHERE IdUser = ?", {world->userId}).toString(),
             QStringLiteral("Labo Nord"));
}

void TestBackupTab::contactRestoreOntoExistingContacts()
{
    QVERIFY(world->sql->addContactManuel(world->userId, {"Labo Nord", "", "59000", "Lille", "", "", ""}));
    ModalCloser closer;
    closer.acceptNext();
    dialog->saveContacts();
    const QString file =
        ParametresDialog::DOCUMENTS_PATH + "Contacts/"
        + QDir(ParametresDialog::DOCUMENTS_PATH + "Contacts").entryList({"*_save.contacts-TOVIK"}).value(0);
    // Added after the backup, so table and file differ. Merging would list Labo Nord twice and
    // replacing would lose Labo Sud; the expected list, with each name once, rules out both.
    QVERIFY(world->sql->addContactManuel(world->userId, {"Labo Sud", "", "13000", "Marseille", "", "", ""}));
    closer.selectFileNext(file);
    closer.acceptNext();
    dialog->restoreContacts();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.last().text,
             QStringLiteral("Il existe déjà des contacts dans vos favoris. Restauration impossible."));
    QCOMPARE(fx->scalarLocal("SELECT GROUP_CONCAT(contactName ORDER BY contactName) FROM contact").toString(),
             QStringLiteral("Labo Nord,Labo Sud"));
}

// A file that is no contact backup: the reason, then the failure, and no contact.
void TestBackupTab::junkContactFileRestoresNothing()
{
    const QString file = ParametresDialog::DOCUMENTS_PATH + "Contacts/notes_save.contacts-TOVIK";
    // The folder may not exist yet when this test runs alone, and opening the file for writing
    // does not create it.
    QVERIFY(QDir().mkpath(ParametresDialog::DOCUMENTS_PATH + "Contacts"));
    QFile junk(file);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // The name matches a contact backup but the content is plain text, so the refusal has to come
    // from reading the file.
    junk.write("Labo Nord\nLabo Sud\n");
    junk.close();
    const int before = fx->scalarLocal("SELECT COUNT(*) FROM contact").toInt();

    NoticeBoxes boxes;
    // As in damagedBackupRestoresNothing(), the local object is withdrawn before the first check
    // that could leave the function.
    Notices::install(&boxes);
    ModalCloser closer;
    closer.selectFileNext(file);
    closer.acceptNext();
    closer.acceptNext();
    QSignalSpy rebuilt(dialog.get(), &ParametresDialog::buildFicheList);
    dialog->restoreContacts();
    Notices::install(nullptr);
    QCOMPARE(closer.unexpectedCount(), 0);
    // The file choice, the reason and the result box make three, so the reason is at index 1.
    QCOMPARE(closer.handledCount(), 3);
    QCOMPARE(closer.seen().at(1).title, QStringLiteral("Restauration impossible"));
    QCOMPARE(closer.seen().at(1).text,
             QStringLiteral("Le fichier est incomplet ou endommagé : aucun contact n'a été restauré."));
    QCOMPARE(closer.last().title, QStringLiteral("Résultat de restauration"));
    QCOMPARE(closer.last().text, "Echec de restauration." + kBlanks);
    // A failed restore still asks for the list to be rebuilt, whereas a cancelled file choice does
    // not.
    QCOMPARE(rebuilt.count(), 1);
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM contact").toInt(), before);
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM contact WHERE IdUser = ?", {world->userId}).toInt(), 0);
}

// stored: what "archivePath" holds before the dialog is made.
void TestBackupTab::archivePathAtConstruction_data()
{
    // These are markers that the test body turns into real paths; only the trailing slash of
    // VALID/ is carried over literally.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("kept");
    QTest::newRow("unset") << "UNSET" << false;
    QTest::newRow("deleted folder") << "GONE" << false;
    QTest::newRow("read-only folder") << "READONLY" << false;
    QTest::newRow("valid folder with its slash") << "VALID/" << true;
    QTest::newRow("valid folder without slash") << "VALID" << true;
}

void TestBackupTab::archivePathAtConstruction()
{
    QFETCH(QString, stored);
    QFETCH(bool, kept);
    QString value;
    if (stored == "GONE") {
        value = fx->home().path() + "/parti/";
        QDir().mkpath(value);
        // Creating the folder and then removing it gives a well-formed path that no longer exists.
        QDir(value).removeRecursively();
    } else if (stored == "READONLY") {
        value = readOnlyFolder();
        if (value.isEmpty())
            QSKIP("no folder is read-only for this process");
    } else if (stored.startsWith("VALID")) {
        value = fx->home().path() + "/archives-cabinet" + (stored.endsWith('/') ? "/" : "");
        QVERIFY(QDir().mkpath(value));
    }
    if (stored != "UNSET")
        DbFixture::setSetting("archivePath", value);
    // init() has already made a dialog, but the stored value is read at construction, so a new one
    // is needed. initialize() is not called: the path must be right from the constructor alone.
    makeDialog();
    // A kept folder gains a slash only if it lacks one: .../archives-cabinet becomes
    // .../archives-cabinet/. A rejected one gives way to Archives/ under the documents path.
    const QString expected =
        kept ? (value.endsWith('/') ? value : value + "/") : ParametresDialog::DOCUMENTS_PATH + "Archives/";
    QCOMPARE(dialog->archivePath(), expected);
    QCOMPARE(ui->labBasePath->text(), "Repertoire des archives : " + expected);
    const QString setting = QSettings("Tovik", "CHROMALYNE").value("archivePath").toString();
    // The slash is added in memory only, so a kept setting stays exactly as stored. A rejected one
    // is overwritten with the fallback.
    QCOMPARE(setting, kept ? value : expected);
}

void TestBackupTab::changeArchivePath_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("taken");
    QTest::newRow("writable folder") << "NEW" << true;
    QTest::newRow("read-only folder") << "READONLY" << false;
    // An empty choice leaves the path empty, which the test body takes as the sign to reject the
    // folder dialog.
    QTest::newRow("cancelled") << "" << false;
}

void TestBackupTab::changeArchivePath()
{
    QFETCH(QString, choice);
    QFETCH(bool, taken);
    // Taken after init(), when the setting already holds the same fallback path, so one value
    // serves to check both the dialog and the setting.
    const QString before = dialog->archivePath();
    QString path;
    if (choice == "NEW") {
        path = fx->home().path() + "/nouvelles-archives";
        QVERIFY(QDir().mkpath(path));
    } else if (choice == "READONLY") {
        path = readOnlyFolder();
        if (path.isEmpty())
            QSKIP("no folder is read-only for this process");
    }
    QSignalSpy changed(dialog.get(), &ParametresDialog::archiveDirChanged);
    ModalCloser closer;
    if (path.isEmpty()) {
        closer.rejectNext();
    } else {
        closer.selectFileNext(path);
        // A refused folder brings up an error box that needs its own answer. For an accepted one
        // nothing is queued, so a box would count as unexpected.
        if (!taken)
            closer.acceptNext();
    }
    ui->pbChangeDirPath->click();
    QCOMPARE(closer.unexpectedCount(), 0);
    const QString setting = QSettings("Tovik", "CHROMALYNE").value("archivePath").toString();
    if (taken) {
        // The folder is chosen without a slash; here both the dialog's path and the setting
        // receive it with one.
        QCOMPARE(dialog->archivePath(), path + "/");
        QCOMPARE(setting, path + "/");
    } else {
        QCOMPARE(dialog->archivePath(), before);
        QCOMPARE(setting, before);
    }
    if (choice == "READONLY") {
        QCOMPARE(closer.last().title, QStringLiteral("Erreur"));
        QCOMPARE(closer.last().text, QStringLiteral("Repertoire invalide"));
    }
    if (path.isEmpty()) {
        QCOMPARE(changed.count(), 0);
    } else {
        // The signal follows a confirmed choice, not a successful change: the read-only folder
        // also sends it, with an empty string, while the path stays as it was.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QString());
        // After a confirmed choice the label begins with other words than at construction, where
        // it reads "Repertoire des archives : ".
        QCOMPARE(ui->labBasePath->text(), "Repertoire de base : " + dialog->archivePath());
    }
}

// The generated .moc code needs the complete class, so its include has to stay below the class
// definition.
QTEST_MAIN(TestBackupTab)
#include "tst_backuptab.moc"
