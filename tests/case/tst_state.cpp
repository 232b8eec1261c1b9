// The progress-state procedures of the action button: archiving a record sent by print or mail
// (the record leaves only once its archive copy exists), closing and shipping refused without
// the internet, and the confirmations.

#include "casefixture.h"
#include "modalcloser.h"
#include "printer.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

using CaseFixture::Env;

// Each test opens a seeded record with openState(), queues the answers to the coming dialogs in a
// ModalCloser and then calls butValid(). The result is read from the dialogs met, the signals, the
// archive path and the database row.
class TestState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void archiveOfAPrintedRecord();
    void archiveCancelled();
    void archiveFailureKeepsTheRecord();
    void closingAndShippingNeedTheInternet_data();
    void closingAndShippingNeedTheInternet();

private:
    std::unique_ptr<fiche> openState(uint avancement, uint idCloudFiche = 0);
    std::unique_ptr<Env> env;
    std::unique_ptr<printer> service;
    // Archive root shared by the tests, so a subfolder made by one of them is still there for the
    // next.
    QTemporaryDir dir;
};

void TestState::initTestCase()
{
    env = std::make_unique<Env>();
    QVERIFY2(env->ok(), qPrintable(env->error()));
    QVERIFY(dir.isValid());
}

void TestState::init()
{
    env->reset();
    // Stored before the service is created; the comparison below stops the test if the service
    // reports another folder.
    QSettings().setValue(QStringLiteral("archivePath"), dir.path());
    // A new service for each test, because an empty lastArchiveFile() is later taken as proof that
    // this test archived nothing.
    service = std::make_unique<printer>();
    QCOMPARE(service->archivePath(), dir.path());
}

void TestState::cleanupTestCase()
{
    QSettings().remove(QStringLiteral("archivePath"));
    service.reset();
    env.reset();
}

std::unique_ptr<fiche> TestState::openState(uint avancement, uint idCloudFiche)
{
    FicheSeed seed;
    seed.idUser = uint(env->user->idUtilisateur);
    seed.avancement = avancement;
    seed.idCloudFiche = idCloudFiche;
    const uint id = env->insert(CaseFixture::record(seed));
    // The window gets plain pointers; env and service keep ownership, so the window has to go
    // before they are replaced.
    auto w = std::make_unique<fiche>(env->sql.get(), env->user.get(), env->company.get(), nullptr, service.get());
    // The record must load before the window's data and widgets are built. A null result is caught
    // by the caller's QVERIFY(w).
    if (!w->connect(id))
        return nullptr;
    w->constructData();
    w->buildFiche();
    return w;
}

void TestState::archiveOfAPrintedRecord()
{
    auto w = openState(4);
    QVERIFY(w);
    const uint id = w->idFiche;
    QSignalSpy deleted(w.get(), &fiche::FicheUIdelete);
    QSignalSpy closing(w.get(), &fiche::ficheClose);
    ModalCloser closer;
    closer.clickNext(QMessageBox::Ok);
    w->butValid();
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.last().title, QStringLiteral("Validation"));
    QCOMPARE(
        closer.last().text,
        QStringLiteral("Vous êtes sur le point de finaliser la fiche, elle sera archivée.\n\nVoulez-vous continuer?"));
    // QFileInfo gives size 0 for a missing file, so this checks both that the archive exists and
    // that it has content.
    QVERIFY(QFileInfo(service->lastArchiveFile()).size() > 0);
    QVERIFY(service->lastArchiveFile().startsWith(dir.path() + QStringLiteral("/57/")));
    QCOMPARE(env->fx->scalarLocal(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFiche = ?"), {id}).toInt(), 0);
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(closing.count(), 1);
}

void TestState::archiveCancelled()
{
    auto w = openState(4);
    QVERIFY(w);
    QSignalSpy deleted(w.get(), &fiche::FicheUIdelete);
    ModalCloser closer;
    closer.clickNext(QStringLiteral("Annuler"));
    w->butValid();
    QCOMPARE(closer.unexpectedCount(), 0);
    QVERIFY(service->lastArchiveFile().isEmpty());
    QCOMPARE(env->column(w->idFiche, QStringLiteral("avancement")).toInt(), 4);
    QCOMPARE(deleted.count(), 0);
}

void TestState::archiveFailureKeepsTheRecord()
{
    // The user's archive folder cannot be made: a file holds its name.
    QVERIFY(QDir(dir.filePath(QStringLiteral("57"))).removeRecursively());
    // An ordinary file named 57 blocks the creation of a folder of that name. The folder left by
    // an earlier test had to go first, or this file could not be opened.
    QFile blocker(dir.filePath(QStringLiteral("57")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto w = openState(4);
    QVERIFY(w);
    QSignalSpy deleted(w.get(), &fiche::FicheUIdelete);
    QSignalSpy closing(w.get(), &fiche::ficheClose);
    ModalCloser closer;
    closer.clickNext(QMessageBox::Ok);
    // Answers the error box that follows the confirmation, hence the two handled dialogs expected
    // below.
    closer.acceptNext();
    w->butValid();
    // Removed before the checks, since a failed QCOMPARE returns at once and would leave the
    // blocker to later tests.
    QFile::remove(blocker.fileName());
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.handledCount(), 2);
    QCOMPARE(closer.last().title, QStringLiteral("Erreur"));
    QCOMPARE(env->column(w->idFiche, QStringLiteral("avancement")).toInt(), 4);
    QCOMPARE(deleted.count(), 0);
    QCOMPARE(closing.count(), 0);
}

void TestState::closingAndShippingNeedTheInternet_data()
{
    QTest::addColumn<uint>("avancement");
    QTest::newRow("close") << 2u;
    QTest::newRow("ship") << 1u;
}

void TestState::closingAndShippingNeedTheInternet()
{
    QFETCH(uint, avancement);
    const QString internet = DbFixture::internetUrl();
    if (internet.isEmpty())
        QSKIP("the internet-check stub is not running");
    // Points the check at the stub's error address before the action runs, so that the connection
    // test fails.
    DbFixture::setSetting(QStringLiteral("Internet/checkUrl"), internet + QStringLiteral("error"));
    auto w = openState(avancement, 9001);
    QVERIFY(w);
    QSignalSpy deleted(w.get(), &fiche::FicheUIdelete);
    ModalCloser closer;
    if (avancement == 2)
        closer.clickNext(QMessageBox::Ok);
    else
        closer.handleNext([](QWidget* box) {
            // Shipping opens its own dialog instead of a message box; the handler accepts it by
            // object name and returns false for anything else.
            auto* dialog = qobject_cast<QDialog*>(box);
            if (!dialog || box->objectName() != QLatin1String("shipDialog"))
                return false;
            dialog->accept();
            return true;
        });
    closer.acceptNext();
    w->butValid();
    // Put back before the checks, because a failing one leaves the function immediately.
    DbFixture::setSetting(QStringLiteral("Internet/checkUrl"), internet);
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.last().title, QStringLiteral("Erreur de connexion"));
    QVERIFY(w->isEnabled());
    QVERIFY(service->lastArchiveFile().isEmpty());
    QCOMPARE(env->column(w->idFiche, QStringLiteral("avancement")).toInt(), int(avancement));
    QCOMPARE(deleted.count(), 0);
}

QTEST_MAIN(TestState)
#include "tst_state.moc"
