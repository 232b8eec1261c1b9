// Opening a case from the main window, the case window's wiring to it, and the upkeep of
// tiles and open windows, against the program's database server and the cloud test server.

#include "caseworld.h"

#include <fiche.h>
#include <fiche_form.h>
#include <modalcloser.h>
#include <tovik_globals.h>

#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QtConcurrent>
#include <QtTest>

namespace {

// Joins two bytes, high byte first: 0x02 0x81 gives 641. The quint8 casts matter because a plain
// char may be signed, and a byte such as 0x8A would then spread ones over the high bits. The
// caller keeps at + 1 inside the array.
quint16 word(const QByteArray& b, int at)
{
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}

// Renders at one fixed size and pixel format, since two QImages only compare equal when size,
// format and pixels agree.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The tile shows its icon as a 20 x 20 picture.
bool showsIcon(FicheButton* tile, const QString& resource)
{
    // Here pixmap() returns a pointer, null for a label without a picture; the test of shown below
    // turns that into false before anything is dereferenced.
    const QPixmap* shown = tile->iconLabel()->pixmap();
    return shown
           && shown->toImage().convertToFormat(QImage::Format_ARGB32)
                  == QIcon(resource).pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The text colour of the tile's state, empty while no state was applied.
QString stateColour(FicheButton* tile)
{
    // Captures what stands between "color: " and the next semicolon, so "color: rgb(1,130,180);"
    // gives "rgb(1,130,180)". Without a match the empty string lets a test assert that no state
    // was applied.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("color: ([^;]+);")).match(tile->styleSheet());
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

// One CaseWorld, and with it one main window, serves every test here; init() resets it before each
// test function and each data row. Tests reach straight into the window's public members to set up
// situations and to read the outcome.
class TestOpenCase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void defaultContourRecord();

    void openAndToggle();
    void fourWindowsAtMost();
    void fifthRefusedWhenLastOpenedIsGone();
    void survivingMarkerStoresDefaultContour();
    void versionCheck_data();
    void versionCheck();
    void truncatedMeasurementLogsToCloud();
    void transferRunningOpensNothing();
    void unreadableRecordEnablesWindowAgain();

    void wiringDrivesMainWindow();
    void wiringDrivesTiles();
    void wiringDrivesOpenCases();
    void wiringAsksForOtherWork();

    void transferFromWorkerThread_data();
    void transferFromWorkerThread();
    void setAvancementSkipsTransfersAndLateStates();
    void deleteLeavesCompareSelection();
    void changeText_data();
    void changeText();

    void cloudBadge_data();
    void cloudBadge();
    void cloudCountWithAutoExportRefreshes();

private:
    // Uses value() with a null default because operator[] would insert an entry for a missing id
    // and falsify the later checks on the map's size and keys.
    fiche* openedWindow(uint id) { return world->window->openedFiches.value(id, nullptr); }

    std::unique_ptr<CaseWorld> world;
    // Owned by the test object as its parent. Answers are queued on it before the call that opens
    // a box, because a modal box holds that call until something closes it.
    ModalCloser* closer = nullptr;
};

void TestOpenCase::initTestCase()
{
    world = std::make_unique<CaseWorld>();
    QVERIFY2(world->start(), qPrintable(world->why));
    closer = new ModalCloser(this);
}

void TestOpenCase::cleanupTestCase()
{
    world.reset();
}

void TestOpenCase::init()
{
    world->reset();
    // An answer that a test queued but never used would close some unrelated box of the next test;
    // the leftover shows up here instead.
    QCOMPARE(closer->pendingAnswers(), 0);
}

void TestOpenCase::defaultContourRecord()
{
    // The record starts with four 16-bit words, followed by 4-byte points from offset 8, x before
    // y. The fourth word equals the number of points the loop reads. 641 points end at 8 + 4 * 641
    // = 2572; the 496 bytes after that are covered by the size check alone.
    const QByteArray c = Hueward::defaultContour();
    QCOMPARE(c.size(), 3068);
    QCOMPARE(word(c, 0), quint16(11));
    QCOMPARE(word(c, 2), quint16(49));
    QCOMPARE(word(c, 4), quint16(138));
    QCOMPARE(word(c, 6), quint16(641));
    // The minima start high and the maxima at 0, so the first point in the range 0 to 400 replaces
    // them all.
    int minX = 400, maxX = 0, minY = 400, maxY = 0;
    for (int i = 0; i < 641; ++i) {
        const int x = word(c, 8 + 4 * i), y = word(c, 10 + 4 * i);
        minX = qMin(minX, x), maxX = qMax(maxX, x), minY = qMin(minY, y), maxY = qMax(maxY, y);
        // The previous point lies at 4 + 4 * i, which is 8 + 4 * (i - 1). Point 0 has none: the
        // same offset would land in the header words.
        if (i > 0) {
            // An outline: each pixel touches the one before it or lies close by.
            const int px = word(c, 4 + 4 * i), py = word(c, 6 + 4 * i);
            QVERIFY2(qAbs(px - x) <= 2 && qAbs(py - y) <= 2, qPrintable(QString::number(i)));
        }
    }
    // The first point and the last, index 640, are the same pixel, so the outline is closed.
    QCOMPARE(QPoint(word(c, 8), word(c, 10)), QPoint(203, 93));
    QCOMPARE(QPoint(word(c, 8 + 4 * 640), word(c, 10 + 4 * 640)), QPoint(203, 93));
    // A QRect built from two corner points includes both of them: x 117 to 282 is 166 pixels wide
    // and y 93 to 317 is 225 high.
    QCOMPARE(QRect(QPoint(minX, minY), QPoint(maxX, maxY)), QRect(QPoint(117, 93), QPoint(282, 317)));
}

// The same call toggles: the first opens the case, the second closes it again. Closing does not
// clear lastOpenedFiche, which therefore may name a case that is no longer in the map.
void TestOpenCase::openAndToggle()
{
    const uint id = world->insert(FicheSeed());
    Hueward* w = world->window;
    w->get_id_from_fichebutton(id);
    fiche* f = openedWindow(id);
    QVERIFY(f);
    QVERIFY(f->isOpened);
    QVERIFY(f->isVisible());
    QCOMPARE(f->windowTitle(), QStringLiteral("Fiche numéro %1").arg(id));
    QCOMPARE(w->lastOpenedFiche, id);
    QVERIFY(w->isEnabled());
    // The marker must be gone once the opening has succeeded; one that survives makes the next
    // opening replace the stored contour, as survivingMarkerStoresDefaultContour shows.
    QVERIFY(!QFile::exists(world->markerPath(id)));

    // A QPointer turns null when its object is destroyed, whereas f itself would dangle after the
    // close.
    QPointer<fiche> guard(f);
    w->get_id_from_fichebutton(id);
    // The map entry goes during the call, the window object only later; the retrying check below
    // runs the event loop until the deletion has happened.
    QVERIFY(!w->openedFiches.contains(id));
    QTRY_VERIFY(guard.isNull());
    QCOMPARE(w->lastOpenedFiche, id);
}

// A fifth opening does not fail: it takes the place of the case opened most recently, here ids[3],
// while the three older windows stay.
void TestOpenCase::fourWindowsAtMost()
{
    QList<uint> ids;
    for (int i = 0; i < 5; ++i)
        ids << world->insert(FicheSeed());
    Hueward* w = world->window;
    for (int i = 0; i < 4; ++i)
        w->get_id_from_fichebutton(ids[i]);
    QCOMPARE(w->openedFiches.size(), 4);
    // Taken before the fifth opening, because afterwards the map no longer leads to this window.
    QPointer<fiche> last(openedWindow(ids[3]));
    w->get_id_from_fichebutton(ids[4]);
    QCOMPARE(w->openedFiches.size(), 4);
    // Checked without running the event loop, so the replaced window has to be deleted within the
    // call itself.
    QVERIFY(last.isNull());
    // Compared as sets, so the order in which the map hands out its keys plays no part.
    QCOMPARE(QSet<uint>(w->openedFiches.keyBegin(), w->openedFiches.keyEnd()),
             QSet<uint>({ids[0], ids[1], ids[2], ids[4]}));
    QCOMPARE(w->lastOpenedFiche, ids[4]);
}

// The window to give up is found through lastOpenedFiche. When that id is not in the map there is
// nothing to replace, and the fifth opening is refused so that four stays the limit.
void TestOpenCase::fifthRefusedWhenLastOpenedIsGone()
{
    QList<uint> ids;
    for (int i = 0; i < 5; ++i)
        ids << world->insert(FicheSeed());
    Hueward* w = world->window;
    for (int i = 0; i < 4; ++i)
        w->get_id_from_fichebutton(ids[i]);
    // The case opened last left through another road than the map.
    w->lastOpenedFiche = 999999;
    w->get_id_from_fichebutton(ids[4]);
    QCOMPARE(w->openedFiches.size(), 4);
    QVERIFY(!w->openedFiches.contains(ids[4]));
    // A refused opening must not leave its marker behind either, or the next attempt on this case
    // would overwrite its contour.
    QVERIFY(!QFile::exists(world->markerPath(ids[4])));
}

// A marker that exists before the opening makes the program store the default contour in the
// record, tell the user so, and then go on to open the case normally.
void TestOpenCase::survivingMarkerStoresDefaultContour()
{
    const uint id = world->insert(FicheSeed());
    // Opening a file for writing does not create missing folders, so the tmp folder is made first.
    QDir().mkpath(world->window->bddFolder + QStringLiteral("/tmp"));
    QFile marker(world->markerPath(id));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.write("1");
    marker.close();

    // Queued first, since the box appears inside the call below. The count is read straight after
    // that call and shows that the box came and went within it.
    closer->clickNext(QMessageBox::Ok);
    world->window->get_id_from_fichebutton(id);
    QCOMPARE(closer->handledCount(), 1);
    const ModalCloser::Seen box = closer->last();
    QCOMPARE(box.className, QStringLiteral("QMessageBox"));
    QCOMPARE(box.title, QStringLiteral("Attention"));
    QCOMPARE(box.text,
             QStringLiteral("Un contour par defaut a été appliqué. Veuillez utiliser l'outil Retouche contours."));
    // Read from the database rather than from the window, so the contour must really have been
    // stored; the bytes have to match in full.
    QCOMPARE(
        world->fx->scalarLocal(QStringLiteral("SELECT typeContour FROM fiche WHERE idFiche = ?"), {id}).toByteArray(),
        Hueward::defaultContour());
    QVERIFY(openedWindow(id));
    QVERIFY(!QFile::exists(world->markerPath(id)));
}

void TestOpenCase::versionCheck_data()
{
    QTest::addColumn<float>("version");
    QTest::addColumn<bool>("opens");
    QTest::newRow("same version") << 1.201f << true;
    QTest::newRow("newer minor 1.9") << 1.9f << true;
    QTest::newRow("older 0.5") << 0.5f << true;
    QTest::newRow("major 2.5") << 2.5f << false;
    QTest::newRow("major 3") << 3.0f << false;
}

void TestOpenCase::versionCheck()
{
    QFETCH(float, version);
    QFETCH(bool, opens);
    FicheSeed seed;
    seed.version = version;
    const uint id = world->insert(seed);
    // Queued only for the rows that are refused; in the others the answer would stay unused and
    // fail the next init().
    if (!opens)
        closer->clickNext(QMessageBox::Ok);
    world->window->get_id_from_fichebutton(id);
    QCOMPARE(world->window->openedFiches.contains(id), opens);
    // Holds for both outcomes: neither a successful nor a refused opening leaves the marker.
    QVERIFY(!QFile::exists(world->markerPath(id)));
    if (!opens) {
        QCOMPARE(closer->last().title, QStringLiteral("Versions incompatibles"));
        // The message shows the truncated version, so a record of version 2.5 is reported as
        // version 2.
        QCOMPARE(closer->last().text,
                 QStringLiteral("Cette fiche est d'une version supérieure (%1) à celle de votre logiciel (1). Veuillez "
                                "mettre à jour votre logiciel pour pouvoir l'ouvrir.")
                     .arg(int(version)));
        // The refusal must hand back a usable main window, not one left disabled by the attempt.
        QVERIFY(world->window->isEnabled());
    }
}

// Damaged measurement data does not stop a case from opening; it is reported by one entry in the
// cloud's log table.
void TestOpenCase::truncatedMeasurementLogsToCloud()
{
    MeasurementBuilder m;
    QByteArray planes = m.planesBlob();
    for (int y = 0; y < 400; ++y) {
        // Each pixel takes 12 bytes, and 2 * 2 skips two 16-bit values to reach the third. For y =
        // 0 the offset is 250 * 400 * 12 + 4 = 1200004. The loop so clears the third value of 400
        // consecutive pixels and leaves their other values alone.
        const int at = (250 * 400 + y) * 12 + 2 * 2;
        planes[at] = 0;
        planes[at + 1] = 0;
    }
    FicheSeed seed;
    // A recognisable cloud id, which has to come back in the data column of the entry.
    seed.idCloudFiche = 4711;
    const uint id = world->insert(seed, planes);
    world->window->get_id_from_fichebutton(id);
    QVERIFY(openedWindow(id));
    // An exact count, so the log table has to be empty when the test starts, and a single opening
    // must not report twice.
    QCOMPARE(world->fx->scalarCloud(QStringLiteral("SELECT COUNT(*) FROM log")).toInt(), 1);
    QCOMPARE(world->fx->scalarCloud(QStringLiteral("SELECT type FROM log")).toString(),
             QStringLiteral("dataCorruption"));
    QCOMPARE(world->fx->scalarCloud(QStringLiteral("SELECT description FROM log")).toString(),
             QStringLiteral("Lambda data truncated. Checked on fiche open."));
    QCOMPARE(world->fx->scalarCloud(QStringLiteral("SELECT data FROM log")).toByteArray(),
             QStringLiteral("loginSociete:%1\nidCloudfiche:4711").arg(DbFixture::cloudLogin()).toUtf8());

    // A whole measurement leaves no entry.
    const uint whole = world->insert(FicheSeed());
    world->window->get_id_from_fichebutton(whole);
    QVERIFY(openedWindow(whole));
    // Still the one entry from the damaged case.
    QCOMPARE(world->fx->scalarCloud(QStringLiteral("SELECT COUNT(*) FROM log")).toInt(), 1);
}

void TestOpenCase::transferRunningOpensNothing()
{
    const uint id = world->insert(FicheSeed());
    // The id is put on the list by hand, which is what marks a transfer as running; no transfer
    // takes place here.
    world->window->downloadList.append(id);
    const int boxes = closer->handledCount();
    // Has to exist before the call, since the refusal is reported through the log alone. The box
    // count taken above stays unchanged, so the user sees no message.
    DbFixture::LogCapture log;
    world->window->get_id_from_fichebutton(id);
    QVERIFY(world->window->openedFiches.isEmpty());
    QVERIFY(log.contains(QStringLiteral("Tentative d'ouverture d'une fiche en cours de transfert...")));
    QCOMPARE(closer->handledCount(), boxes);
    QVERIFY(!QFile::exists(world->markerPath(id)));
}

void TestOpenCase::unreadableRecordEnablesWindowAgain()
{
    DbFixture::LogCapture log;
    // No such record: the case window refuses it; the main window must not stay disabled.
    world->window->get_id_from_fichebutton(987654);
    QVERIFY(world->window->openedFiches.isEmpty());
    QVERIFY(world->window->isEnabled());
    QVERIFY(log.contains(QStringLiteral(" HW : Failed to connect with fiche id : 987654")));
    // The marker rule also holds when the record could not be read at all.
    QVERIFY(!QFile::exists(world->markerPath(987654)));
}

// Rows 1, 2 and 10 to 13: enabling and the progress overlay.
void TestOpenCase::wiringDrivesMainWindow()
{
    Hueward* w = world->window;
    // The new window comes wired to the main window but hidden, and it is not in openedFiches, so
    // the test owns and deletes it. Signals are public in Qt 5, which lets the test raise them
    // from outside as the window itself would.
    std::unique_ptr<fiche> f(w->createNewFiche());
    QVERIFY(f->isHidden());
    emit f->setUiInactive();
    QVERIFY(!w->isEnabled());
    emit f->setUiActive();
    QVERIFY(w->isEnabled());

    emit f->loadingStartPrincipal();
    QVERIFY(w->loadingBar->isVisible());
    emit f->loadingTextPrincipal(QStringLiteral("Synchronisation 3/7"));
    QCOMPARE(w->loadingBar->format(), QStringLiteral("Synchronisation 3/7"));
    // The step is checked against this starting value rather than an absolute number. The overlay
    // has to be started first, because steps are ignored while it is idle.
    const int before = w->loadingBar->value();
    emit f->loadingIncPrincipal(7);
    QCOMPARE(w->loadingBar->value(), before + 7);
    emit f->loadingStopPrincipal();
    QVERIFY(!w->loadingBar->isVisible());
    QVERIFY(!w->isLoading);
}

// Rows 3 to 6 and 9: the tiles.
void TestOpenCase::wiringDrivesTiles()
{
    Hueward* w = world->window;
    const uint id = world->insert(FicheSeed());
    FicheButton* own = world->addTile(id);
    // A second tile under an id that no signal below names; it shows that tile updates reach the
    // named case alone.
    FicheButton* other = world->addTile(id + 1000);
    own->setChecked(true);
    other->setChecked(true);

    std::unique_ptr<fiche> f(w->createNewFiche());
    emit f->FicheUIunselectAll();
    QVERIFY(!own->isChecked());
    QVERIFY(!other->isChecked());

    // State 4 is dropped on the ordinary route, so the tile keeps the colour of state 1. The shunt
    // signal applies the same state 4, and the colour changes.
    emit f->FicheUIsetAvancement(id, 1);
    QCOMPARE(stateColour(own), QStringLiteral("rgb(1,130,180)"));
    emit f->FicheUIsetAvancement(id, 4);
    QCOMPARE(stateColour(own), QStringLiteral("rgb(1,130,180)"));
    emit f->FicheUIsetAvancementShunt(id, 4);
    QCOMPARE(stateColour(own), QStringLiteral("rgb(17,150,12)"));
    QCOMPARE(stateColour(other), QString());

    // Row 9 rewrites the tile of an open case from its window.
    w->get_id_from_fichebutton(id);
    fiche* open = openedWindow(id);
    QVERIFY(open);
    // The fields are changed in the open window without saving, and the signal carries only the
    // id, so the new tile text can come only from the window.
    open->nom = QStringLiteral("Durand");
    open->prenom = QStringLiteral("Léa");
    open->nom_societe2 = QStringLiteral("Labo Sud");
    emit open->ficheStringChanged(id);
    // Only the beginning is compared, because the creation date follows these two lines.
    QVERIFY(own->descriptionLabel()->text().startsWith(QStringLiteral("Patient : Durand Léa\nAvec : Labo Sud\n")));

    QPointer<FicheButton> gone(own);
    emit f->FicheUIdelete(id);
    // The tile is deleted during the emission itself; no event loop runs between the signal and
    // this check. The other tile must keep its place in the layout.
    QVERIFY(gone.isNull());
    QVERIFY(w->ficheCoursLayout->indexOf(other) >= 0);
}

// Rows 14, 15, 17, 18, 19: opening, reloading, closing and disabling open cases.
void TestOpenCase::wiringDrivesOpenCases()
{
    Hueward* w = world->window;
    const uint a = world->insert(FicheSeed());
    const uint b = world->insert(FicheSeed());
    // A separate window acts as sender, so the windows being closed below are not the ones whose
    // signal is still running.
    std::unique_ptr<fiche> temporary(w->createNewFiche());

    emit temporary->reloadFiche(a); // opens
    QVERIFY(openedWindow(a));
    emit temporary->disableFiche(a);
    QVERIFY(!openedWindow(a)->ui->mainwidget->isEnabled());

    QPointer<fiche> first(openedWindow(a));
    emit temporary->ficheClose(a); // deleteLater
    QVERIFY(!w->openedFiches.contains(a));
    // ficheClose drops the case from the map at once but leaves the object alive until the event
    // loop runs. ficheCloseUpdate further down differs: there the object is already gone when the
    // signal returns.
    QVERIFY(!first.isNull());
    QTRY_VERIFY(first.isNull());

    emit temporary->reloadFiche(b);
    QPointer<fiche> second(openedWindow(b));
    QVERIFY(second);
    emit temporary->ficheCloseUpdate(b); // at once
    QVERIFY(second.isNull());
    QVERIFY(!w->openedFiches.contains(b));

    // A reload asked by the open window itself: deleted only after the emission returned.
    emit temporary->reloadFiche(a);
    QPointer<fiche> before(openedWindow(a));
    QVERIFY(before);
    // Here the sender is the window to be replaced. Deleting it inside its own emission would
    // return control into a destroyed object, so straight after the signal the map still holds the
    // old window, and the exchange happens once events are processed.
    emit before->reloadCurrentFiche(a);
    QVERIFY(!before.isNull());
    QCOMPARE(openedWindow(a), before.data());
    QTRY_VERIFY(before.isNull());
    QVERIFY(openedWindow(a));
    QVERIFY(openedWindow(a)->isOpened);

    // A second reloadFiche of an open case closes it and does not reopen it.
    emit temporary->reloadFiche(a);
    // reloadFiche acts as a toggle here, unlike reloadCurrentFiche, which ends with a new open
    // window.
    QVERIFY(!w->openedFiches.contains(a));

    // A window still being built is left alone by close, close-update and disable.
    emit temporary->reloadFiche(b);
    fiche* building = openedWindow(b);
    // Clearing the flag makes a finished window look like one still under construction; the three
    // signals must then leave it listed and enabled.
    building->isOpened = false;
    emit temporary->ficheClose(b);
    emit temporary->ficheCloseUpdate(b);
    emit temporary->disableFiche(b);
    QCOMPARE(openedWindow(b), building);
    QVERIFY(building->ui->mainwidget->isEnabled());
}

// Rows 7, 8 and 16: the device picker, mail printing and the contact change.
void TestOpenCase::wiringAsksForOtherWork()
{
    Hueward* w = world->window;
    std::unique_ptr<fiche> f(w->createNewFiche());

    // Queued before the signal, because the dialog it opens has to be dismissed by someone. The
    // wait below allows ten seconds and does not depend on the dialog opening within the emission.
    closer->rejectNext();
    emit f->demandeAjoutProthese(42);
    QVERIFY(closer->waitForHandled(1, 10000));
    QCOMPARE(closer->last().className, QStringLiteral("viewer_device"));

    DbFixture::LogCapture log;
    // Row 8 is direct: from a worker thread the slot has run once the emission returns.
    QByteArray pdf("untouched");
    // waitForFinished blocks this thread without running its event loop. A slot queued for this
    // thread could not have written the log line by the time it is checked, so passing shows a
    // direct call. The blocking also keeps the locals captured by reference alive.
    QtConcurrent::run([&] { emit f->askPrintForMail(&pdf, f.get(), true, true); }).waitForFinished();
    // f was never opened, so the request is refused and the caller's buffer keeps its content.
    QCOMPARE(pdf, QByteArray("untouched"));
    QVERIFY(log.contains(QStringLiteral("Can t print data. Fiche is not opened")));

    // An open case's window gets its order as PDF before the emission returns.
    const uint opened = world->insert(FicheSeed());
    w->get_id_from_fichebutton(opened);
    QVERIFY(openedWindow(opened));
    QByteArray mailed;
    emit openedWindow(opened)->askPrintForMail(&mailed, openedWindow(opened), false, false);
    QVERIFY2(mailed.startsWith("%PDF"), mailed.left(20).constData());

    // Row 16 rebuilds the first page from the records: a stale tile goes, the record's comes.
    const uint id = opened;
    // A tile without a record; a rebuild that merely added tiles would leave it standing.
    world->addTile(999999);
    emit f->contactChanged();
    QVERIFY(w->ficheTile(id));
    QVERIFY(!w->ficheTile(999999));
}

// Each row gives the state a transfer ends with and the look the tile must have afterwards. State
// 3 touches neither icon nor colour, state 4 changes the icon only.
void TestOpenCase::transferFromWorkerThread_data()
{
    QTest::addColumn<int>("finalState");
    QTest::addColumn<QString>("icon");   // empty: the upload icon stays
    QTest::addColumn<QString>("colour"); // empty: the colour is left as it was
    QTest::newRow("state 0") << 0 << ":/Icon/icon/null.png"
                             << "black";
    QTest::newRow("state 1") << 1 << ":/Icon/icon/cloud1.png"
                             << "rgb(1,130,180)";
    QTest::newRow("state 2") << 2 << ":/Icon/icon/cloud3.png"
                             << "rgb(17,150,12)";
    QTest::newRow("state 3") << 3 << QString() << QString();
    QTest::newRow("state 4") << 4 << ":/Icon/icon/null.png" << QString();
}

// The signals are raised on a worker thread, but tiles are widgets and may be touched only on the
// GUI thread. The slots therefore run when this thread's event loop gets to them, which is why the
// checks after each emission begin with a retrying one.
void TestOpenCase::transferFromWorkerThread()
{
    QFETCH(int, finalState);
    QFETCH(QString, icon);
    QFETCH(QString, colour);
    Hueward* w = world->window;
    // No record is inserted for this id; the refusal during the transfer comes before a record is
    // needed.
    const uint id = 321;
    FicheButton* tile = world->addTile(id);
    SQL_tools* sql = w->sqlTools;

    QtConcurrent::run([sql] { emit sql->ficheloadingStart(321); }).waitForFinished();
    QTRY_VERIFY(w->downloadList.contains(id));
    QVERIFY(!tile->isEnabled());
    // The blur marks the running transfer. A widget holds one graphics effect at a time, so the
    // fully opaque opacity effect checked at the end has taken its place.
    QVERIFY(qobject_cast<QGraphicsBlurEffect*>(tile->graphicsEffect()));
    QVERIFY(showsIcon(tile, QStringLiteral(":/Icon/icon/upload.png")));

    // Opening is refused while the transfer runs.
    w->get_id_from_fichebutton(id);
    QVERIFY(w->openedFiches.isEmpty());

    QtConcurrent::run([sql, finalState] { emit sql->ficheloadingStop(321, 0, finalState); }).waitForFinished();
    QTRY_VERIFY(!w->downloadList.contains(id));
    QVERIFY(tile->isEnabled());
    auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(tile->graphicsEffect());
    QVERIFY(opacity);
    QCOMPARE(opacity->opacity(), 1.0);
    QVERIFY(showsIcon(tile, icon.isEmpty() ? QStringLiteral(":/Icon/icon/upload.png") : icon));
    // The tile is new and no state was applied before, so an untouched colour reads as the empty
    // string.
    QCOMPARE(stateColour(tile), colour);
}

// downloadList keeps one entry per running transfer, so a case with two transfers is listed twice
// and each end removes one entry. Final states wait until the last entry is gone.
void TestOpenCase::setAvancementSkipsTransfersAndLateStates()
{
    Hueward* w = world->window;
    FicheButton* tile = world->addTile(77);
    // Two transfers of one case: the end of the first keeps the second's look.
    w->ficheLoadingStart(77);
    w->ficheLoadingStart(77);
    // Ignored, because a transfer of this case is running.
    w->FicheUIsetAvancement(77, 1);
    QCOMPARE(stateColour(tile), QString());
    w->ficheLoadingFinished(77, 0, 0);
    // One entry is left. The tile is enabled already, yet the state 0 passed to this first end has
    // not been applied.
    QCOMPARE(w->downloadList, QList<uint>({77}));
    QVERIFY(tile->isEnabled());
    QCOMPARE(stateColour(tile), QString());
    w->ficheLoadingFinished(77, 0, 0);
    QVERIFY(w->downloadList.isEmpty());
    // The second end empties the list, and now state 0 gives the tile its colour.
    QCOMPARE(stateColour(tile), QStringLiteral("black"));
    // Outside a transfer it is the state that counts: 4 is skipped and the colour stays, then 1 is
    // applied.
    w->FicheUIsetAvancement(77, 4);
    QCOMPARE(stateColour(tile), QStringLiteral("black"));
    w->FicheUIsetAvancement(77, 1);
    QCOMPARE(stateColour(tile), QStringLiteral("rgb(1,130,180)"));
    // No tile for the case: nothing changes and nothing breaks.
    w->FicheUIsetAvancementShunt(78, 1);
    w->FicheUIdelete(78);
    w->FicheUIsetIcon(78, QIcon());
    QCOMPARE(w->ficheCoursLayout->count(), 1);
}

void TestOpenCase::deleteLeavesCompareSelection()
{
    Hueward* w = world->window;
    FicheButton* tile = world->addTile(55);
    // The same tile is selected twice, so removal has to drop every entry; one left behind would
    // point to a deleted tile.
    w->compareSelection.append(tile);
    w->compareSelection.append(tile);
    // Enabled by hand, so the check below sees a real change to disabled.
    w->ui->qpbCompareFiles->setEnabled(true);
    w->FicheUIdelete(55);
    QVERIFY(w->compareSelection.isEmpty());
    QVERIFY(!w->ui->qpbCompareFiles->isEnabled());
    QCOMPARE(w->ficheCoursLayout->count(), 0);
}

void TestOpenCase::changeText_data()
{
    QTest::addColumn<QString>("collaborateur");
    QTest::addColumn<QString>("expected");
    const QDateTime when(QDate(2024, 3, 14), QTime(9, 26));
    // Built with the same format constant rather than a fixed text, so the expectation follows a
    // change of the date format.
    const QString date = when.toString(Tovik_Globals::DATE_FORMAT + QStringLiteral(" - hh:mm"));
    // Without a collaborator the first name takes an indented line of its own; with one, both
    // names share a line and the collaborator gets the second.
    QTest::newRow("no collaborator") << QString()
                                     << QStringLiteral("Patient : Lefèvre\n         Hélène\nCréée le : ") + date;
    QTest::newRow("collaborator") << QStringLiteral("Labo Sud")
                                  << QStringLiteral("Patient : Lefèvre Hélène\nAvec : Labo Sud\nCréée le : ") + date;
}

void TestOpenCase::changeText()
{
    QFETCH(QString, collaborateur);
    QFETCH(QString, expected);
    FicheButton* tile = world->addTile(88);
    world->window->FicheChangeText(88, QStringLiteral("Lefèvre"), QStringLiteral("Hélène"), collaborateur,
                                   QDateTime(QDate(2024, 3, 14), QTime(9, 26)));
    QCOMPARE(tile->descriptionLabel()->text(), expected);
}

// Counts from 1 to 8 are shown as they are, and from 9 on the text is "9+", so 9 itself already
// reads "9+". Zero and negative counts give no text.
void TestOpenCase::cloudBadge_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    for (int n = 1; n <= 8; ++n)
        QTest::newRow(qPrintable(QString::number(n))) << n << QString::number(n);
    QTest::newRow("9") << 9 << "9+";
    QTest::newRow("10") << 10 << "9+";
    QTest::newRow("250") << 250 << "9+";
    QTest::newRow("0") << 0 << QString();
    QTest::newRow("-3") << -3 << QString();
}

void TestOpenCase::cloudBadge()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(Hueward::badgeText(count), text);
    Hueward* w = world->window;
    w->setIconFicheOnCloud(count);
    const QImage shown = iconImage(w->ui->refreshFiches->icon());
    // The badge's disc sits in the top-left 60 x 60 square; its edge is red whatever the text.
    const QColor edge = shown.pixelColor(30, 3);
    // Without a text the icon must equal the plain one pixel by pixel. The bare if and else work
    // because each Qt Test macro expands to a single statement.
    if (text.isEmpty())
        QCOMPARE(shown, iconImage(QIcon(QStringLiteral(":/Icon/icon/cloud-reload.png"))));
    else
        QVERIFY2(edge.red() > 200 && edge.green() < 60 && edge.blue() < 60, qPrintable(edge.name()));
}

void TestOpenCase::cloudCountWithAutoExportRefreshes()
{
    Hueward* w = world->window;
    // The automatic refresh depends on these stored preferences as well as on the flag set next,
    // so both are prepared before the count arrives.
    QVERIFY(w->sqlTools->setProsthesistPreferencesLocal(w->company->idCloud,
                                                        QStringLiteral("prefFicheAuto:needed;prefAutoAccept:needed")));
    w->showAutoExportResult = true;
    const uint id = world->insert(FicheSeed());
    w->get_id_from_fichebutton(id);
    QVERIFY(openedWindow(id));
    // A count of 3 would normally draw a badge. Here it triggers a refresh instead, so the button
    // must show the plain icon at the end.
    w->setIconFicheOnCloud(3);
    // The refresh rebuilt the lists: open windows closed, the record's tile shown.
    QVERIFY(w->openedFiches.isEmpty());
    QVERIFY(w->ficheTile(id));
    QVERIFY(!w->showAutoExportResult);
    QCOMPARE(iconImage(w->ui->refreshFiches->icon()), iconImage(QIcon(QStringLiteral(":/Icon/icon/cloud-reload.png"))));
    // The refresh switched the flag off, and it is put back for the tests that follow.
    w->showAutoExportResult = true;
}

// Widgets need a QApplication, which this macro creates. The moc file is included because the
// Q_OBJECT class lives in a source file.
QTEST_MAIN(TestOpenCase)
#include "tst_opencase.moc"
