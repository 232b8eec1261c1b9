// A record's life after sending, through its case window over the cloud test server: the
// laboratory ships, the sender closes, a record that left by print or mail is archived; the
// list synchronisation with its rejection dialog; shade guide files refreshed from the cloud.

#include "casefixture.h"
#include "fiche_form.h"
#include "image.h"
#include "modalcloser.h"
#include "printer.h"
#include "qcalendartovik.h"
#include "shade_guide.h"
#include "shippingdatedialog.h"
#include "storetestenv.h"
#include "tovik_globals.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>

using CaseFixture::Env;

namespace {
// The cloud user numbers of the two sides. loginAs opens a session under one of them and
// cloudOrder writes both into an order; kLabUser + 1 serves as a colleague in the same laboratory.
constexpr uint kPracticeUser = 501;
constexpr uint kLabUser = 701;

// Writes an archive copy for the record, as the main window's archive slot does with the
// print service: a PDF (empty when asked) under the archive folder of the user, reported to the
// data access as that record's copy. `copyOf` names the record whose copy it writes and
// reports instead (0: the one asked for).
class ArchiveWriter : public QObject
{
public:
    // Keeps a plain pointer to the data access, which must outlive the writer. With `empty` the
    // file is still created and reported, but has no content.
    ArchiveWriter(SQL_tools* sql, uint idCloudUser, bool empty, uint copyOf = 0)
        : m_sql(sql)
        , m_user(idCloudUser)
        , m_empty(empty)
        , m_copyOf(copyOf)
    {}
    void write(uint idFiche)
    {
        // Notes the record asked for, not the one written, and does so before any file work. The
        // list therefore counts requests, whatever becomes of the copy.
        archived << idFiche;
        const uint id = m_copyOf ? m_copyOf : idFiche;
        // The path is the archive folder, then the user, "Patient" and the month, for example
        // <folder>/501/Patient/2024-03, with one PDF named after the record.
        const QString dir =
            fiche::archiveFolder()
            + QStringLiteral("/%1/Patient/%2").arg(m_user).arg(QDate::currentDate().toString("yyyy-MM"));
        QDir().mkpath(dir);
        QFile f(dir + QStringLiteral("/%1.pdf").arg(id));
        if (f.open(QIODevice::WriteOnly))
            f.write(m_empty ? QByteArray() : QByteArray("%PDF-1.4\n%%EOF\n"));
        m_sql->archiveWritten(id, f.fileName());
    }
    // The records asked for, in order. The tests compare the whole list, so a request made twice
    // shows up.
    QList<uint> archived;

private:
    SQL_tools* m_sql;
    uint m_user;
    bool m_empty;
    // 0 means the record asked for; any other number makes the copy belong to that record instead.
    uint m_copyOf;
};
} // namespace

// Plays the sender and the laboratory against one cloud server and checks after each step the
// local record, the cloud row in fiche, its state in commandes and the window's signals. A test
// calls loginAs first, then makes the rows with cloudOrder and localRecord, then runs butValid or
// getFicheToUpdate with the dialog answers already armed. Where a record must be archived before
// it leaves, an ArchiveWriter answers the archive signal; without a valid copy the record has to
// stay.
class TestFicheState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void shippingDialog();
    void archiveOutsideCloud_data();
    void archiveOutsideCloud();
    void nothingForRecordZero();
    void labShips_data();
    void labShips();
    void senderCloses_data();
    void senderCloses();
    void closeRefusedByConfirmation();

    void rejectedOrderBecomesDraft_data();
    void rejectedOrderBecomesDraft();
    void returnedOrderInTransferWaits();
    void untakenCopyLeaves_data();
    void untakenCopyLeaves();
    void takenCopyLeavesWithItsArchive_data();
    void takenCopyLeavesWithItsArchive();
    void synchronisationMatrix();

    void shadeGuides_data();
    void shadeGuides();
    void shadeGuidesWithoutFolder();

private:
    // Must come before localRecord, which takes the record's owner from the session opened here.
    void loginAs(bool lab);
    // Returns the cloud number of the new order, the idFicheCloud by which the checks find it.
    uint cloudOrder(const QVariantMap& overrides = {});
    // Returns the local number of the record. A cloudId of 0 makes a record that never went
    // through the cloud.
    uint localRecord(bool lab, uint cloudId, uint avancement, const QVariantMap& overrides = {});
    // The picture objects of a cloud record, as the send leaves them.
    static void putObjects(uint cloudId);

    std::unique_ptr<Env> env;
    QTemporaryDir archives;
    // The cloud numbers of the two companies, made anew by init for each row and used by loginAs,
    // cloudOrder and localRecord.
    uint practiceId = 0;
    uint labId = 0;
};

void TestFicheState::initTestCase()
{
    env = std::make_unique<Env>();
    QVERIFY2(env->ok(), qPrintable(env->error()));
    DB_REQUIRE_CLOUD(*env->fx);
    QVERIFY(archives.isValid());
    // Points the archive folder of the user's settings to the temporary directory, so the tests'
    // PDFs do not land among real ones.
    QSettings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"))
        .setValue(QStringLiteral("archivePath"), archives.path());
}

// Rebuilds the cloud side before each row: five tables emptied, the practice and the laboratory
// inserted, the archive folder cleared. The local side is left to loginAs.
void TestFicheState::init()
{
    env->fx->clearCloud({"societe", "utilisateur", "fiche", "commandes", "shadeGuides"});
    practiceId = env->fx->insertCloud("societe",
                                      {{"login", DbFixture::cloudLogin()}, {"nom", "Cabinet du Parc"}, {"type", "0"}});
    labId = env->fx->insertCloud("societe",
                                 {{"login", DbFixture::labLogin()}, {"nom", "Laboratoire Étoile"}, {"type", "1"}});
    // This removes the folder itself along with its content, so it has to be made again.
    QDir(archives.path()).removeRecursively();
    QDir().mkpath(archives.path());
}

void TestFicheState::cleanupTestCase()
{
    // The setting outlasts the program, so it is taken out again; otherwise it would name a
    // directory that is about to be deleted.
    QSettings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE")).remove(QStringLiteral("archivePath"));
    env.reset();
}

// Resets the environment as one of the two sides, then sets the cloud login and password that
// belong to it.
void TestFicheState::loginAs(bool lab)
{
    env->reset(lab, lab ? labId : practiceId, lab ? kLabUser : kPracticeUser);
    env->sql->changeId(lab ? DbFixture::labLogin() : DbFixture::cloudLogin());
    env->sql->changePwd(lab ? DbFixture::labPassword() : DbFixture::cloudPassword());
    // The same number as the version in cloudOrder's rows, so these orders are readable; the tests
    // use 9.0 for one that is too new.
    env->sql->updateVersion(1.201f);
}

// Inserts an order as the cloud holds it after sending, in two tables: the record in fiche and its
// state in commandes.
uint TestFicheState::cloudOrder(const QVariantMap& overrides)
{
    QVariantMap row{{"idFiche", 12},
                    {"send", 1},
                    {"idCloudUser1", kPracticeUser},
                    {"idCloudUser2", kLabUser},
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
    // Overrides come last and replace a default or add a column, so a test names only what differs
    // from a sent order.
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        row[it.key()] = it.value();
    const uint id = env->fx->insertCloud("fiche", row);
    // The state follows the merged row: 2 when avancement is 2, otherwise 1. An order overridden
    // to avancement 0 or 3 thus also starts with state 1.
    env->fx->insertCloud("commandes", {{"loginEmetteur", DbFixture::cloudLogin()},
                                       {"loginLaboratoire", DbFixture::labLogin()},
                                       {"etat", row.value("avancement").toInt() == 2 ? 2 : 1},
                                       {"idCloudFiche", id}});
    return id;
}

// Makes the local copy that belongs to a cloud order, or a record outside the cloud when cloudId
// is 0; then the laboratory's user, company and name stay empty too.
uint TestFicheState::localRecord(bool lab, uint cloudId, uint avancement, const QVariantMap& overrides)
{
    FicheSeed seed;
    // The owner is the user of the current session, so the login must already be the right one.
    seed.idUser = uint(env->user->idUtilisateur);
    seed.idCloudFiche = cloudId;
    seed.avancement = avancement;
    seed.send = 1;
    seed.idCloudUser1 = kPracticeUser;
    seed.idCloudUser2 = cloudId ? kLabUser : 0;
    seed.idCloudSociete = practiceId;
    seed.idCloudSociete2 = cloudId ? labId : 0;
    seed.nom_societe2 = cloudId ? QStringLiteral("Laboratoire Étoile") : QString();
    Q_UNUSED(lab)
    QVariantMap row = CaseFixture::record(seed);
    // Applied last, as in cloudOrder. {"idCloudUser2", 0} for example turns the copy into one that
    // nobody has taken.
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        row[it.key()] = it.value();
    return env->insert(row);
}

// Stores six objects under the cloud number: the two pictures and four context photos, these
// empty. The tests call it for orders that the synchronisation may download.
void TestFicheState::putObjects(uint cloudId)
{
    const MeasurementBuilder m{MeasurementParams()};
    StoreTestEnv::putObject(Tovik_Globals::ENVIRONMENT_NAME, QString::number(cloudId) + "_pd", m.photoDent());
    StoreTestEnv::putObject(Tovik_Globals::ENVIRONMENT_NAME, QString::number(cloudId) + "_cd", m.carteDent());
    for (const char* s : {"_ct1", "_ct2", "_ct3", "_ct4"})
        StoreTestEnv::putObject(Tovik_Globals::ENVIRONMENT_NAME, QString::number(cloudId) + s, QByteArray());
}

void TestFicheState::shippingDialog()
{
    ShippingDateDialog d;
    // A child widget is visible only when its window is, so the dialog has to be shown for the
    // visibility checks to mean anything.
    d.show();
    const QDate today = QDate::currentDate();
    QCOMPARE(d.windowTitle(), QStringLiteral("Validation de la commande"));
    // Dates from 30 days back to 200 days ahead can be chosen, with today selected at the start.
    QCOMPARE(d.calendar->minimumDate(), today.addDays(-30));
    QCOMPARE(d.calendar->maximumDate(), today.addDays(200));
    QCOMPARE(d.calendar->selectedDate(), today);
    QCOMPARE(d.shippingDate(), today);
    // Without the tick the calendar disappears and the date is null, which stands for shipping
    // without a date; ticking again brings the calendar back.
    d.dateBox->setChecked(false);
    QVERIFY(!d.calendar->isVisible());
    QVERIFY(d.shippingDate().isNull());
    d.dateBox->setChecked(true);
    QVERIFY(d.calendar->isVisible());
}

void TestFicheState::archiveOutsideCloud_data()
{
    QTest::addColumn<bool>("confirm");
    // 0 none, 1 empty PDF, 2 PDF, 3 the print service, 4 another record's PDF, written in the
    // same second, 5 the print service failing for this record just after another's copy
    QTest::addColumn<int>("writer");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("errorTitle");
    // The writer would succeed here, so the record stays only because the question was answered
    // with no.
    QTest::newRow("cancelled") << false << 2 << false << QString();
    QTest::newRow("no print service") << true << 0 << false << QStringLiteral("Erreur d'archivage");
    QTest::newRow("empty archive") << true << 1 << false << QStringLiteral("Erreur d'archivage");
    QTest::newRow("archived") << true << 2 << true << QString();
    QTest::newRow("archived by the print service") << true << 3 << true << QString();
    QTest::newRow("another record's copy in the same second")
        << true << 4 << false << QStringLiteral("Erreur d'archivage");
    QTest::newRow("print service fails after another record's copy")
        << true << 5 << false << QStringLiteral("Erreur d'archivage");
}

// Validates a record that left by print or mail. It may be deleted only once its own archive copy
// exists, so each failing writer must leave the record in place and its window open.
void TestFicheState::archiveOutsideCloud()
{
    QFETCH(bool, confirm);
    QFETCH(int, writer);
    QFETCH(bool, deleted);
    QFETCH(QString, errorTitle);
    loginAs(false);
    const uint id = localRecord(false, 0, 4);
    // Declared before the windows that receive its address, so it is destroyed after them.
    printer service;
    std::unique_ptr<fiche> w;
    std::unique_ptr<fiche> other;
    if (writer == 5) {
        // Another record of the user, archived by the print service just before this one.
        other = std::make_unique<fiche>(env->sql.get(), env->user.get(), env->company.get(), nullptr, &service);
        // A window made by hand must be connected to its record before its data and its widgets
        // are built. The other names give this record a person folder of its own, which the
        // blocked folder below does not affect.
        QVERIFY(other->connect(localRecord(false, 0, 4, {{"nom", "Autre"}, {"prenom", "Patiente"}})));
        other->constructData();
        other->buildFiche();
    }
    if (writer == 3 || writer == 5) {
        // As the main window archives: the print service writes the copy from the open window.
        w = std::make_unique<fiche>(env->sql.get(), env->user.get(), env->company.get(), nullptr, &service);
        QVERIFY(w->connect(id));
        w->constructData();
        w->buildFiche();
    } else {
        w = env->open(id);
    }
    QVERIFY(w);
    // Writer 4 reports its copy for id + 1000, so the record asked for never gets one, although an
    // archive was just written.
    ArchiveWriter archive(env->sql.get(), kPracticeUser, writer == 1, writer == 4 ? id + 1000 : 0);
    fiche* window = w.get();
    if (writer == 5) {
        // This record's person folder cannot be made: a file stands in its place.
        const QString month = QFileInfo(service.archiveFilePath(window, QDateTime::currentDateTime())).absolutePath();
        const QString person = QFileInfo(month).absolutePath();
        // A directory already there would not give way to a file, so it is removed first. Opening
        // the file then creates it, and no month folder can be made below it.
        QDir(person).removeRecursively();
        QFile blocker(person);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    if (writer == 3 || writer == 5)
        QObject::connect(env->sql.get(), &SQL_tools::archiveFiche, &archive, [&](uint i) {
            archive.archived << i;
            // Reports whatever path the print service returns, so the data access must itself
            // notice when no copy was made.
            env->sql->archiveWritten(i, service.Archive(window));
        });
    else if (writer > 0)
        QObject::connect(env->sql.get(), &SQL_tools::archiveFiche, &archive, [&archive](uint i) { archive.write(i); });
    QSignalSpy removed(w.get(), &fiche::FicheUIdelete);
    QSignalSpy closed(w.get(), &fiche::ficheClose);
    // No internet page at all: archiving outside the cloud never needs it.
    DbFixture::setSetting("Internet/checkUrl", "http://127.0.0.1:1/");
    ModalCloser closer;
    // The question is answered first; the second answer, for the error message, is armed only
    // where one is expected.
    closer.clickNext(confirm ? QMessageBox::Ok : QMessageBox::Cancel);
    if (!errorTitle.isEmpty())
        closer.acceptNext();
    if (other) // its copy written the moment before
        QVERIFY(!service.Archive(other.get()).isEmpty());
    w->butValid();
    // Put back before the checks, because a failing check leaves the function at once and the
    // setting would spoil later tests.
    DbFixture::setSetting("Internet/checkUrl", DbFixture::internetUrl());

    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.seen().first().title, QStringLiteral("Validation"));
    QCOMPARE(
        closer.seen().first().text,
        QStringLiteral("Vous êtes sur le point de finaliser la fiche, elle sera archivée.\n\nVoulez-vous continuer?"));
    QVERIFY(closer.seen().first().buttons.contains(QStringLiteral("Annuler")));
    if (!errorTitle.isEmpty())
        QCOMPARE(closer.last().title, errorTitle);
    // A column of a deleted row reads as an invalid value, which is how the tests see that the
    // record is gone.
    QCOMPARE(env->column(id, "idFiche").isValid(), !deleted);
    QCOMPARE(removed.count(), deleted ? 1 : 0);
    QCOMPARE(closed.count(), deleted ? 1 : 0);
    if (deleted)
        QCOMPARE(removed.first().first().toUInt(), id);
    if (writer == 3) {
        const QFileInfo pdf(service.lastArchiveFile());
        QVERIFY2(pdf.isFile() && pdf.size() > 0, qPrintable(pdf.filePath()));
        QVERIFY(pdf.filePath().startsWith(service.archivePath() + "/" + QString::number(kPracticeUser) + "/"));
    }
    // Asked once when confirmed and never when cancelled. Without a print service nothing listens,
    // so the list is empty as well.
    QCOMPARE(archive.archived, confirm && writer > 0 ? QList<uint>{id} : QList<uint>{});
}

// A window without a record must ignore the validate button in each of the three states that
// otherwise archive or close.
void TestFicheState::nothingForRecordZero()
{
    loginAs(false);
    auto w = env->window();
    QSignalSpy archived(env->sql.get(), &SQL_tools::archiveFiche);
    QSignalSpy removed(w.get(), &fiche::FicheUIdelete);
    ModalCloser closer;
    for (int state : {1, 2, 4}) {
        // Set directly on the member, as there is no record to load a state from.
        w->avancement = quint8(state);
        w->butValid();
    }
    QCOMPARE(closer.handledCount(), 0);
    QCOMPARE(archived.count(), 0);
    QCOMPARE(removed.count(), 0);
}

void TestFicheState::labShips_data()
{
    QTest::addColumn<bool>("withDate");
    QTest::addColumn<bool>("cloudRowThere");
    QTest::addColumn<bool>("archiveWritten");
    QTest::newRow("with a date") << true << true << true;
    QTest::newRow("without a date") << false << true << true;
    QTest::newRow("cloud row gone") << true << false << true;
    QTest::newRow("archive not written") << true << true << false;
}

// The laboratory ships an order it has taken. Archive copy, cloud state and local deletion must
// happen together: if one of the first two fails, the record stays listed and open.
void TestFicheState::labShips()
{
    QFETCH(bool, withDate);
    QFETCH(bool, cloudRowThere);
    QFETCH(bool, archiveWritten);
    loginAs(true);
    uint cloudId = cloudOrder();
    const uint id = localRecord(true, cloudId, 1);
    // Deleted after the local record was made, so that this one still points to a cloud row that
    // no longer exists.
    if (!cloudRowThere)
        env->fx->execCloud("DELETE FROM fiche WHERE idFicheCloud = ?", {cloudId});
    auto w = env->open(id);
    QVERIFY(w);
    QVERIFY(w->isAcceptingLabUser());
    // The spy counts the request itself, so it also sees it in the row where no writer is
    // connected.
    QSignalSpy archived(env->sql.get(), &SQL_tools::archiveFiche);
    QSignalSpy removed(w.get(), &fiche::FicheUIdelete);
    QSignalSpy closed(w.get(), &fiche::ficheClose);
    ArchiveWriter archive(env->sql.get(), kLabUser, false);
    if (archiveWritten)
        QObject::connect(env->sql.get(), &SQL_tools::archiveFiche, &archive, [&archive](uint i) { archive.write(i); });
    ModalCloser closer;
    // Runs while butValid waits on the shipping dialog: sets the tick for the date as the row
    // asks, then confirms.
    closer.handleNext([withDate](QWidget* box) {
        auto* d = qobject_cast<ShippingDateDialog*>(box);
        if (!d)
            return false;
        d->dateBox->setChecked(withDate);
        d->validateButton->click();
        return true;
    });
    // Both failures end in one message after the dialog, so a second answer is armed for them.
    if (!cloudRowThere || !archiveWritten)
        closer.acceptNext();
    w->butValid();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(archived.count(), 1);
    const QVariant stored = env->column(id, "dateDeliver");
    if (!archiveWritten) {
        // The order stays where it was: the job that deletes this copy never ran.
        QCOMPARE(closer.last().title, QStringLiteral("Erreur d'archivage"));
        QCOMPARE(env->fx->scalarCloud("SELECT avancement FROM fiche WHERE idFicheCloud = ?", {cloudId}).toInt(), 1);
        QCOMPARE(env->fx->scalarCloud("SELECT etat FROM commandes WHERE idCloudFiche = ?", {cloudId}).toInt(), 1);
        QCOMPARE(env->column(id, "avancement").toInt(), 1);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(closed.count(), 0);
    } else if (cloudRowThere) {
        QCOMPARE(env->fx->scalarCloud("SELECT avancement FROM fiche WHERE idFicheCloud = ?", {cloudId}).toInt(), 2);
        QCOMPARE(env->fx->scalarCloud("SELECT etat FROM commandes WHERE idCloudFiche = ?", {cloudId}).toInt(), 2);
        const QVariant cloudDate =
            env->fx->scalarCloud("SELECT dateDeliver FROM fiche WHERE idFicheCloud = ?", {cloudId});
        // With the tick left on, the date is the calendar's default, today; without it the cloud
        // column is NULL.
        if (withDate)
            QCOMPARE(cloudDate.toDateTime().date(), QDate::currentDate());
        else
            QVERIFY(cloudDate.isNull());
        QVERIFY(!stored.isValid()); // the laboratory's copy is gone
        QCOMPARE(removed.count(), 1);
        QCOMPARE(closed.count(), 1);
    } else {
        // The failure is said and the record kept, listed and open.
        QCOMPARE(closer.last().title, QStringLiteral("Erreur"));
        QVERIFY(env->column(id, "idFiche").isValid());
        // The chosen date is already in the local record although the cloud refused the change, so
        // it is written before the cloud is tried.
        QCOMPARE(env->column(id, "DATE(dateDeliver)").toDate(), QDate::currentDate());
        QCOMPARE(removed.count(), 0);
        QCOMPARE(closed.count(), 0);
    }
}

void TestFicheState::senderCloses_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("archiveWritten");
    QTest::newRow("closed") << true << true;
    QTest::newRow("no internet") << false << true;
    QTest::newRow("archive not written") << true << false;
}

// The sender closes an order the laboratory has shipped. Success removes it from the cloud and the
// local database, so no internet and no archive must each stop it with everything left at
// avancement 2.
void TestFicheState::senderCloses()
{
    QFETCH(bool, online);
    QFETCH(bool, archiveWritten);
    loginAs(false);
    const uint cloudId = cloudOrder({{"avancement", 2}});
    const uint id = localRecord(false, cloudId, 2);
    auto w = env->open(id);
    QVERIFY(w);
    QSignalSpy archived(env->sql.get(), &SQL_tools::archiveFiche);
    QSignalSpy removed(w.get(), &fiche::FicheUIdelete);
    QSignalSpy inactive(w.get(), &fiche::setUiInactive);
    QSignalSpy active(w.get(), &fiche::setUiActive);
    ArchiveWriter archive(env->sql.get(), kPracticeUser, false);
    if (archiveWritten)
        QObject::connect(env->sql.get(), &SQL_tools::archiveFiche, &archive, [&archive](uint i) { archive.write(i); });
    // Changes the address of the internet check to one that fails, while the cloud server itself
    // can still be reached.
    if (!online)
        DbFixture::setSetting("Internet/checkUrl", DbFixture::internetUrl() + "error");
    ModalCloser closer;
    closer.clickNext(QMessageBox::Ok);
    if (!online || !archiveWritten)
        closer.acceptNext();
    w->butValid();
    // Put back before the checks, which may leave the function early.
    DbFixture::setSetting("Internet/checkUrl", DbFixture::internetUrl());
    QCOMPARE(closer.unexpectedCount(), 0);
    // The interface must be made active at least as often as inactive, or an early return would
    // leave the window locked.
    QVERIFY(active.count() >= inactive.count());
    if (!archiveWritten) {
        // Closing deletes the record everywhere: without its archive it is kept.
        QCOMPARE(closer.last().title, QStringLiteral("Erreur d'archivage"));
        QCOMPARE(archived.count(), 1);
        QCOMPARE(env->column(id, "avancement").toInt(), 2);
        QCOMPARE(env->fx->scalarCloud("SELECT avancement FROM fiche WHERE idFicheCloud = ?", {cloudId}).toInt(), 2);
        QCOMPARE(env->fx->scalarCloud("SELECT etat FROM commandes WHERE idCloudFiche = ?", {cloudId}).toInt(), 2);
        QCOMPARE(removed.count(), 0);
        QVERIFY(w->isEnabled());
    } else if (online) {
        QCOMPARE(archived.count(), 1);
        // The cloud record is deleted but its line in commandes stays, with state 3 for a closed
        // order.
        QVERIFY(!env->fx->scalarCloud("SELECT idFiche FROM fiche WHERE idFicheCloud = ?", {cloudId}).isValid());
        QCOMPARE(env->fx->scalarCloud("SELECT etat FROM commandes WHERE idCloudFiche = ?", {cloudId}).toInt(), 3);
        QVERIFY(!env->column(id, "idFiche").isValid());
        QCOMPARE(removed.count(), 1);
    } else {
        QCOMPARE(closer.last().title, QStringLiteral("Erreur de connexion"));
        // The connection is tested before the archive is asked for, so being offline leaves no
        // archive copy behind.
        QCOMPARE(archived.count(), 0);
        QCOMPARE(env->column(id, "avancement").toInt(), 2);
        QCOMPARE(env->fx->scalarCloud("SELECT avancement FROM fiche WHERE idFicheCloud = ?", {cloudId}).toInt(), 2);
        QCOMPARE(removed.count(), 0);
        QVERIFY(w->isEnabled());
    }
}

// Refusing the first question must stop the closing before anything is archived or changed on
// either side.
void TestFicheState::closeRefusedByConfirmation()
{
    loginAs(false);
    const uint cloudId = cloudOrder({{"avancement", 2}});
    const uint id = localRecord(false, cloudId, 2);
    auto w = env->open(id);
    QVERIFY(w);
    QSignalSpy archived(env->sql.get(), &SQL_tools::archiveFiche);
    ModalCloser closer;
    closer.rejectNext();
    w->butValid();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(archived.count(), 0);
    QCOMPARE(env->column(id, "avancement").toInt(), 2);
    QCOMPARE(env->fx->scalarCloud("SELECT avancement FROM fiche WHERE idFicheCloud = ?", {cloudId}).toInt(), 2);
}

// ---- Synchronisation -------------------------------------------------------------------

void TestFicheState::rejectedOrderBecomesDraft_data()
{
    QTest::addColumn<bool>("cloudRowThere");
    QTest::addColumn<QString>("reason");
    // The reason contains tags; it must be shown as written and stored unchanged.
    QTest::newRow("rejected with a reason") << true << QStringLiteral("Teinte <b>impossible</b>");
    QTest::newRow("rejected without reason") << true << QString();
    QTest::newRow("cloud row gone") << false << QString();
}

// A returned order, or one whose cloud row has disappeared, becomes a draft again: the sender sees
// one dialog, and the cloud link and the laboratory are taken off the local record.
void TestFicheState::rejectedOrderBecomesDraft()
{
    QFETCH(bool, cloudRowThere);
    QFETCH(QString, reason);
    loginAs(false);
    // Avancement 0 without a laboratory user is how a rejection looks on the cloud. The reason is
    // given only there and left empty locally, so finding it in the local record proves it was
    // copied.
    const uint cloudId = cloudOrder({{"avancement", 0}, {"idCloudUser2", 0}, {"note_realisation", reason}});
    const uint id = localRecord(false, cloudId, cloudRowThere ? 1 : 2, {{"note_realisation", QString()}});
    if (!cloudRowThere)
        env->fx->execCloud("DELETE FROM fiche WHERE idFicheCloud = ?", {cloudId});
    auto w = env->window();
    QSignalSpy reload(w.get(), &fiche::reloadFiche);
    QSignalSpy closeUpdate(w.get(), &fiche::ficheCloseUpdate);
    QStringList texts;
    QString reasonShown;
    ModalCloser closer;
    // The dialog is recognised by its object name. Its texts are collected before the button is
    // clicked, since it may not exist afterwards.
    closer.handleNext([&](QWidget* box) {
        if (box->objectName() != QLatin1String("RejectionDialog"))
            return false;
        for (QLabel* l : box->findChildren<QLabel*>())
            texts << l->text();
        if (auto* t = box->findChild<QTextEdit*>()) {
            reasonShown = t->toPlainText();
            // Adding a suffix to an editable text makes the later comparison with the reason fail,
            // so one check covers both the text and the read-only state.
            if (!t->isReadOnly())
                reasonShown += "(editable)";
        }
        box->findChild<QPushButton*>("butRejectionOk")->click();
        return true;
    });
    // Returns how many orders are too new for this version, as synchronisationMatrix shows; a
    // rejection does not count.
    QCOMPARE(w->getFicheToUpdate({}), 0u);
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(reload.count(), 1);
    QCOMPARE(reload.first().first().toUInt(), id);
    QCOMPARE(closeUpdate.count(), 1);
    // The number in the text is the local one, not the number of the cloud row.
    QCOMPARE(texts.value(0), QStringLiteral("La commande numéro : %1\nconcernant le patient: Lefèvre Hélène\n"
                                            "a été rejetée par la société :  Laboratoire Étoile")
                                 .arg(id));
    if (reason.isEmpty()) {
        QCOMPARE(texts.value(1), QStringLiteral("Le laboratoire n'a pas indiqué de motif de refus."));
    } else {
        QCOMPARE(texts.value(1), QStringLiteral("Le laboratoire a indiqué le motif de refus suivant :"));
        QCOMPARE(reasonShown, reason);
    }
    // A draft again: no laboratory, no cloud link; the reason kept; the cloud copy gone.
    QCOMPARE(env->column(id, "avancement").toInt(), 0);
    QCOMPARE(env->column(id, "idCloudFiche").toUInt(), 0u);
    QCOMPARE(env->column(id, "idCloudSociete2").toUInt(), 0u);
    QCOMPARE(env->column(id, "nom_societe2").toString(), QString());
    QCOMPARE(env->column(id, "note_realisation").toString(), reason);
    QVERIFY(!env->fx->scalarCloud("SELECT idFiche FROM fiche WHERE idFicheCloud = ?", {cloudId}).isValid());
}

// Both orders were returned, but their numbers are in the list of running transfers, so the pass
// must leave them alone, without any dialog.
void TestFicheState::returnedOrderInTransferWaits()
{
    loginAs(false);
    const uint first = cloudOrder({{"avancement", 0}, {"idCloudUser2", 0}});
    const uint second = cloudOrder({{"avancement", 0}, {"idCloudUser2", 0}});
    const uint a = localRecord(false, first, 1);
    const uint b = localRecord(false, second, 1);
    auto w = env->window();
    ModalCloser closer;
    // Whichever comes first in the pass is in transfer: neither is handled in this run.
    QCOMPARE(w->getFicheToUpdate({a, b}), 0u);
    QCOMPARE(closer.handledCount(), 0);
    QCOMPARE(env->column(a, "avancement").toInt(), 1);
    QCOMPARE(env->column(b, "avancement").toInt(), 1);
    // The cloud row must survive too, as the next refresh needs it to handle the rejection.
    QVERIFY(env->fx->scalarCloud("SELECT idFiche FROM fiche WHERE idFicheCloud = ?", {first}).isValid());
}

void TestFicheState::untakenCopyLeaves_data()
{
    QTest::addColumn<QString>("hold"); // "", "window", "transfer" or "no archive"
    QTest::newRow("archived, then removed") << QString();
    QTest::newRow("its window open: kept") << QStringLiteral("window");
    QTest::newRow("a transfer runs on it: kept") << QStringLiteral("transfer");
    QTest::newRow("no archive copy: kept") << QStringLiteral("no archive");
}

// The laboratory's untaken copy of an order another user of the laboratory took: the refresh
// archives it and removes it, once; never while something holds it or without its archive.
void TestFicheState::untakenCopyLeaves()
{
    QFETCH(QString, hold);
    loginAs(true);
    // Taken by a colleague, while the local copy below still has no user: this is what makes the
    // copy untaken.
    const uint cloudId = cloudOrder({{"idCloudUser2", kLabUser + 1}});
    const uint copy = localRecord(true, cloudId, 1, {{"idCloudUser2", 0}});
    // For "no archive" the writer still answers, but with an empty PDF, which must not pass as a
    // copy.
    ArchiveWriter archive(env->sql.get(), kLabUser, hold == QLatin1String("no archive"));
    QObject::connect(env->sql.get(), &SQL_tools::archiveFiche, &archive, [&archive](uint i) { archive.write(i); });

    const bool noArchive = hold == QLatin1String("no archive");
    // Tells whether the copy was still there before the current refresh, so that the removal
    // signal is expected once and not again in the second round.
    bool present = true;
    // A window or a transfer holds the copy only in the first refresh. The second finds it free
    // and must remove it, which shows that being held only delays the removal.
    for (int refresh = 1; refresh <= 2; ++refresh) {
        const bool window = hold == QLatin1String("window") && refresh == 1;
        const bool transfer = hold == QLatin1String("transfer") && refresh == 1;
        auto w = env->window();
        QList<uint> asked;
        // The main window's answer for the record.
        QObject::connect(w.get(), &fiche::recordHeld, w.get(), [&asked, window](uint id, bool* held) {
            asked << id;
            *held = window;
        });
        QSignalSpy removed(w.get(), &fiche::FicheUIdelete);
        ModalCloser closer;
        QCOMPARE(w->getFicheToUpdate(transfer ? QList<uint>{copy} : QList<uint>{}), 0u);
        QCOMPARE(closer.handledCount(), 0);
        QCOMPARE(closer.unexpectedCount(), 0);
        // A running transfer already decides the case, so the main window is not even asked.
        if (transfer)
            QVERIFY(asked.isEmpty());
        // The lack of an archive holds in both rounds, unlike the other two reasons.
        const bool stays = noArchive || window || transfer;
        QCOMPARE(env->fx->scalarLocal("SELECT COUNT(*) FROM fiche WHERE idFiche = ?", {copy}).toInt(), stays ? 1 : 0);
        QCOMPARE(removed.count(), present && !stays ? 1 : 0);
        present = stays;
    }
    // Its archive written once, and only when it could leave; without one, asked again.
    QCOMPARE(archive.archived, noArchive ? (QList<uint>{copy, copy}) : QList<uint>{copy});
    // The cloud row is the other user's order: untouched.
    QCOMPARE(env->fx->scalarCloud("SELECT idCloudUser2 FROM fiche WHERE idFicheCloud = ?", {cloudId}).toUInt(),
             kLabUser + 1);
}

void TestFicheState::takenCopyLeavesWithItsArchive_data()
{
    QTest::addColumn<bool>("archiveWritten");
    QTest::newRow("archived, then removed") << true;
    QTest::newRow("no archive copy: kept") << false;
}

// The laboratory's own copy of an order whose cloud row is gone leaves the local database
// only once its archive copy exists; otherwise it waits, untouched, for the next refresh.
void TestFicheState::takenCopyLeavesWithItsArchive()
{
    QFETCH(bool, archiveWritten);
    loginAs(true);
    const uint cloudId = cloudOrder();
    const uint copy = localRecord(true, cloudId, 1);
    // Removing the cloud row after the local copy was made leaves a copy whose order no longer
    // exists.
    env->fx->execCloud("DELETE FROM fiche WHERE idFicheCloud = ?", {cloudId});
    ArchiveWriter archive(env->sql.get(), kLabUser, !archiveWritten);
    QObject::connect(env->sql.get(), &SQL_tools::archiveFiche, &archive, [&archive](uint i) { archive.write(i); });

    for (int refresh = 1; refresh <= 2; ++refresh) {
        auto w = env->window();
        ModalCloser closer;
        // The answer is armed in each round, but the dialog may open only when the copy really
        // leaves; the count below checks that it stayed closed otherwise.
        closer.handleNext([](QWidget* box) {
            if (box->objectName() != QLatin1String("RejectionDialog"))
                return false;
            box->findChild<QPushButton*>("butRejectionOk")->click();
            return true;
        });
        QCOMPARE(w->getFicheToUpdate({}), 0u);
        QCOMPARE(closer.unexpectedCount(), 0);
        QCOMPARE(env->fx->scalarLocal("SELECT COUNT(*) FROM fiche WHERE idFiche = ?", {copy}).toInt(),
                 archiveWritten ? 0 : 1);
        if (!archiveWritten) {
            QCOMPARE(closer.handledCount(), 0);
            // The copy keeps its cloud number and its user, so the next refresh still recognises
            // it and can try again.
            QCOMPARE(env->column(copy, "idCloudFiche").toUInt(), cloudId);
            QCOMPARE(env->column(copy, "idCloudUser2").toUInt(), kLabUser);
        }
    }
    // Asked once when it could leave; without a copy, asked again at the next refresh.
    QCOMPARE(archive.archived, archiveWritten ? QList<uint>{copy} : (QList<uint>{copy, copy}));
}

// Sets up all the orders first and runs a single refresh for each side, so the cases also have to
// get along with each other in one pass.
void TestFicheState::synchronisationMatrix()
{
    // Each pair of cloud and local states reaches its row of the transition table in one
    // refresh: first the sender's, then the laboratory's.
    loginAs(false);
    // Shipped on the cloud, still at 1 locally: the local record must take over the state, the
    // laboratory's user and the delivery date.
    const uint shippedCloud =
        cloudOrder({{"avancement", 2}, {"dateDeliver", QDateTime(QDate(2030, 5, 6), QTime(0, 0), Qt::UTC)}});
    const uint shippedLocal = localRecord(false, shippedCloud, 1, {{"idCloudUser2", 0}});
    // The cloud is behind the local record. The user gets a notice and the local state stays at 2.
    const uint behindCloud = cloudOrder({{"avancement", 1}});
    const uint behindLocal = localRecord(false, behindCloud, 2);
    // No local copy exists, so the order is downloaded again, pictures included.
    const uint recoveredCloud = cloudOrder({{"avancement", 1}, {"nom", "Retrouvé"}});
    putObjects(recoveredCloud);
    // Version 9.0 is above the 1.201 of the session: the order is not downloaded, only counted in
    // the return value.
    const uint tooNewCloud = cloudOrder({{"avancement", 1}, {"version", 9.0}, {"nom", "Futur"}});
    putObjects(tooNewCloud);
    // An order at 4 is outside the cloud's care and is not brought back, even though no local copy
    // exists.
    const uint outsideCloud = cloudOrder({{"avancement", 4}, {"nom", "Parti"}});
    // The user's order rejected while its local copy was lost: back as a draft, off the cloud.
    const uint draftCloud = cloudOrder({{"avancement", 0}, {"idCloudUser2", 0}, {"nom", "Brouillon"}});
    putObjects(draftCloud);
    // An old order of the company with no target laboratory leaves the cloud while planning.
    const uint untargetedCloud = cloudOrder({{"idCloudSociete2", 0},
                                             {"idCloudUser2", 0},
                                             {"nom", "Sans labo"},
                                             {"date_modif", QDateTime::currentDateTimeUtc().addDays(-30)}});

    auto w = env->window();
    QSignalSpy texts(w.get(), &fiche::loadingTextPrincipal);
    QSignalSpy closed(w.get(), &fiche::ficheClose);
    ModalCloser closer;
    closer.acceptNext(); // the notice for the order back at 1 on the cloud
    QCOMPARE(w->getFicheToUpdate({}), 1u);
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(closer.last().title, QStringLiteral("Rejet de la Prothèse :"));
    QCOMPARE(closed.count(), 1);

    QCOMPARE(env->column(shippedLocal, "avancement").toInt(), 2);
    QCOMPARE(env->column(shippedLocal, "idCloudUser2").toUInt(), kLabUser);
    QCOMPARE(env->column(shippedLocal, "DATE(dateDeliver)").toDate(), QDate(2030, 5, 6));
    QCOMPARE(env->column(behindLocal, "avancement").toInt(), 2);
    QCOMPARE(env->fx->scalarLocal("SELECT avancement FROM fiche WHERE idCloudFiche = ?", {recoveredCloud}).toInt(), 1);
    QVERIFY(!env->fx->scalarLocal("SELECT idFiche FROM fiche WHERE idCloudFiche = ?", {tooNewCloud}).isValid());
    QVERIFY(!env->fx->scalarLocal("SELECT idFiche FROM fiche WHERE idCloudFiche = ?", {outsideCloud}).isValid());
    // Looked up by name, since the draft has lost the cloud number by which the others are found.
    const uint draft = env->fx->scalarLocal("SELECT idFiche FROM fiche WHERE nom = 'Brouillon'").toUInt();
    QVERIFY(draft);
    QCOMPARE(env->column(draft, "avancement").toInt(), 0);
    QCOMPARE(env->column(draft, "idCloudFiche").toUInt(), 0u);
    QCOMPARE(env->column(draft, "send").toInt(), 0);
    QVERIFY(!env->fx->scalarCloud("SELECT idFicheCloud FROM fiche WHERE idFicheCloud = ?", {draftCloud}).isValid());
    QVERIFY(
        !env->fx->scalarCloud("SELECT idFicheCloud FROM fiche WHERE idFicheCloud = ?", {untargetedCloud}).isValid());
    QVERIFY(!env->fx->scalarLocal("SELECT idFiche FROM fiche WHERE nom = 'Sans labo'").isValid());
    QStringList shown;
    for (const QList<QVariant>& t : texts)
        shown << t.first().toString();
    // The list is compared whole, so the order counts: the one download first, then the two
    // updates, each with its own total.
    QCOMPARE(shown,
             QStringList({QStringLiteral("Téléchargement fiche 1 / 1"), QStringLiteral("Mise à jour fiche Cloud 1 / 2"),
                          QStringLiteral("Mise à jour fiche Cloud 2 / 2")}));

    // The laboratory: a new order downloaded, one too new counted, a closed order taken over.
    env->fx->clearCloud({"fiche", "commandes"});
    loginAs(true);
    // A new order has send 0. After the download both sides must read 1, so that it is not taken
    // as new again.
    const uint newCloud = cloudOrder({{"send", 0}, {"idCloudUser2", 0}, {"nom", "Nouveau"}});
    putObjects(newCloud);
    const uint newerCloud = cloudOrder({{"send", 0}, {"idCloudUser2", 0}, {"version", 9.0}});
    // Closed on the cloud with the local copy at 2: the copy moves to 3, the cloud row goes and
    // the line in commandes is set to 0.
    const uint closedCloud = cloudOrder({{"avancement", 3}});
    const uint closedLocal = localRecord(true, closedCloud, 2);
    auto l = env->window();
    QSignalSpy labTexts(l.get(), &fiche::loadingTextPrincipal);
    ModalCloser labCloser;
    QCOMPARE(l->getFicheToUpdate({}), 1u);
    QCOMPARE(labCloser.handledCount(), 0);
    QCOMPARE(env->fx->scalarLocal("SELECT send FROM fiche WHERE idCloudFiche = ?", {newCloud}).toInt(), 1);
    QCOMPARE(env->fx->scalarCloud("SELECT send FROM fiche WHERE idFicheCloud = ?", {newCloud}).toInt(), 1);
    QVERIFY(!env->fx->scalarLocal("SELECT idFiche FROM fiche WHERE idCloudFiche = ?", {newerCloud}).isValid());
    QCOMPARE(env->column(closedLocal, "avancement").toInt(), 3);
    QVERIFY(!env->fx->scalarCloud("SELECT idFicheCloud FROM fiche WHERE idFicheCloud = ?", {closedCloud}).isValid());
    QCOMPARE(env->fx->scalarCloud("SELECT etat FROM commandes WHERE idCloudFiche = ?", {closedCloud}).toInt(), 0);
    // Two downloads are announced although only one order arrives, so the one that is too new is
    // part of the total.
    QCOMPARE(labTexts.count(), 2);
    QCOMPARE(labTexts.last().first().toString(), QStringLiteral("Téléchargement fiche 2 / 2"));
}

// ---- Shade guides ------------------------------------------------------------------------

void TestFicheState::shadeGuides_data()
{
    QTest::addColumn<QString>("localName");
    QTest::addColumn<QDate>("localDate");
    QTest::addColumn<QString>("cloudName");
    QTest::addColumn<QString>("cloudDate");
    // Two counters in one number: new guides in the upper 32 bits, rewritten ones in the lower.
    // One new guide gives 1 << 32, one rewritten guide gives 1.
    QTest::addColumn<quint64>("result");
    QTest::addColumn<QString>("newFile"); // expected new file, empty for none
    QTest::addColumn<bool>("localRewritten");
    const QDate d(2021, 3, 4);
    // An unknown name is added as a file of its own, named from the guide's name and date,
    // whatever the dates of the other guides are.
    QTest::newRow("new guide") << "Alpha" << d << "Classic"
                               << "2019-03-04" << (quint64(1) << 32) << "Classic_2019-03-04.shade_TOVIK" << false;
    QTest::newRow("newer by a day") << "Alpha" << d << "Alpha"
                                    << "2021-03-05" << quint64(1) << QString() << true;
    QTest::newRow("same date") << "Alpha" << d << "Alpha"
                               << "2021-03-04" << quint64(0) << QString() << false;
    QTest::newRow("local newer") << "Alpha" << d << "Alpha"
                                 << "2020-01-01" << quint64(0) << QString() << false;
    // A carriage return at the end of the local name is ignored in the comparison, so the guide is
    // updated and not added a second time.
    QTest::newRow("carriage return") << "Alpha\r" << d << "Alpha"
                                     << "2021-03-05" << quint64(1) << QString() << true;
    // Names are compared with their case, so this counts as a new guide and the local file stays.
    QTest::newRow("case differs") << "Alpha" << d << "ALPHA"
                                  << "2021-03-05" << (quint64(1) << 32) << "ALPHA_2021-03-05.shade_TOVIK" << false;
    // Only dates written as year-month-day are understood; with any other form the guide is
    // skipped.
    QTest::newRow("unreadable date") << "Alpha" << d << "Alpha"
                                     << "05/03/2021" << quint64(0) << QString() << false;
    // The name would lead out of the shade folder once it became a file name, so nothing may be
    // written.
    QTest::newRow("name leaving the folder") << "Alpha" << d << "../x"
                                             << "2021-03-05" << quint64(0) << QString() << false;
}

// Gives the window one local guide and the cloud list one entry, then checks the returned
// counters, the content of the local file and the exact list of files.
void TestFicheState::shadeGuides()
{
    QFETCH(QString, localName);
    QFETCH(QDate, localDate);
    QFETCH(QString, cloudName);
    QFETCH(QString, cloudDate);
    QFETCH(quint64, result);
    QFETCH(QString, newFile);
    QFETCH(bool, localRewritten);
    loginAs(false);
    // The shade folder lies one level below the temporary root, so a file written beside it would
    // be noticed by the last check.
    QTemporaryDir root;
    const QString folder = root.path() + "/shade_data";
    QVERIFY(QDir().mkpath(folder));
    const QString localPath = folder + "/0.shade_TOVIK";
    {
        // The block closes the file before the update runs, so its 4096 bytes are on the disk by
        // then.
        QFile f(localPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'o'));
    }
    const QByteArray blob("new guide bytes");
    // The row's own date is always 2021-01-01. What decides is the date in the list passed to
    // updateShadeGuides, as the expected results show.
    const uint idGuide = env->fx->insertCloud(
        "shadeGuides", {{"version", 1}, {"nom", cloudName}, {"date", QDate(2021, 1, 1)}, {"data", blob}});
    auto w = env->window();
    w->analyse->dossierTeintes = folder;
    // The list is emptied first, so the single guide added below is the only one the cloud entry
    // can match.
    w->analyse->teintiers.clear();
    shade_guide local;
    local.name = localName;
    local.date = localDate;
    local.filePath = localPath;
    w->analyse->teintiers << local;

    // One entry of the list holds the cloud number, the version, the name and the date, all as
    // text.
    const quint64 got = w->updateShadeGuides({{QString::number(idGuide), "1", cloudName, cloudDate}});
    QCOMPARE(got, result);
    QFile f(localPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), localRewritten ? blob : QByteArray(4096, 'o'));
    QStringList expected{"0.shade_TOVIK"};
    if (!newFile.isEmpty())
        expected << newFile;
    // Sorted, because the directory listing it is compared with is sorted by name.
    expected.sort();
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
    if (!newFile.isEmpty()) {
        QFile n(folder + "/" + newFile);
        QVERIFY(n.open(QIODevice::ReadOnly));
        QCOMPARE(n.readAll(), blob);
    }
    // Nothing is ever written beside the shade folder.
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"shade_data"});
}

// Without a shade folder nothing may be downloaded, and the result is 0 for both counters.
void TestFicheState::shadeGuidesWithoutFolder()
{
    loginAs(false);
    const uint a =
        env->fx->insertCloud("shadeGuides", {{"nom", "One"}, {"date", QDate(2021, 1, 1)}, {"data", QByteArray("a")}});
    const uint b =
        env->fx->insertCloud("shadeGuides", {{"nom", "Two"}, {"date", QDate(2021, 1, 1)}, {"data", QByteArray("b")}});
    // As the start-up runs it: a fresh window, no guides loaded into it.
    auto w = env->window();
    w->analyse->dossierTeintes.clear();
    w->analyse->teintiers.clear();
    // Qt takes an empty directory path as the current directory, so stray guides could land there.
    // Its files are listed before the call and compared afterwards.
    const QString cwdBefore = QDir::currentPath();
    const QStringList before = QDir(cwdBefore).entryList(QDir::Files);
    QCOMPARE(w->updateShadeGuides(
                 {{QString::number(a), "0", "One", "2021-01-01"}, {QString::number(b), "0", "Two", "2021-01-01"}}),
             quint64(0));
    QCOMPARE(QDir(cwdBefore).entryList(QDir::Files), before);
}

QTEST_MAIN(TestFicheState)
#include "tst_fiche_state.moc"
