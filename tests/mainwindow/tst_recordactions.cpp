// Record files (import, drop, bulk export), the case list's context menu, the comparison
// selection and the archive tab, against the program's database server and the cloud test
// server, offscreen.

#include "caseworld.h"
#include "storetestenv.h"

#include <comparatordialog.h>
#include <fiche.h>
#include <messenger.h>
#include <modalcloser.h>
#include <ownermodes.h>
#include <printer.h>
#include <privatefiles.h>
#include <scrolltext.h>

#include <QColumnView>
#include <QCommandLinkButton>
#include <QDesktopServices>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QThreadPool>
#include <QtTest>

namespace {

// Cloud id of the second user that switchUser() inserts. init() deletes the local users bearing it
// before each test, so it has to stay different from CaseWorld::USER_CLOUD_ID for the two to be
// told apart.
constexpr uint kOtherUserCloud = 58;
// Suffix by which recordFiles() finds exported files, also put on the names the tests make up
// themselves.
const QString kExt = QStringLiteral(".file-user-TOVIK");

// Records the addresses handed to the desktop services.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Found by name at run time: archiveClickOpensFile() passes "open" to setUrlHandler() as a
    // string, so a renamed slot would still compile but no longer be called.
    void open(const QUrl& url) { urls << url; }
};

// The texts the overlay carries each time its value is set, then the last one.
class OverlayTexts : public QObject
{
public:
    // The bar has to outlive this object, since all() reads it again. The connection has this
    // object as its context and ends with it.
    explicit OverlayTexts(QProgressBar* bar) : m_bar(bar)
    {
        // QProgressBar emits valueChanged only when the value really changes, so a text set after
        // the last change is not seen here; all() fetches that one from the bar.
        connect(bar, &QProgressBar::valueChanged, this, [this] {
            if (texts.isEmpty() || texts.last() != m_bar->format())
                texts << m_bar->format();
        });
    }
    QStringList all() const
    {
        // Works on a copy, so asking twice gives the same answer and recording can go on.
        QStringList out = texts;
        if (out.isEmpty() || out.last() != m_bar->format())
            out << m_bar->format();
        // An empty format is no message: a test may clear the bar beforehand, and that blank must
        // not count as a step.
        out.removeAll(QString());
        return out;
    }
    QStringList texts;

private:
    QProgressBar* m_bar;
};

// Full paths of the record files lying directly in the folder, without its subfolders. They are
// sorted because QDirIterator promises no order and the tests pick files by index.
QStringList recordFiles(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, {QStringLiteral("*") + kExt}, QDir::Files);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

// Creates the missing parent folders, then the file, which QFile closes on leaving. The default
// content is only a PDF header line, enough for tests that look at names and paths. A failed
// QVERIFY leaves this helper alone: the test is marked failed, but its caller runs on.
void writeFile(const QString& path, const QByteArray& bytes = QByteArray("%PDF-1.4\n"))
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Texts of the message panel, nested children included; callers join them and search for a part,
// so their order does not matter.
QStringList panelTexts(messenger* panel)
{
    QStringList out;
    for (ScrollText* t : panel->findChildren<ScrollText*>())
        out << t->text();
    return out;
}

} // namespace

// QtTest runs initTestCase() once, init() before each test and each data row, and
// cleanupTestCase() at the end. One world with one main window serves all the tests, so whatever a
// test changes in the window must be undone by itself or by init(). The scratch folder is not
// emptied in between, hence a subfolder of its own for each test that writes there.
class TestRecordActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void exportTwoOfFiveThenImportElsewhere();
    void damagedFileAmongThree();
    void sameMinuteReexportFails();
    void quotedAccentedFileName();
    void dropWithoutRecordFileDoesNothing();
    void exportNeedsCloudIds_data();
    void exportNeedsCloudIds();

    void menuEnabling_data();
    void menuEnabling();
    void deleteKeepsCloud();
    void archiveRemovesEverywhere_data();
    void archiveRemovesEverywhere();
    void archiveAskedBeforeDeletion_data();
    void archiveAskedBeforeDeletion();
    void refusedWhileTransferring();

    void compareThirdOpensComparator();
    void compareButtonTakesSelection();
    void deletedTileLeavesSelection();

    void archiveTree();
    void archiveFilter_data();
    void archiveFilter();
    void archiveClickOpensFile();

private:
    uint insert(FicheSeed seed)
    {
        // A company id of 0 means "not given" and becomes the world's cloud company. The seed is
        // taken by value, so the caller's copy keeps its 0.
        seed.idCloudSociete = seed.idCloudSociete ? seed.idCloudSociete : world->cloudCompanyId;
        return world->insert(seed);
    }
    // Runs the bulk export, checking the buttons of the given records, into `folder`.
    void runExport(const QList<uint>& ids, const QString& folder, int boxesAfter = 0)
    {
        // The answers are queued before the export is called, because the call only returns once
        // its windows are closed. They are queued in the order the windows are expected: choice of
        // records, folder, then the message boxes.
        closer->handleNext([ids](QWidget* w) {
            auto* d = qobject_cast<QDialog*>(w);
            // Another window than the expected one is left untouched and reported with false.
            if (!d || d->windowTitle() != QStringLiteral("Veuillez sélectionner les fiches à exporter"))
                return false;
            // Each record's button bears the local record id as its object name. Buttons not asked
            // for are unchecked too, so the result does not depend on what the dialog checks at
            // first.
            for (auto* b : d->findChildren<QCommandLinkButton*>())
                b->setChecked(ids.contains(b->objectName().toUInt()));
            for (auto* p : d->findChildren<QPushButton*>())
                if (p->text() == QStringLiteral("Exporter"))
                    p->click();
            return true;
        });
        closer->selectFileNext(folder);
        // One accepted message box for each one expected after the folder choice: none for an
        // export that succeeds, one in sameMinuteReexportFails().
        for (int i = 0; i < boxesAfter; ++i)
            closer->acceptNext();
        world->window->offshore_export();
    }
    // Makes a new local user the window's current one by changing the window's user object in
    // place. The company stays the same. Every call inserts another row, which init() removes
    // before the next test.
    void switchUser(uint cloudId)
    {
        Hueward* w = world->window;
        const uint id = world->fx->insertLocal(
            "utilisateur",
            {{"nom", "Durand"}, {"prenom", "Luc"}, {"idSociete", w->company->idSociete}, {"idCloud", cloudId}});
        // Without a row the function returns here and the window keeps its former user.
        QVERIFY(id);
        // Both ids have to change together: the local one owns the imported records, as
        // recordsOf() counts them, and the cloud one stands for the same person on the cloud.
        w->user->idUtilisateur = qint32(id);
        w->user->idCloud = cloudId;
    }
    // Puts back only the window's user object; the second user's row is deleted separately in
    // init().
    void restoreUser()
    {
        world->window->user->idUtilisateur = qint32(world->userId);
        world->window->user->idCloud = CaseWorld::USER_CLOUD_ID;
    }
    // Counts in the database by local user id, so the result does not depend on the tiles on show.
    int recordsOf(uint idUser) const
    {
        return world->fx->scalarLocal(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idUser = ?"), {idUser}).toInt();
    }
    // Looks the dialogs up anew among the application's top-level widgets at each call. Their
    // order is not defined, so tests take the first only after checking that there is just one.
    QList<ComparatorDialog*> comparators() const
    {
        QList<ComparatorDialog*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<ComparatorDialog*>(w))
                out << c;
        return out;
    }
    // Local record ids in the comparator's own order, which compareThirdOpensComparator() checks
    // against the order of ticking.
    static QList<uint> comparedIds(ComparatorDialog* c)
    {
        QList<uint> out;
        for (const FileInfoStruct& f : c->compareFiles())
            out << f.data.idFiche;
        return out;
    }
    // comparators() has already built its own list, so deleting while going through it is
    // harmless. The deletion is immediate, so the next count no longer finds the dialogs.
    void closeComparators()
    {
        for (ComparatorDialog* c : comparators())
            delete c;
    }
    QString archiveRoot() const { return world->window->archiveRoot(); }

    std::unique_ptr<CaseWorld> world;
    // Child of the test object, but replaced in init(), so no pointer to it may be kept from one
    // test to the next.
    ModalCloser* closer = nullptr;
    // Deleted from disk with its content when the test object goes.
    QTemporaryDir scratch;
};

void TestRecordActions::initTestCase()
{
    // An empty answer means the test store can be used; otherwise the text says why not and
    // becomes the failure message. A failure in initTestCase() makes QtTest skip all the tests.
    const QString store = StoreTestEnv::missing();
    if (!store.isEmpty())
        QFAIL(qPrintable(store));
    // As the program's start: what it writes is its user's alone.
    PrivateFiles::restrictNewFiles();
    world = std::make_unique<CaseWorld>();
    // The hook has to be in place before start().
    world->beforeWindow = [] { StoreTestEnv::pointAtTestStore(); };
    QVERIFY2(world->start(), qPrintable(world->why));
    closer = new ModalCloser(this);
    QVERIFY(scratch.isValid());
}

void TestRecordActions::cleanupTestCase()
{
    // The dialogs go first, while the window and the world they came from still exist.
    closeComparators();
    world.reset();
}

void TestRecordActions::init()
{
    // Tests leave the second user in place when they end. Restoring at the start of the next one
    // also covers a test that stopped at a failed check.
    restoreUser();
    world->reset();
    world->fx->local().exec(QStringLiteral("DELETE FROM utilisateur WHERE idCloud = %1").arg(kOtherUserCloud));
    // A closer of its own per test: answers left over by a failed test stay with it.
    delete closer;
    closer = new ModalCloser(this);
}

// ---- Record files --------------------------------------------------------------------------

void TestRecordActions::exportTwoOfFiveThenImportElsewhere()
{
    QList<uint> ids;
    for (int i = 0; i < 5; ++i) {
        FicheSeed s;
        s.nom = QStringLiteral("Patient%1").arg(i);
        // Seeds run from 1 to 5, names from Patient0 to Patient4.
        s.seed = uint(i + 1);
        ids << insert(s);
    }
    Hueward* w = world->window;
    const QString out = scratch.filePath(QStringLiteral("export"));
    QDir().mkpath(out);
    // Set up before the export starts, so that its first text is caught too.
    OverlayTexts texts(w->loadingBar);
    // Patient1 and Patient3, neither first nor last of the two ends together, so a mix-up of index
    // and record would show in the names checked at the end.
    runExport({ids[1], ids[3]}, out);
    QCOMPARE(closer->unexpectedCount(), 0);
    // The total is the number of checked records, 2, and not the 5 on offer.
    QCOMPARE(texts.all(), QStringList({"Export en cours: 1 / 2", "Export en cours: 2 / 2"}));
    const QStringList files = recordFiles(out);
    QCOMPARE(files.size(), 2);
    QVERIFY(!w->isLoading);
    // The database server writes them open to all in its exchange folder: copied out, they are
    // the user's alone, as everything the program keeps.
    VERIFY_OWNER_ONLY(out);
    VERIFY_OWNER_ONLY(world->fx->home().chromalyneDocuments());

    // Another user takes them: one through the dialog, then both by a dropped folder.
    switchUser(kOtherUserCloud);
    const uint other = uint(w->user->idUtilisateur);
    closer->selectFileNext(files.first());
    w->offshore_import();
    QCOMPARE(recordsOf(other), 1);

    const QString dropped = scratch.filePath(QStringLiteral("dropped"));
    QDir().mkpath(dropped + QStringLiteral("/sub"));
    writeFile(dropped + QStringLiteral("/photo.png"), "png");
    // What is dropped: an empty folder, a picture and the two record files. The total of 2 in the
    // texts below shows that the first two are not counted.
    QList<QUrl> urls{QUrl::fromLocalFile(dropped + QStringLiteral("/sub")),
                     QUrl::fromLocalFile(dropped + QStringLiteral("/photo.png"))};
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    // Clears the text left by the import through the dialog, which the recorder could otherwise
    // take for the first step of the drop.
    w->loadingBar->setFormat(QString());
    OverlayTexts importTexts(w->loadingBar);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    // QWidget::event() is protected, while QObject::event() is public and virtual: the cast
    // reaches the window's own handler without a real drag.
    static_cast<QObject*>(w)->event(&drop);
    // A drop event does not own its data, so the test frees it once the event has been handled.
    delete mime;
    QCOMPARE(importTexts.all(), QStringList({"Import en cours: 1 / 2", "Import en cours: 2 / 2"}));
    QCOMPARE(recordsOf(other), 3);
    // One record from the dialog and two from the drop make 3. Patient1 appears twice because the
    // first file was taken both times: importing again adds a row and does not replace the former
    // one.
    const QVariant names = world->fx->scalarLocal(
        QStringLiteral("SELECT GROUP_CONCAT(nom ORDER BY nom) FROM fiche WHERE idUser = ?"), {other});
    QCOMPARE(names.toString(), QStringLiteral("Patient1,Patient1,Patient3"));
    QCOMPARE(closer->unexpectedCount(), 0);
}

void TestRecordActions::damagedFileAmongThree()
{
    const uint a = insert(FicheSeed());
    FicheSeed s;
    s.nom = QStringLiteral("Bernard");
    s.seed = 2;
    const uint b = insert(s);
    const QString out = scratch.filePath(QStringLiteral("damaged"));
    QDir().mkpath(out);
    runExport({a, b}, out);
    QStringList files = recordFiles(out);
    QCOMPARE(files.size(), 2);
    const QString bad = out + QStringLiteral("/abimee") + kExt;
    // The suffix is right but the content is 4096 equal bytes, so the file passes any choice by
    // name and fails only when it is read.
    writeFile(bad, QByteArray(4096, '\x5a'));
    // Placed between the two good files: the 2 records counted at the end show that the import
    // goes on after a failure.
    files.insert(1, bad);

    switchUser(kOtherUserCloud);
    Hueward* w = world->window;
    closer->acceptNext();
    // importFicheFiles() returns the number of files that failed, here 1 of 3;
    // quotedAccentedFileName() expects 0.
    QCOMPARE(w->importFicheFiles(files), 1);
    QCOMPARE(closer->last().title, QStringLiteral("Erreur"));
    QVERIFY(closer->last().text.startsWith(
        QStringLiteral("Erreur lors de l'import de la ou des fiches. Causes possibles :")));
    QVERIFY(panelTexts(w->messages).join('|').contains(QStringLiteral("1 fiche(s) n'a(ont) pas pu étre importée(s)")));
    QCOMPARE(recordsOf(uint(w->user->idUtilisateur)), 2);
}

void TestRecordActions::sameMinuteReexportFails()
{
    const uint id = insert(FicheSeed());
    const QString out = scratch.filePath(QStringLiteral("twice"));
    QDir().mkpath(out);
    // The file name holds the minute: both exports start early in the same one.
    while (QTime::currentTime().second() > 40)
        QTest::qWait(500);
    runExport({id}, out);
    QCOMPARE(recordFiles(out).size(), 1);
    // Second time: the data layer's own notice, then the list of failed records.
    runExport({id}, out, 1);
    const ModalCloser::Seen last = closer->last();
    QCOMPARE(last.title, QStringLiteral("Erreur"));
    // The message lists the failed records by local id, one on each line after a tab.
    QVERIFY2(last.text.startsWith(QStringLiteral("Erreur lors de l'export de la ou des fiches suivantes :\n\t%1\n"
                                                 "Causes possibles :")
                                      .arg(id)),
             qPrintable(last.text));
    // Still one file: the second export neither added another nor removed the first.
    QCOMPARE(recordFiles(out).size(), 1);
}

void TestRecordActions::quotedAccentedFileName()
{
    FicheSeed s;
    // The apostrophe has to come through export and import unchanged, although it is also the
    // string delimiter in SQL.
    s.nom = QStringLiteral("O'Brien");
    s.prenom = QStringLiteral("Zoé");
    const uint id = insert(s);
    const QString out = scratch.filePath(QStringLiteral("quote"));
    QDir().mkpath(out);
    runExport({id}, out);
    const QStringList files = recordFiles(out);
    QCOMPARE(files.size(), 1);
    // The path itself now holds apostrophes, accents and a blank. Since the import still succeeds,
    // only the suffix of the file name matters, not the name the export gave it.
    const QString renamed = out + QStringLiteral("/l'été d'Hélène") + kExt;
    QVERIFY(QFile::rename(files.first(), renamed));
    switchUser(kOtherUserCloud);
    QCOMPARE(world->window->importFicheFiles({renamed}), 0);
    // The second user is new and owns just this one record, so the query needs no further
    // condition.
    QCOMPARE(world->fx
                 ->scalarLocal(QStringLiteral("SELECT nom FROM fiche WHERE idUser = ?"),
                               {uint(world->window->user->idUtilisateur)})
                 .toString(),
             QStringLiteral("O'Brien"));
}

void TestRecordActions::dropWithoutRecordFileDoesNothing()
{
    const QString dir = scratch.filePath(QStringLiteral("caps"));
    // Same suffix in capitals: the drop must not take it for a record file.
    writeFile(dir + QStringLiteral("/x.FILE-USER-TOVIK"), "x");
    auto* tile = world->addTile(insert(FicheSeed()));
    // Taken before the events, so the later comparison shows that they opened no box.
    const int boxes = closer->handledCount();
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(dir + QStringLiteral("/x.FILE-USER-TOVIK"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject*>(world->window)->event(&enter);
    // Any dragged file address is accepted on entering, even that of a file the drop then ignores.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject*>(world->window)->event(&drop);
    // No rebuild: the hand-made tile is still there, no box was shown.
    QCOMPARE(world->window->ficheCoursLayout->indexOf(tile), 0);
    QCOMPARE(closer->handledCount(), boxes);
    QCOMPARE(closer->unexpectedCount(), 0);
    delete mime;
    mime = new QMimeData;
    mime->setText(QStringLiteral("texte"));
    QDragEnterEvent plain(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    // Starts as refused, so that only the window's handler could turn it into accepted.
    plain.setAccepted(false);
    static_cast<QObject*>(world->window)->event(&plain);
    QVERIFY(!plain.isAccepted());
    delete mime;
}

void TestRecordActions::exportNeedsCloudIds_data()
{
    // Tells which of the two ids the row spoils: true the company's, false the user's.
    QTest::addColumn<bool>("company");
    QTest::addColumn<uint>("id");
    QTest::newRow("user 0") << false << 0u;
    QTest::newRow("user all bits") << false << 0xFFFFFFFFu;
    QTest::newRow("company 0") << true << 0u;
}

void TestRecordActions::exportNeedsCloudIds()
{
    QFETCH(bool, company);
    QFETCH(uint, id);
    Hueward* w = world->window;
    // The conditional yields the chosen field itself, so the assignment changes either the
    // company's id or the user's.
    const uint savedCompany = w->company->idCloud;
    (company ? w->company->idCloud : w->user->idCloud) = id;
    closer->acceptNext();
    w->offshore_export();
    // Put back before the checks, since a failed one leaves the test at once and init() restores
    // only the user, not the company.
    w->company->idCloud = savedCompany;
    QCOMPARE(closer->last().text, QStringLiteral("Fonction d'export momentanément indisponible."));
    QCOMPARE(closer->last().className, QStringLiteral("qmessageboxx"));
}

// ---- Context menu --------------------------------------------------------------------------

void TestRecordActions::menuEnabling_data()
{
    // Across these rows, Supprimer is on only where avancement is 0 and Exporter only where send
    // is 0. Archiver is off in the three rows that have send 0, a cloud id and avancement 1, 3 or
    // 4. Ouvrir is on throughout.
    QTest::addColumn<uint>("avancement");
    QTest::addColumn<uint>("send");
    QTest::addColumn<uint>("cloudId");
    QTest::addColumn<QList<bool>>("enabled"); // Ouvrir, Supprimer, Exporter, Archiver
    QTest::newRow("draft") << 0u << 0u << 0u << QList<bool>{true, true, true, true};
    QTest::newRow("sent, waiting") << 1u << 0u << 900u << QList<bool>{true, false, true, false};
    QTest::newRow("received by lab") << 2u << 1u << 901u << QList<bool>{true, false, false, true};
    // 4294967294 is the largest uint less one. archiveRemovesEverywhere() uses the same id for a
    // record from a file, which has no cloud copy.
    QTest::newRow("from a file") << 0u << 2u << 4294967294u << QList<bool>{true, true, false, true};
    QTest::newRow("mail, no cloud") << 4u << 0u << 0u << QList<bool>{true, false, true, true};
    QTest::newRow("mail, cloud") << 4u << 0u << 902u << QList<bool>{true, false, true, false};
    QTest::newRow("shipped") << 3u << 0u << 903u << QList<bool>{true, false, true, false};
}

void TestRecordActions::menuEnabling()
{
    QFETCH(uint, avancement);
    QFETCH(uint, send);
    QFETCH(uint, cloudId);
    QFETCH(QList<bool>, enabled);
    FicheSeed s;
    s.avancement = avancement;
    s.send = send;
    s.idCloudFiche = cloudId;
    auto* tile = world->addTile(insert(s));
    // The tile was added by hand, so the test makes the connection to the menu itself.
    connect(tile, &QWidget::customContextMenuRequested, world->window, &Hueward::ShowContextMenu);
    QStringList texts;
    QList<bool> shown;
    // Runs while the emit below is still waiting in the menu, so both lists are filled by the time
    // that call returns. Capturing by reference works because they live in this function.
    closer->handleNext([&](QWidget* box) {
        auto* menu = qobject_cast<QMenu*>(box);
        if (!menu)
            return false;
        for (QAction* a : menu->actions()) {
            texts << a->text();
            shown << a->isEnabled();
        }
        // Closed without choosing an entry, so the record is neither deleted nor archived.
        menu->close();
        return true;
    });
    emit tile->customContextMenuRequested(QPoint(1, 1));
    QCOMPARE(texts, QStringList({"Ouvrir", "Supprimer", "Exporter", "Archiver"}));
    QCOMPARE(shown, enabled);
    // The rule is also asked directly, with the same row, so the menu on show and the static
    // function cannot drift apart.
    QCOMPARE(Hueward::contextMenuEnabling(int(avancement), int(send), cloudId), enabled);
}

void TestRecordActions::deleteKeepsCloud()
{
    FicheSeed s;
    // The cloud row comes first because the local record needs its id, as does the picture's key:
    // for a cloud id of 12 it would be "12_pd".
    const uint cloudId = world->fx->insertCloud(QStringLiteral("fiche"), s.cloudRow());
    s.idCloudFiche = cloudId;
    const uint id = insert(s);
    STORAGE_tools* store = world->window->sqlTools->storage();
    QVERIFY(store->SendDataToStore(QString::number(cloudId) + QStringLiteral("_pd"), "picture"));
    auto* tile = world->addTile(id);
    connect(tile, &QWidget::customContextMenuRequested, world->window, &Hueward::ShowContextMenu);

    // A refused confirmation changes nothing.
    closer->triggerNext(QStringLiteral("Supprimer"));
    closer->clickNext(QMessageBox::No);
    emit tile->customContextMenuRequested(QPoint());
    QCOMPARE(recordsOf(world->userId), 1);
    QCOMPARE(closer->last().title, QStringLiteral("Attention"));
    QCOMPARE(closer->last().text, QStringLiteral("Etes-vous sûr de vouloir supprimer la fiche ?"));

    closer->triggerNext(QStringLiteral("Supprimer"));
    closer->clickNext(QMessageBox::Yes);
    emit tile->customContextMenuRequested(QPoint());
    QCOMPARE(recordsOf(world->userId), 0);
    QCOMPARE(world->window->ficheCoursLayout->count(), 0);
    // Only the local row and its tile are gone: the cloud row, and below it the stored picture,
    // remain.
    QCOMPARE(
        world->fx->scalarCloud(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFicheCloud = ?"), {cloudId}).toInt(),
        1);
    QCOMPARE(store->getDataFromStore(QString::number(cloudId) + QStringLiteral("_pd")), QByteArray("picture"));
}

void TestRecordActions::archiveRemovesEverywhere_data()
{
    QTest::addColumn<bool>("onCloud");
    QTest::addColumn<uint>("send");
    QTest::newRow("cloud record") << true << 0u;
    QTest::newRow("from a file") << false << 2u;
}

void TestRecordActions::archiveRemovesEverywhere()
{
    QFETCH(bool, onCloud);
    QFETCH(uint, send);
    FicheSeed s;
    s.send = send;
    // Both cloud rows belong to the same user and have the same content, so only their id tells
    // them apart. A deletion by user instead of by id would take the other one as well.
    s.idCloudUser1 = CaseWorld::USER_CLOUD_ID;
    const uint other = world->fx->insertCloud(QStringLiteral("fiche"), s.cloudRow());
    const uint cloudId = onCloud ? world->fx->insertCloud(QStringLiteral("fiche"), s.cloudRow()) : 0;
    // The record from a file gets an id with no cloud row behind it. Archiving must then succeed
    // and leave the other record on the cloud alone.
    s.idCloudFiche = onCloud ? cloudId : 4294967294u;
    s.avancement = onCloud ? 2 : 0;
    const uint id = insert(s);
    STORAGE_tools* store = world->window->sqlTools->storage();
    // The other record's pictures, and those of the archived one when it is on the cloud.
    QVERIFY(store->SendDataToStore(QString::number(other) + QStringLiteral("_pd"), "other"));
    if (onCloud)
        QVERIFY(store->SendDataToStore(QString::number(cloudId) + QStringLiteral("_pd"), "mine"));
    auto* tile = world->addTile(id);
    connect(tile, &QWidget::customContextMenuRequested, world->window, &Hueward::ShowContextMenu);
    // Emptied so that the one PDF counted below can only come from this test.
    QDir(archiveRoot()).removeRecursively();

    closer->triggerNext(QStringLiteral("Archiver"));
    closer->clickNext(QMessageBox::Yes);
    emit tile->customContextMenuRequested(QPoint());
    QCOMPARE(closer->unexpectedCount(), 0);
    QCOMPARE(recordsOf(world->userId), 0);
    QCOMPARE(world->window->ficheCoursLayout->count(), 0);
    // The window is usable again and the loading flag is down as soon as the menu action returns:
    // nothing of the archiving is left running behind it.
    QVERIFY(world->window->isEnabled());
    QVERIFY(!world->window->isLoading);
    // Only the archived record's cloud copy goes; the other record stays.
    QCOMPARE(world->fx->scalarCloud(QStringLiteral("SELECT COUNT(*) FROM fiche")).toInt(), 1);
    QCOMPARE(
        world->fx->scalarCloud(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFicheCloud = ?"), {other}).toInt(),
        1);
    QCOMPARE(store->getDataFromStore(QString::number(other) + QStringLiteral("_pd")), QByteArray("other"));
    // The store answers with empty data for a key that is gone.
    if (onCloud)
        QVERIFY(store->getDataFromStore(QString::number(cloudId) + QStringLiteral("_pd")).isEmpty());
    // The archive copy is under the user's root and listed in the tab.
    QStringList pdfs;
    QDirIterator it(archiveRoot(), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        pdfs << it.next();
    QCOMPARE(pdfs.size(), 1);
    QVERIFY(pdfs.first().contains(s.nom));
    // One row at the top level, since the tree has a folder for the person there and the file
    // further down.
    QCOMPARE(world->window->archiveModel->rowCount(), 1);
}

// The deletion of a record gone from the cloud asks for its archive, then deletes the local row
// the archive is read from: from the synchronisation's pool job as from the interface thread,
// the archive is written first.
void TestRecordActions::archiveAskedBeforeDeletion_data()
{
    QTest::addColumn<bool>("onPool");
    QTest::addColumn<int>("poolThreads"); // 0: as the machine gives
    QTest::newRow("synchronisation job on the pool") << true << 0;
    // The waiting job holds the pool's only thread: the archive's analysis must still start.
    QTest::newRow("pool of one thread") << true << 1;
    QTest::newRow("interface thread") << false << 0;
}

void TestRecordActions::archiveAskedBeforeDeletion()
{
    QFETCH(bool, onPool);
    QFETCH(int, poolThreads);
    FicheSeed s;
    // Both records have the same state and owner and differ by their cloud id, 7301 and 7302: only
    // the first may disappear.
    s.send = 1;
    s.avancement = 2;
    s.idCloudFiche = 7301;
    s.nom = QStringLiteral("Quéré");
    s.prenom = QStringLiteral("Maëlle");
    const uint id = insert(s);
    FicheSeed other;
    other.send = 1;
    other.avancement = 2;
    other.idCloudFiche = 7302;
    const uint otherId = insert(other);
    QVERIFY(id && otherId);
    QDir(archiveRoot()).removeRecursively();

    SQL_tools* sql = world->window->sqlTools;
    const uint user = CaseWorld::USER_CLOUD_ID;
    bool deleted = false;
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    if (poolThreads)
        pool->setMaxThreadCount(poolThreads);
    // The global pool is shared by the whole process. The guard gives it back its size when a
    // check fails and leaves the test early; on the ordinary path the call further down does so
    // before the remaining checks, and setting it twice changes nothing.
    const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
    if (onPool) {
        // The values are captured by copy, as the job runs on another thread.
        QFuture<bool> job = sql->run([sql, user, id] { return sql->deleteLocalFicheWithIdcloud(7301, user, id); });
        // The interface thread keeps processing events while the job runs, as the refresh does.
        QTRY_VERIFY_WITH_TIMEOUT(job.isFinished(), 120000);
        deleted = job.result();
    } else {
        deleted = sql->deleteLocalFicheWithIdcloud(7301, user, id);
    }
    pool->setMaxThreadCount(threads);
    QVERIFY(deleted);
    QCOMPARE(closer->unexpectedCount(), 0);
    // Checked by local id: the row of 7301 is gone, that of 7302 still there.
    QCOMPARE(world->fx->scalarLocal(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFiche = ?"), {id}).toInt(), 0);
    QCOMPARE(world->fx->scalarLocal(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFiche = ?"), {otherId}).toInt(),
             1);

    QStringList pdfs;
    QDirIterator it(archiveRoot(), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        pdfs << it.next();
    QCOMPARE(pdfs.size(), 1);
    // The name ends with a blank, then nom and prenom joined by an underscore; what stands before
    // the blank is left open.
    QVERIFY2(QFileInfo(pdfs.first()).fileName().endsWith(QStringLiteral(" Quéré_Maëlle.pdf")),
             qPrintable(pdfs.first()));
    QProcess text;
    // External program that must be installed; "-" sends the text to standard output. Finding the
    // name in it shows that the record's data was still readable when the archive was made.
    text.start(QStringLiteral("pdftotext"), {pdfs.first(), QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("Quéré")));
    // The tab was rebuilt with it, on the interface thread.
    QCOMPARE(world->window->archiveModel->rowCount(), 1);
    // A QObject belongs to the thread that created it, so a model built inside the pool job would
    // give another thread here.
    QCOMPARE(world->window->archiveModel->thread(), world->window->thread());
    QVERIFY(world->window->isEnabled());
}

void TestRecordActions::refusedWhileTransferring()
{
    const uint id = insert(FicheSeed());
    auto* tile = world->addTile(id);
    connect(tile, &QWidget::customContextMenuRequested, world->window, &Hueward::ShowContextMenu);
    // A record whose id is in this list counts as being transferred; no real transfer is started.
    world->window->downloadList << id;
    for (const QString& action : {QStringLiteral("Supprimer"), QStringLiteral("Archiver")}) {
        // No answer is queued for a confirmation box: should one appear, it would count as
        // unexpected. The refusal has to come before the question.
        closer->triggerNext(action);
        emit tile->customContextMenuRequested(QPoint());
        QCOMPARE(closer->unexpectedCount(), 0);
        QCOMPARE(recordsOf(world->userId), 1);
    }
    // The window is shared with the following tests, which must not find this id still listed.
    world->window->downloadList.clear();
}

// ---- Comparison selection ------------------------------------------------------------------

void TestRecordActions::compareThirdOpensComparator()
{
    Hueward* w = world->window;
    QList<FicheButton*> tiles;
    QList<uint> ids;
    // Four tiles for three ticks: the one at index 1 is never ticked and must not turn up in the
    // comparator.
    for (int i = 0; i < 4; ++i) {
        FicheSeed s;
        s.seed = uint(i + 1);
        ids << insert(s);
        tiles << world->addTile(ids.last());
        connect(tiles.last(), &FicheButton::compareToggled, w, &Hueward::onCompareButtonToggled);
    }
    QVERIFY(!w->ui->qpbCompareFiles->isEnabled());
    // Ticked in the order 2, 0, 3, unlike that of the tiles, so the comparison below shows that
    // the order of ticking is kept.
    tiles[2]->setCompareChecked(true);
    QVERIFY(w->ui->qpbCompareFiles->isEnabled());
    tiles[0]->setCompareChecked(true);
    QCOMPARE(comparators().size(), 0);
    // The third tick opens the comparator without the button. The call returns with the dialog
    // still open, which is why the test can look at it and no queued answer is needed.
    tiles[3]->setCompareChecked(true);
    const QList<ComparatorDialog*> open = comparators();
    QCOMPARE(open.size(), 1);
    QCOMPARE(comparedIds(open.first()), QList<uint>({ids[2], ids[0], ids[3]}));
    // Opening the comparator unticks its tiles, so the next selection starts from nothing.
    for (FicheButton* t : tiles)
        QVERIFY(!t->isCompareChecked());
    QVERIFY(w->compareSelection.isEmpty());
    QVERIFY(!w->ui->qpbCompareFiles->isEnabled());
    closeComparators();
}

void TestRecordActions::compareButtonTakesSelection()
{
    Hueward* w = world->window;
    const uint a = insert(FicheSeed()), b = insert(FicheSeed());
    FicheButton* ta = world->addTile(a);
    FicheButton* tb = world->addTile(b);
    for (FicheButton* t : {ta, tb})
        connect(t, &FicheButton::compareToggled, w, &Hueward::onCompareButtonToggled);
    ta->setCompareChecked(true);
    tb->setCompareChecked(true);
    // Unticking takes the first record out again, which leaves only the second for the button.
    ta->setCompareChecked(false);
    QTest::mouseClick(w->ui->qpbCompareFiles, Qt::LeftButton);
    QCOMPARE(comparators().size(), 1);
    QCOMPARE(comparedIds(comparators().first()), QList<uint>({b}));
    QVERIFY(!tb->isCompareChecked());
    QVERIFY(w->compareSelection.isEmpty());
    QVERIFY(!w->ui->qpbCompareFiles->isEnabled());
    closeComparators();

    // Nothing selected: the box, then an empty comparator.
    closer->acceptNext();
    // Called directly because the button is disabled while nothing is selected, and a click on it
    // would have no effect.
    w->onCompareFilesClicked(false);
    QCOMPARE(closer->last().text, QStringLiteral("Aucune fiche sélectionnée."));
    QCOMPARE(comparators().size(), 1);
    QVERIFY(comparedIds(comparators().first()).isEmpty());
    closeComparators();
}

void TestRecordActions::deletedTileLeavesSelection()
{
    Hueward* w = world->window;
    const uint a = insert(FicheSeed()), b = insert(FicheSeed());
    FicheButton* ta = world->addTile(a);
    FicheButton* tb = world->addTile(b);
    for (FicheButton* t : {ta, tb}) {
        connect(t, &FicheButton::compareToggled, w, &Hueward::onCompareButtonToggled);
        connect(t, &QWidget::customContextMenuRequested, w, &Hueward::ShowContextMenu);
        t->setCompareChecked(true);
    }
    closer->triggerNext(QStringLiteral("Supprimer"));
    closer->clickNext(QMessageBox::Yes);
    emit ta->customContextMenuRequested(QPoint());
    // The selection holds pointers to tiles, so a deleted tile has to leave it, or a later
    // comparison would reach a tile that no longer exists.
    QCOMPARE(w->compareSelection, QList<FicheButton*>({tb}));
    QVERIFY(w->ui->qpbCompareFiles->isEnabled());
    closer->triggerNext(QStringLiteral("Supprimer"));
    closer->clickNext(QMessageBox::Yes);
    // With the last ticked tile gone, the button must go off although no tile was unticked.
    emit tb->customContextMenuRequested(QPoint());
    QVERIFY(w->compareSelection.isEmpty());
    QVERIFY(!w->ui->qpbCompareFiles->isEnabled());
}

// ---- Archive tab ---------------------------------------------------------------------------

void TestRecordActions::archiveTree()
{
    const QString root = archiveRoot();
    QDir(root).removeRecursively();
    // Written in neither date nor name order, so the order found in the tree is not that of
    // creation.
    writeFile(root + QStringLiteral("/Dupont Jean/2019-05/2019-05-02 10-00-00 Dupont_Jean.pdf"));
    writeFile(root + QStringLiteral("/Dupont Jean/2019-04/2019-04-20 09-00-00 Dupont_Jean.pdf"));
    writeFile(root + QStringLiteral("/Dupont Jean/2019-04/2019-04-01 09-00-00 Dupont_Jean.pdf"));
    // A month folder may also be a bare number without a year; this one is shown as "03 - " and
    // the month's short name.
    writeFile(root + QStringLiteral("/Dupont Jean/3/2020-03-01 09-00-00 Dupont_Jean.pdf"));
    // Files may also lie directly in a top folder; they then hang from it without a month level.
    writeFile(root + QStringLiteral("/old/b.pdf"));
    writeFile(root + QStringLiteral("/old/a.pdf"));
    Hueward* w = world->window;
    // Filled in to show that building the list with an empty filter also empties the search box.
    w->ui->searchtermine->setText(QStringLiteral("dupont"));
    w->buildArchiveListe(QString());
    QVERIFY(w->ui->searchtermine->text().isEmpty());
    QStandardItemModel* m = w->archiveModel;
    QCOMPARE(m->rowCount(), 2);
    // The map sorts by name, so the order of the top rows in the model itself is not checked.
    QMap<QString, QStandardItem*> top;
    for (int r = 0; r < m->rowCount(); ++r)
        top.insert(m->item(r)->text(), m->item(r));
    QCOMPARE(top.keys(), QStringList({"Dupont Jean", "old"}));
    QStandardItem* person = top.value("Dupont Jean");
    QCOMPARE(person->rowCount(), 3);
    // Composed with the same Qt function, since the month's name may depend on the locale.
    const QString march = QStringLiteral("03 - ") + QDate::shortMonthName(3);
    QCOMPARE(QStringList({person->child(0)->text(), person->child(1)->text(), person->child(2)->text()}),
             QStringList({march, "2019-04", "2019-05"}));
    QStandardItem* april = person->child(1);
    QCOMPARE(april->rowCount(), 2);
    QCOMPARE(april->child(0)->text(), QStringLiteral("2019-04-01 09-00-00 Dupont_Jean.pdf"));
    // The item keeps its path relative to the archive root, with a leading slash: root and path
    // joined give the file to open. Folders have an empty one, which sets them apart on a click.
    QCOMPARE(april->child(0)->data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("/Dupont Jean/2019-04/2019-04-01 09-00-00 Dupont_Jean.pdf"));
    QVERIFY(april->data(Qt::AccessibleTextRole).toString().isEmpty());
    QVERIFY(!april->isEditable());
    QStandardItem* old = top.value("old");
    QCOMPARE(old->rowCount(), 2);
    QCOMPARE(old->child(0)->text(), QStringLiteral("a.pdf"));
    QCOMPARE(old->child(1)->data(Qt::AccessibleTextRole).toString(), QStringLiteral("/old/b.pdf"));
    QCOMPARE(w->ui->archiveList->model(), m);
    // The tree uses narrow columns of 250; the flat list of a search has one of 500.
    QCOMPARE(w->ui->archiveList->columnWidths().value(0), 250);

    // A missing root: an empty tree, no box.
    QDir(root).removeRecursively();
    w->buildArchiveListe(QString());
    QCOMPARE(w->archiveModel->rowCount(), 0);
    QCOMPARE(closer->unexpectedCount(), 0);
}

void TestRecordActions::archiveFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("case ignored") << "dupont"
                                  << QStringList{"2019-05-02 Dupont_Jean.pdf", "2019-06-01 DUPONT_Anne.pdf"};
    // One matching word is enough: the first file has only "anne", the second only "martin".
    QTest::newRow("two words") << "anne martin"
                               << QStringList{"2019-06-01 DUPONT_Anne.pdf", "2020-01-01 Martin_Paul.pdf"};
    QTest::newRow("no match") << "zzz" << QStringList{};
    // Two blanks in a row leave an empty word between them, and every name contains the empty
    // text, so all files come out.
    QTest::newRow("double blank lists all")
        << "martin  x"
        << QStringList{"2019-05-02 Dupont_Jean.pdf", "2019-06-01 DUPONT_Anne.pdf", "2020-01-01 Martin_Paul.pdf"};
}

void TestRecordActions::archiveFilter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, names);
    const QString root = archiveRoot();
    QDir(root).removeRecursively();
    writeFile(root + QStringLiteral("/Dupont Jean/2019-05/2019-05-02 Dupont_Jean.pdf"));
    // Same file name as in the line above, in another folder: the expected lists hold it once, so
    // the search shows a name a single time.
    writeFile(root + QStringLiteral("/old/2019-05-02 Dupont_Jean.pdf"));
    writeFile(root + QStringLiteral("/Dupont Anne/2019-06/2019-06-01 DUPONT_Anne.pdf"));
    writeFile(root + QStringLiteral("/Martin Paul/2020-01/2020-01-01 Martin_Paul.pdf"));
    // Contains "martin" but is no PDF, so it must not be found.
    writeFile(root + QStringLiteral("/Martin Paul/2020-01/notes martin.txt"));
    Hueward* w = world->window;
    w->ui->searchtermine->setText(filter); // the box rebuilds the tab
    QStringList shown;
    for (int r = 0; r < w->archiveModel->rowCount(); ++r) {
        QStandardItem* item = w->archiveModel->item(r);
        // A search gives a flat list: files at the top level, no folders.
        QCOMPARE(item->rowCount(), 0);
        // Whichever of the two files of the same name is kept, its path has to lead to an existing
        // one.
        QVERIFY(QFile::exists(root + item->data(Qt::AccessibleTextRole).toString()));
        shown << item->text();
    }
    shown.sort();
    QCOMPARE(shown, names);
    QCOMPARE(w->ui->archiveList->columnWidths().value(0), 500);
    // Leaves the shared search box empty for the next test.
    w->ui->searchtermine->clear();
}

void TestRecordActions::archiveClickOpensFile()
{
    const QString root = archiveRoot();
    QDir(root).removeRecursively();
    writeFile(root + QStringLiteral("/Dupont Jean/2019-05/2019-05-02 Dupont_Jean.pdf"));
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    Hueward* w = world->window;
    // Switches six times between search and full tree. If each rebuild connected the click once
    // more, the single click below would open the file several times.
    for (int i = 0; i < 6; ++i) {
        w->ui->searchtermine->setText(QStringLiteral("dup"));
        w->buildArchiveListe(QString());
    }
    // Taken after the last rebuild, since the items belong to the model and earlier pointers may
    // no longer hold.
    QStandardItem* person = w->archiveModel->item(0);
    QStandardItem* file = person->child(0)->child(0);
    // The person's folder has no path, so clicking it opens nothing.
    emit w->ui->archiveList->clicked(person->index());
    QVERIFY(recorder.urls.isEmpty());
    emit w->ui->archiveList->clicked(file->index());
    // File addresses go back to the ordinary handler before the remaining checks, which may leave
    // the test early.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(recorder.urls.size(), 1);
    QCOMPARE(recorder.urls.first().toLocalFile(),
             root + QStringLiteral("/Dupont Jean/2019-05/2019-05-02 Dupont_Jean.pdf"));
}

// Provides main() with a QApplication. The moc output is included after it because classes with
// Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(TestRecordActions)
#include "tst_recordactions.moc"
