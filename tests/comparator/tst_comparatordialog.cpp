/*
 * Drives a window that compares up to three tooth measurements, from the case rows in a local
 * database to the texts in its tables. Most tests insert synthetic cases, open the window on their
 * ids, click its buttons by object name and read views, zones and table cells back. Clicks and
 * swaps can rebuild widgets through the event loop, so the helpers let pending events run before
 * anything is looked up. The database fixture and guide files are made once, while the case table
 * and SQL_tools are renewed before each test.
 */
#include "comparatorfixture.h"

#include <comparatordialog.h>
#include <goldenimage.h>
#include <image.h>
#include <modalcloser.h>
#include <sql_tools.h>

#include <QAction>
#include <QFile>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QtTest>

#include <memory>

// The comparator window over the program's own database server, offscreen: files, views,
// swaps and captions, the guide menu, comparison zones, and the value tables.
class TestComparatorDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void twoCases();
    void importUpToThree();
    void importFailureShowsBox();
    void unloadableCaseSkipped();
    void guideMenu();
    void swapAndCaptions();
    void deletesItselfOnClose();
    void outsideTextsStayPlain();
    void zoneGeometry_data();
    void zoneGeometry();
    void clamp_data();
    void clamp();
    void lockMirroring_data();
    void lockMirroring();
    void tabs_data();
    void tabs();
    void tabSurvivesRecompute();
    void swapReversesDifferences();
    void zoneValues_data();
    void zoneValues();
    void zoneRunsMatchEveryPixel_data();
    void zoneRunsMatchEveryPixel();
    void tableExample();
    void noGuideInstalled();

private:
    // Inserts a synthetic case and returns its id, or 0 with a warning when the insertion failed.
    uint insertCase(const MeasurementParams& p = MeasurementParams(), FicheSeed card = FicheSeed());
    // Opens and shows a window owned by the caller. It works on the shared SQL_tools object, so it
    // must be gone before init() or cleanupTestCase() replaces or resets that.
    std::unique_ptr<ComparatorDialog> open(const QList<uint>& ids);
    QString exportFile(uint id);

    // Declared before sql, so that sql is destroyed first even when cleanupTestCase() has not run.
    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
    QTemporaryDir dir;
};

namespace {

// Finds a descendant by type and object name. The warning names the missing widget, since most
// callers use the result without testing it and would otherwise crash without a hint.
template <class T>
T* child(QWidget* w, const QString& name)
{
    T* c = w->findChild<T*>(name);
    if (!c)
        qWarning() << "no child" << name;
    return c;
}

// Deferred deletions are not carried out by processEvents() here, so they are delivered
// explicitly. The first pass lets handlers run that may schedule deletions, the last one handles
// what the deletions themselves have posted.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QList<QGraphicsView*> views(ComparatorDialog* d)
{
    // Views that are waiting for deletion are still children and would be counted, so they are
    // flushed first. The tests use the order of the result as the order of the files.
    settle();
    return child<QWidget>(d, "qwFileImages")->findChildren<QGraphicsView*>();
}

QList<QToolButton*> swapButtons(ComparatorDialog* d)
{
    settle();
    QList<QToolButton*> out;
    // The same container holds other tool buttons, such as the captions, so the swap buttons are
    // picked by the start of their object name.
    for (QToolButton* b : child<QWidget>(d, "qwFileImages")->findChildren<QToolButton*>())
        if (b->objectName().startsWith("swapButton_"))
            out << b;
    return out;
}

QTabWidget* tabWidget(ComparatorDialog* d)
{
    return child<QTabWidget>(d, "qtwValueTables");
}

QTableWidget* table(ComparatorDialog* d, int index)
{
    // Null when there is no such tab or its page is not a table; cell() accepts that.
    return qobject_cast<QTableWidget*>(tabWidget(d)->widget(index));
}

QString cell(QTableWidget* t, int r, int c)
{
    // The marker text separates a cell without an item from a cell whose text is empty.
    // noGuideInstalled() relies on that difference.
    return t && t->item(r, c) ? t->item(r, c)->text() : QString("<none>");
}

// A tool tip as its reader sees it.
QString tipText(const QWidget* w)
{
    // The tool tip is parsed as HTML and reduced to plain text, so escaped characters in a
    // patient's name come back as they were typed.
    return QTextDocumentFragment::fromHtml(w->toolTip()).toPlainText();
}

void click(ComparatorDialog* d, const char* button)
{
    child<QToolButton>(d, button)->click();
    settle();
}

// A tooth in the high data rows (the left of the display picture) on a dark background,
// without gum, so that nothing shifts the band values.
MeasurementParams leftTooth()
{
    MeasurementParams p;
    p.gumSide = MeasurementParams::GumSide::None;
    p.centreX = 300;
    p.radiusX = 60;
    p.centreY = 200;
    p.radiusY = 100;
    return p;
}

} // namespace

void TestComparatorDialog::initTestCase()
{
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
    // Each window loads the guides from the folder beside the program, so the files have to exist
    // before the first one is opened.
    QVERIFY(ComparatorFixture::writeGuides(ComparatorFixture::defaultGuides()));
    QVERIFY(dir.isValid());
}

void TestComparatorDialog::init()
{
    // Runs before each test function and again before each data row, so row counts and ids do not
    // depend on earlier tests.
    fx->clearLocal({"fiche"});
    sql = std::make_unique<SQL_tools>();
    sql->updateVersion(1.201f);
}

void TestComparatorDialog::cleanupTestCase()
{
    // The SQL object goes before the database fixture it was working beside, in the reverse order
    // of their creation.
    sql.reset();
    fx.reset();
}

uint TestComparatorDialog::insertCase(const MeasurementParams& p, FicheSeed card)
{
    const uint id = fx->insertLocal("fiche", ComparatorFixture::caseRow(MeasurementBuilder(p), card));
    if (!id)
        qWarning() << fx->lastError();
    return id;
}

std::unique_ptr<ComparatorDialog> TestComparatorDialog::open(const QList<uint>& ids)
{
    auto d = std::make_unique<ComparatorDialog>(nullptr, sql.get(), ids);
    // The unique_ptr owns the window. With delete-on-close left on, closing it would delete it a
    // second time.
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    d->show();
    settle();
    return d;
}

QString TestComparatorDialog::exportFile(uint id)
{
    // A folder of its own for each id, so that the single file found there must be the one just
    // exported.
    const QString folder = dir.path() + "/f" + QString::number(id);
    if (!sql->saveficheUser(folder, 1, id, 0, "Patient"))
        return QString();
    const QStringList f = QDir(folder).entryList(QDir::Files);
    // An empty string stands for a failed export and also for a folder that does not hold exactly
    // one file.
    return f.size() == 1 ? folder + "/" + f.first() : QString();
}

// ---- Window -----------------------------------------------------------------------------

void TestComparatorDialog::twoCases()
{
    const QList<uint> ids{insertCase(), insertCase()};
    {
        // The form's size; shown, the layout may need more height.
        ComparatorDialog unshown(nullptr, sql.get(), ids);
        // The window is on the stack, so it must not delete itself when closed.
        unshown.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(unshown.size(), QSize(1279, 654));
    }
    auto d = open(ids);
    QCOMPARE(d->objectName(), QString("ComparatorDialog"));
    QCOMPARE(d->windowTitle(), QString("Comparateur"));
    // Only the width is compared once the window is shown, as the height may have grown.
    QCOMPARE(d->width(), 1279);
    QCOMPARE(d->compareFiles().size(), 2);
    QVERIFY(child<QToolButton>(d.get(), "qtbImportTargetFile")->isEnabled());
    for (const char* b : {"qtbSliderTool", "qtbOneZoneTool", "qtbThreeZonesTool"})
        QVERIFY2(child<QToolButton>(d.get(), b)->isEnabled(), b);
    QVERIFY(!child<QToolButton>(d.get(), "qtbPrintReport")->isEnabled());
    QCOMPARE(views(d.get()).size(), 2);
    QCOMPARE(swapButtons(d.get()).size(), 1);
    QCOMPARE(child<QStackedWidget>(d.get(), "qswTools")->currentIndex(), 0);
    for (const QGraphicsView* v : views(d.get())) {
        QCOMPARE(v->size(), QSize(300, 300));
        // At 0.74 a 300 pixel view spans about 405 scene units, enough for coordinates up to 399,
        // the right edge used in the clamp tests.
        QCOMPARE(v->transform().m11(), 0.74);
        // In the picture mode the scenes hold no items; zones appear only with a zone tool.
        QCOMPARE(v->scene()->items().size(), 0);
    }
    // The slider page: one slider between the two files.
    click(d.get(), "qtbSliderTool");
    QCOMPARE(child<QStackedWidget>(d.get(), "qswTools")->currentIndex(), 1);
    QCOMPARE(child<QWidget>(d.get(), "qwSliderToolPage")->findChildren<QLabel*>().size(), 1);
    QVERIFY(!child<QWidget>(d.get(), "qwZoneTypeWidget")->isVisible());
    click(d.get(), "qtbOneZoneTool");
    QCOMPARE(child<QStackedWidget>(d.get(), "qswTools")->currentIndex(), 2);
    QVERIFY(child<QWidget>(d.get(), "qwZoneTypeWidget")->isVisible());
    QVERIFY(child<QToolButton>(d.get(), "qtbPrintReport")->isEnabled());
    // The window as its user sees it in the three-zone mode.
    click(d.get(), "qtbThreeZonesTool");
    GOLDEN_COMPARE_WITH(d->grab().toImage(), "window-three-zones", (GoldenImage::Options{8, 400}));
}

void TestComparatorDialog::importUpToThree()
{
    const uint a = insertCase(), b = insertCase();
    FicheSeed card;
    card.nom = "Importé";
    const uint c = insertCase(MeasurementParams(), card);
    const QString path = exportFile(c);
    QVERIFY(!path.isEmpty());
    // The row is removed after the export, so the third case can only come from the file.
    QVERIFY(fx->execLocal("DELETE FROM fiche WHERE idFiche = ?", {c}));

    auto d = open({a, b});
    ModalCloser closer;
    // The answer is queued before the click, because the file dialog would block the click until
    // it is closed.
    closer.selectFileNext(path);
    click(d.get(), "qtbImportTargetFile");
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.last().className, QString("QFileDialog"));
    QCOMPARE(d->compareFiles().size(), 3);
    QCOMPARE(d->compareFiles().last().data.nom, QString("Importé"));
    QCOMPARE(views(d.get()).size(), 3);
    QCOMPARE(swapButtons(d.get()).size(), 2);
    // Three files are the limit, so the import button is switched off.
    QVERIFY(!child<QToolButton>(d.get(), "qtbImportTargetFile")->isEnabled());
    QCOMPARE(child<QToolButton>(d.get(), "fileCaption_2")->text(), QString("Acquisition 3"));
    // Still two rows: importing for a comparison does not store the case in the database.
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM fiche").toInt(), 2);
}

void TestComparatorDialog::importFailureShowsBox()
{
    const QString garbage = dir.path() + "/broken.file-user-TOVIK";
    QFile f(garbage);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Two tab-separated fields and a line end, which is not a readable export.
    f.write("x\ty\n");
    f.close();

    auto d = open({insertCase(), insertCase()});
    ModalCloser closer;
    // Answers are used in the order they are queued: first the file dialog, then the error box.
    closer.selectFileNext(garbage);
    closer.clickNext(QMessageBox::Ok);
    click(d.get(), "qtbImportTargetFile");
    QVERIFY(closer.waitForHandled(2));
    QCOMPARE(closer.unexpectedCount(), 0);
    QCOMPARE(closer.last().title, QString("Erreur"));
    QCOMPARE(closer.last().text, QString("Erreur de chargement du fichier"));
    QCOMPARE(d->compareFiles().size(), 2);
    QCOMPARE(views(d.get()).size(), 2);

    // A cancelled dialog changes nothing and shows no box.
    closer.rejectNext();
    click(d.get(), "qtbImportTargetFile");
    QCOMPARE(closer.unexpectedCount(), 0);
    // Two dialogs from the failed import plus the cancelled file dialog. A fourth would mean that
    // cancelling also raised an error box.
    QCOMPARE(closer.handledCount(), 3);
    QCOMPARE(d->compareFiles().size(), 2);
}

void TestComparatorDialog::unloadableCaseSkipped()
{
    MeasurementParams old;
    old.newFormat = false;
    // Of three ids only the first can be loaded: the second case has the old measurement format
    // and the last id does not exist. The window opens all the same and leaves them out.
    auto d = open({insertCase(), insertCase(old), 4000000u});
    QCOMPARE(d->compareFiles().size(), 1);
    QCOMPARE(views(d.get()).size(), 1);
    QCOMPARE(swapButtons(d.get()).size(), 0);
    QVERIFY(child<QToolButton>(d.get(), "qtbImportTargetFile")->isEnabled());
    // One file cannot be compared with anything, so the comparing tools stay off while the import
    // remains possible.
    for (const char* b : {"qtbSliderTool", "qtbOneZoneTool", "qtbThreeZonesTool"})
        QVERIFY2(!child<QToolButton>(d.get(), b)->isEnabled(), b);
}

void TestComparatorDialog::guideMenu()
{
    auto d = open({insertCase(), insertCase()});
    QMenu* menu = child<QToolButton>(d.get(), "qtbShadeGuideSelector")->menu();
    QVERIFY(menu);
    QStringList names, texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) {
            names << a->objectName();
            texts << a->text();
        }
    // The first entry has no object name: it is a disabled title that shows the chosen guide. The
    // others carry the guide's index in their names.
    QCOMPARE(names, QStringList({"", "selectTeintier_0", "selectTeintier_1", "selectTeintier_2"}));
    QCOMPARE(texts, QStringList({"Teintier : Alpha", "Alpha", "Bravo", "Charlie"}));
    QVERIFY(!menu->actions().first()->isEnabled());
    QCOMPARE(d->selectedGuideIndex(), 0);

    click(d.get(), "qtbOneZoneTool");
    // Row 2, column 1 is the shade found for the first file. The zone lies over the tooth, whose
    // spectrum is exactly shade T of the first guide.
    QCOMPARE(cell(table(d.get(), 0), 2, 1), QString("T"));
    menu->findChild<QAction*>("selectTeintier_2")->trigger();
    QCOMPARE(d->selectedGuideIndex(), 2);
    QCOMPARE(menu->actions().first()->text(), QString("Teintier : Charlie"));
    // The tables are recomputed as soon as the guide changes: the same zone now gives C1, the only
    // shade of the third guide.
    QCOMPARE(cell(table(d.get(), 0), 2, 1), QString("C1"));
}

void TestComparatorDialog::swapAndCaptions()
{
    FicheSeed first, second;
    first.nom = "Aubert";
    // A tooth id of 0 means no tooth and is shown as a dash; 1121 in the second case is shown as
    // 21.
    first.id_dent = 0;
    first.date_creation = QDateTime(QDate(2024, 2, 3), QTime(10, 0), Qt::UTC);
    second.nom = "Bernard";
    second.id_dent = 1121;
    auto d = open({insertCase(MeasurementParams(), first), insertCase(MeasurementParams(), second)});
    QList<QGraphicsView*> v = views(d.get());
    QCOMPARE(v.size(), 2);
    QVERIFY2(tipText(v[0]).startsWith("Patient: Aubert - Dent: - - Date: "), qPrintable(tipText(v[0])));
    QMenu* menu = child<QToolButton>(d.get(), "fileCaption_0")->menu();
    QStringList entries;
    for (QAction* a : menu->actions()) {
        entries << a->text();
        QVERIFY(!a->isEnabled());
    }
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0], QString("Patient: Aubert"));
    QCOMPARE(entries[1], QString("Dent: -"));
    // Only the start and the year are compared, which leaves the date format and the time zone
    // open.
    QVERIFY(entries[2].startsWith("Date: ") && entries[2].contains("2024"));

    swapButtons(d.get()).first()->click();
    settle();
    // The swap exchanges the files and then numbers them again, so position stays equal to the
    // index. The caption text belongs to the place and remains Acquisition 1, while its menu and
    // the tool tip follow the file.
    QCOMPARE(d->compareFiles()[0].data.nom, QString("Bernard"));
    QCOMPARE(d->compareFiles()[0].position, 0);
    QCOMPARE(d->compareFiles()[1].position, 1);
    v = views(d.get());
    QVERIFY2(tipText(v[0]).startsWith("Patient: Bernard - Dent: 21 - "), qPrintable(tipText(v[0])));
    QCOMPARE(child<QToolButton>(d.get(), "fileCaption_0")->text(), QString("Acquisition 1"));
    QCOMPARE(child<QToolButton>(d.get(), "fileCaption_0")->menu()->actions()[0]->text(), QString("Patient: Bernard"));
}

void TestComparatorDialog::outsideTextsStayPlain()
{
    FicheSeed card;
    // A name with markup and an ampersand meets two different rules: the tool tip could read it as
    // HTML, and a menu entry could take the ampersand for a shortcut mark.
    card.nom = "<b>Ann</b> & Co";
    auto d = open({insertCase(MeasurementParams(), card), insertCase()});
    const QGraphicsView* v = views(d.get())[0];
    QVERIFY2(tipText(v).startsWith("Patient: <b>Ann</b> & Co - Dent: "), qPrintable(tipText(v)));
    QAction* patient = child<QToolButton>(d.get(), "fileCaption_0")->menu()->actions()[0];
    QCOMPARE(ModalCloser::withoutMarks(patient->text()), QString("Patient: <b>Ann</b> & Co"));
    // In a menu text a doubled ampersand is drawn as a single one, so the user sees the name
    // unchanged.
    QCOMPARE(patient->text(), QString("Patient: <b>Ann</b> && Co"));
}

void TestComparatorDialog::deletesItselfOnClose()
{
    // Created with plain new and with delete-on-close left as the window sets it. The QPointer
    // becomes null when the object is destroyed, so no delete is needed here.
    QPointer<ComparatorDialog> d = new ComparatorDialog(nullptr, sql.get(), {insertCase(), insertCase()});
    d->show();
    settle();
    d->close();
    // The deletion happens in the event loop after close() has returned, hence the waiting check.
    QTRY_VERIFY(d.isNull());
}

// ---- Zones ------------------------------------------------------------------------------

void TestComparatorDialog::zoneGeometry_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("oval");
    QTest::addColumn<int>("plus");
    QTest::addColumn<int>("minus");
    QTest::addColumn<QStringList>("expected"); // name x y w h colour, in rank order
    // A click changes the offset by 5, within -25 to 25. The offset is added to the width and the
    // zone grows around its centre: at 25 the width is 100 + 25 = 125 and x is 150 - 12.5 = 137.5,
    // rounded to 138.
    QTest::newRow("global, offset 0") << "qtbOneZoneTool" << true << 0 << 0
                                      << QStringList{"Global 150 150 100 100 #ff0000"};
    QTest::newRow("global, offset 25") << "qtbOneZoneTool" << false << 5 << 0
                                       << QStringList{"Global 138 138 125 125 #ff0000"};
    QTest::newRow("global, sixth plus changes nothing")
        << "qtbOneZoneTool" << true << 6 << 0 << QStringList{"Global 138 138 125 125 #ff0000"};
    // Seven clicks would reach -35 but the offset stops at -25, which leaves 75 for the size.
    QTest::newRow("global, offset -25") << "qtbOneZoneTool" << true << 0 << 7
                                        << QStringList{"Global 163 163 75 75 #ff0000"};
    QTest::newRow("three, offset 0") << "qtbThreeZonesTool" << true << 0 << 0
                                     << QStringList{"Zone 1 175 137 50 25 #ff0000", "Zone 2 175 187 50 25 #00ff00",
                                                    "Zone 3 175 237 50 25 #0000ff"};
    QTest::newRow("three, offset -25") << "qtbThreeZonesTool" << false << 0 << 5
                                       << QStringList{"Zone 1 188 143 25 12 #ff0000", "Zone 2 188 193 25 12 #00ff00",
                                                      "Zone 3 188 243 25 12 #0000ff"};
    // Two clicks up and one down give 5. The width is 50 + 5 = 55, the height is half of that cut
    // down from 27.5 to 27, and x is 175 - 2.5 = 172.5, rounded to 173.
    QTest::newRow("three, offset 5") << "qtbThreeZonesTool" << true << 2 << 1
                                     << QStringList{"Zone 1 173 136 55 27 #ff0000", "Zone 2 173 186 55 27 #00ff00",
                                                    "Zone 3 173 236 55 27 #0000ff"};
}

void TestComparatorDialog::zoneGeometry()
{
    QFETCH(QString, mode);
    QFETCH(bool, oval);
    QFETCH(int, plus);
    QFETCH(int, minus);
    QFETCH(QStringList, expected);
    auto d = open({insertCase(), insertCase()});
    click(d.get(), qPrintable(mode));
    click(d.get(), oval ? "qtbOvalZoneType" : "qtbRectZoneType");
    for (int i = 0; i < plus; ++i)
        click(d.get(), "qtbZoneSizePlus");
    for (int i = 0; i < minus; ++i)
        click(d.get(), "qtbZoneSizeMinus");
    // Each file carries its own set of zones, and all sets must be equal.
    for (const FileInfoStruct& f : d->compareFiles()) {
        QStringList got;
        for (QGraphicsItem* item : ComparatorDialog::zoneItems(f)) {
            auto* shape = dynamic_cast<QAbstractGraphicsShapeItem*>(item);
            QVERIFY(shape);
            // Settles the item's real type, on which the static casts below depend.
            QCOMPARE(oval, dynamic_cast<QGraphicsEllipseItem*>(item) != nullptr);
            const QRectF r =
                oval ? static_cast<QGraphicsEllipseItem*>(item)->rect() : static_cast<QGraphicsRectItem*>(item)->rect();
            // The rectangle starts at the item's origin, so pos() alone tells where the zone is.
            QCOMPARE(r.topLeft(), QPointF(0, 0));
            QCOMPARE(shape->pen().width(), 2);
            QCOMPARE(shape->pen().capStyle(), Qt::SquareCap);
            QCOMPARE(shape->pen().joinStyle(), Qt::BevelJoin);
            QCOMPARE(shape->brush().style(), Qt::NoBrush);
            QVERIFY(item->flags() & QGraphicsItem::ItemIsMovable);
            // Qt reports position changes to an item only when this flag is set.
            QVERIFY(item->flags() & QGraphicsItem::ItemSendsGeometryChanges);
            got << QString("%1 %2 %3 %4 %5 %6")
                       .arg(item->data(Qt::UserRole).toString())
                       .arg(item->pos().x())
                       .arg(item->pos().y())
                       .arg(r.width())
                       .arg(r.height())
                       .arg(shape->pen().color().name());
        }
        QCOMPARE(got, expected);
    }
}

void TestComparatorDialog::clamp_data()
{
    QTest::addColumn<QRectF>("rect"); // the item's rectangle (pen 2 adds 1 on every side)
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<QPointF>("expected");
    // Scene bounding rectangle 300..420 horizontally: x 300 - 420 + 399.
    QTest::newRow("past the right edge") << QRectF(0, 0, 119, 50) << QPointF(301, 100) << QPointF(279, 100);
    // ... and vertically: 398, not 399.
    QTest::newRow("past the bottom edge") << QRectF(0, 0, 50, 119) << QPointF(100, 301) << QPointF(100, 278);
    QTest::newRow("past the top-left corner") << QRectF(0, 0, 100, 100) << QPointF(-30, -12) << QPointF(0, 0);
    // With the pen the item covers y from 349 to 450, so y becomes 349 - 450 + 398 = 297. Both
    // axes are corrected in the same call.
    QTest::newRow("left and bottom") << QRectF(0, 0, 100, 100) << QPointF(-3, 350) << QPointF(0, 297);
    QTest::newRow("inside") << QRectF(0, 0, 100, 100) << QPointF(150, 150) << QPointF(150, 150);
    // With the pen the item covers x from 297 to 398, which is still within 399, so nothing moves.
    QTest::newRow("touching the right edge") << QRectF(0, 0, 100, 100) << QPointF(298, 10) << QPointF(298, 10);
}

void TestComparatorDialog::clamp()
{
    QFETCH(QRectF, rect);
    QFETCH(QPointF, pos);
    QFETCH(QPointF, expected);
    // A window without files is enough, because checkItem() is given an item from a scene made
    // here.
    auto d = open({});
    QGraphicsScene scene;
    auto* item = new QGraphicsRectItem(rect);
    // The pen has to be the one used for the zones, since its width is part of the bounding
    // rectangle that is being limited.
    item->setPen(QPen(QBrush(Qt::red), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    scene.addItem(item);
    item->setPos(pos);
    d->checkItem(item);
    QCOMPARE(item->pos(), expected);
}

void TestComparatorDialog::lockMirroring_data()
{
    QTest::addColumn<bool>("lock");
    QTest::newRow("locked") << true;
    QTest::newRow("unlocked") << false;
}

void TestComparatorDialog::lockMirroring()
{
    QFETCH(bool, lock);
    auto d = open({insertCase(), insertCase(), insertCase()});
    click(d.get(), "qtbThreeZonesTool");
    if (lock)
        click(d.get(), "qtbLockZoneSize");
    // The middle file is used, so that mirroring has to reach a file before it and one after it.
    QGraphicsItem* moved = ComparatorDialog::zoneItems(d->compareFiles()[1])[1];
    QCOMPARE(moved->data(Qt::UserRole).toString(), QString("Zone 2"));
    moved->setPos(120, 260);
    // Leaves time for a wrong mirroring to show up in the unlocked row, where the expected
    // position is already there at the start.
    QTest::qWait(100);
    const QPointF target = lock ? QPointF(120, 260) : QPointF(175, 187);
    for (int f : {0, 2}) {
        const QVector<QGraphicsItem*> items = ComparatorDialog::zoneItems(d->compareFiles()[f]);
        QTRY_COMPARE(items[1]->pos(), target);
        // Only the zone of the same rank follows; its neighbours stay where they were.
        QCOMPARE(items[0]->pos(), QPointF(175, 137));
        QCOMPARE(items[2]->pos(), QPointF(175, 237));
    }
    // A zone dragged out of the picture comes back inside, and the others follow it.
    moved->setPos(390, 395);
    // The zone is 50 x 25 and its pen adds 1 on each side. It covers x from 389 to 440, giving 389
    // - 440 + 399 = 348, and y from 394 to 420, giving 394 - 420 + 398 = 372.
    QTRY_COMPARE(moved->pos(), QPointF(348, 372));
    if (lock)
        QTRY_COMPARE(ComparatorDialog::zoneItems(d->compareFiles()[2])[1]->pos(), QPointF(348, 372));

    // A new mode puts every zone back at its start.
    click(d.get(), "qtbOneZoneTool");
    click(d.get(), "qtbThreeZonesTool");
    // The zones are asked for again instead of using the earlier pointer, which does not have to
    // survive a change of mode.
    QCOMPARE(ComparatorDialog::zoneItems(d->compareFiles()[1])[1]->pos(), QPointF(175, 187));
}

// ---- Tables -----------------------------------------------------------------------------

void TestComparatorDialog::tabs_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("columns");
    // A table has one column for the row names and three for each zone: 4 for one zone, 10 for
    // three. There is a tab for each pair of files, neighbours first.
    QTest::newRow("two files, one zone") << 2 << "qtbOneZoneTool" << QStringList{"1 - 2"} << 4;
    QTest::newRow("three files, three zones")
        << 3 << "qtbThreeZonesTool" << QStringList{"1 - 2", "2 - 3", "1 - 3"} << 10;
    QTest::newRow("three files, pictures") << 3 << "qtbImageTool" << QStringList{} << 0;
    QTest::newRow("three files, slider") << 3 << "qtbSliderTool" << QStringList{} << 0;
}

void TestComparatorDialog::tabs()
{
    QFETCH(int, files);
    QFETCH(QString, mode);
    QFETCH(QStringList, titles);
    QFETCH(int, columns);
    QList<uint> ids;
    for (int i = 0; i < files; ++i)
        ids << insertCase();
    auto d = open(ids);
    // Starting in the three-zone mode fills the tabs, so the picture and slider rows prove that
    // the tables are removed and not just that none were made.
    click(d.get(), "qtbThreeZonesTool");
    click(d.get(), qPrintable(mode));
    QStringList got;
    for (int i = 0; i < tabWidget(d.get())->count(); ++i)
        got << tabWidget(d.get())->tabText(i);
    QCOMPARE(got, titles);
    for (int i = 0; i < titles.size(); ++i) {
        QTableWidget* t = table(d.get(), i);
        // The rows are the zone name, the acquisition titles, the shade, L, a, b, and the total
        // difference.
        QCOMPARE(t->rowCount(), 7);
        QCOMPARE(t->columnCount(), columns);
        QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(t->horizontalHeader()->isHidden() && t->verticalHeader()->isHidden());
        QCOMPARE(QStringList({cell(t, 2, 0), cell(t, 3, 0), cell(t, 4, 0), cell(t, 5, 0)}),
                 QStringList({"Teinte", "L", "a", "b"}));
        QCOMPARE(t->rowSpan(0, 0), 2);
        const QStringList numbers = titles[i].split(" - ");
        for (int z = 0; z < (columns - 1) / 3; ++z) {
            // First column of the zone's group: 1, 4 and 7. It holds the first file, the next one
            // the second file, and the third one the difference.
            const int c = 3 * z + 1;
            // The zone name above and the total difference below each stretch over the group's
            // three columns.
            QCOMPARE(t->columnSpan(0, c), 3);
            QCOMPARE(t->columnSpan(6, c), 3);
            QCOMPARE(cell(t, 1, c), "Acquisition " + numbers[0]);
            QCOMPARE(cell(t, 1, c + 1), "Acquisition " + numbers[1]);
            QCOMPARE(cell(t, 1, c + 2), QString("Δ"));
            QCOMPARE(cell(t, 2, c + 2), QString("-"));
            QCOMPARE(cell(t, 6, c), QString("ΔE= 0.0")); // the same measurement on both sides
            QCOMPARE(t->item(6, c)->background().color(), QColor(53, 82, 100));
        }
        if (columns == 10) {
            QCOMPARE(cell(t, 0, 1), QString("Zone 1"));
            QCOMPARE(t->item(0, 1)->foreground().color(), QColor(Qt::red));
            QCOMPARE(cell(t, 0, 4), QString("Zone 2"));
            QCOMPARE(t->item(0, 4)->foreground().color(), QColor(Qt::green));
            QCOMPARE(cell(t, 0, 7), QString("Zone 3"));
            QCOMPARE(t->item(0, 7)->foreground().color(), QColor(Qt::blue));
        }
    }
}

void TestComparatorDialog::tabSurvivesRecompute()
{
    auto d = open({insertCase(), insertCase(), insertCase()});
    click(d.get(), "qtbThreeZonesTool");
    tabWidget(d.get())->setCurrentIndex(1);
    QTableWidget* before = table(d.get(), 1);
    // The end of a drag over a view recomputes the tables.
    QWidget* viewport = views(d.get())[0]->viewport();
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
    settle();
    QCOMPARE(tabWidget(d.get())->count(), 3);
    // A different table object shows that the tabs were really rebuilt, so the kept index below is
    // not simply an untouched widget.
    QVERIFY(table(d.get(), 1) != before);
    QCOMPARE(tabWidget(d.get())->currentIndex(), 1);
    QCOMPARE(tabWidget(d.get())->tabText(1), QString("2 - 3"));
    // A new guide keeps it as well.
    child<QToolButton>(d.get(), "qtbShadeGuideSelector")->menu()->findChild<QAction*>("selectTeintier_1")->trigger();
    QCOMPARE(tabWidget(d.get())->currentIndex(), 1);
}

void TestComparatorDialog::swapReversesDifferences()
{
    MeasurementParams light = leftTooth(), dark = leftTooth();
    // Lower values than the default tooth, so this case is the darker one. The difference is
    // second minus first, and L must therefore be negative while the light case comes first.
    dark.toothSpectrum = {300, 320, 340, 360, 380, 400};
    auto d = open({insertCase(light), insertCase(dark)});
    click(d.get(), "qtbOneZoneTool");
    for (const FileInfoStruct& f : d->compareFiles())
        ComparatorDialog::zoneItems(f)[0]->setPos(50, 150);
    QTest::mouseRelease(views(d.get())[0]->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    settle();
    const QString dL = cell(table(d.get(), 0), 3, 3);
    const QString dE = cell(table(d.get(), 0), 6, 1);
    // A value that rounds to zero would make the comparison of signs below meaningless.
    QVERIFY2(dL.startsWith("-") && dL != "-0.0", qPrintable(dL));

    swapButtons(d.get()).first()->click();
    settle();
    // The zones are placed over the tooth again after the swap, so that both runs measure the same
    // area.
    for (const FileInfoStruct& f : d->compareFiles())
        ComparatorDialog::zoneItems(f)[0]->setPos(50, 150);
    QTest::mouseRelease(views(d.get())[0]->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    settle();
    QCOMPARE(tabWidget(d.get())->tabText(0), QString("1 - 2"));
    // Dropping the minus sign gives the expected text: -5.0 must have become 5.0. The total
    // difference has no direction and stays the same.
    QCOMPARE(cell(table(d.get(), 0), 3, 3), dL.mid(1));
    QCOMPARE(cell(table(d.get(), 0), 6, 1), dE);
}

void TestComparatorDialog::zoneValues_data()
{
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<bool>("overTooth");
    QTest::addColumn<bool>("calibration");
    QTest::newRow("over the tooth (left of the display)") << QPointF(50, 150) << true << true;
    QTest::newRow("over the background (right)") << QPointF(250, 150) << false << true;
    // Without the calibration record L, a and b are expected to be 0, yet the shade is still
    // found, so matching a shade does not depend on them.
    QTest::newRow("no calibration record") << QPointF(50, 150) << true << false;
}

void TestComparatorDialog::zoneValues()
{
    QFETCH(QPointF, pos);
    QFETCH(bool, overTooth);
    QFETCH(bool, calibration);
    MeasurementParams p = leftTooth();
    p.withCalibrationRecord = calibration;
    auto d = open({insertCase(p), insertCase(p)});
    click(d.get(), "qtbOneZoneTool");
    const FileInfoStruct& file = d->compareFiles()[0];
    QVector<QGraphicsItem*> items = ComparatorDialog::zoneItems(file);
    items[0]->setPos(pos);
    // Called directly to get the unrounded values; the table shows only one decimal.
    const QVector<ComparatorZoneValues> v = d->calculateZonesValues(file.data, items);
    QCOMPARE(v.size(), 1);
    QCOMPARE(v[0].zoneName, QString("Global"));
    // The first guide holds the tooth and background spectra exactly, so the name tells which area
    // the zone has covered.
    QCOMPARE(v[0].shadeName, QString(overTooth ? "T" : "B"));
    // Stays at zero when there is no calibration record, which is then the expected result.
    double L = 0, a = 0, b = 0;
    if (calibration)
        ComparatorFixture::referenceLab(overTooth ? p.toothSpectrum : p.backgroundSpectrum, p.white, p.gain,
                                        p.normaliser, L, a, b);
    QVERIFY2(std::abs(v[0].L - L) < 0.05, qPrintable(QString("%1 %2").arg(v[0].L).arg(L)));
    QVERIFY2(std::abs(v[0].a - a) < 0.05, qPrintable(QString("%1 %2").arg(v[0].a).arg(a)));
    QVERIFY2(std::abs(v[0].b - b) < 0.05, qPrintable(QString("%1 %2").arg(v[0].b).arg(b)));

    // The table shows the same values.
    ComparatorDialog::zoneItems(d->compareFiles()[1])[0]->setPos(pos);
    // The release lets the window recompute, now with the zones of both files at the same place.
    QTest::mouseRelease(views(d.get())[1]->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    settle();
    QTableWidget* t = table(d.get(), 0);
    QCOMPARE(cell(t, 3, 1), QString::number(v[0].L, 'f', 1));
    // A value that rounds to zero shows no sign.
    QString shownB = QString::number(v[0].b, 'f', 1);
    if (shownB == "-0.0")
        shownB = "0.0";
    // Column 2 belongs to the second file. It can be compared with the first file's values because
    // both cases hold the same measurement under the same zone position.
    QCOMPARE(cell(t, 5, 2), shownB);
}

void TestComparatorDialog::zoneRunsMatchEveryPixel_data()
{
    QTest::addColumn<bool>("ellipse");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QPointF>("pos");
    QTest::newRow("circle") << true << QRectF(0, 0, 100, 100) << QPointF(150, 150);
    QTest::newRow("flat ellipse, odd size") << true << QRectF(0, 0, 37, 18) << QPointF(201, 77);
    // From (320, 330) a size of 125 reaches x 445 and y 455, beyond the picture, so this row
    // covers zones at the border.
    QTest::newRow("ellipse at the bottom-right corner") << true << QRectF(0, 0, 125, 125) << QPointF(320, 330);
    QTest::newRow("square") << false << QRectF(0, 0, 75, 75) << QPointF(12, 260);
    QTest::newRow("flat rectangle") << false << QRectF(0, 0, 25, 12) << QPointF(188, 143);
}

void TestComparatorDialog::zoneRunsMatchEveryPixel()
{
    // The zones' pixels are summed run by run; an item of the same outline that is neither an
    // ellipse nor a rectangle item is tested pixel by pixel. Noise makes every pixel count.
    QFETCH(bool, ellipse);
    QFETCH(QRectF, rect);
    QFETCH(QPointF, pos);
    MeasurementParams p;
    // On an even area a run that is one pixel too long or short would give nearly the same mean;
    // noise lets such an error show.
    p.noise = 60;
    auto d = open({insertCase(p)});
    const FileInfoStruct& file = d->compareFiles()[0];
    const QPen pen(QBrush(Qt::red), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    QAbstractGraphicsShapeItem* zone = ellipse
                                           ? static_cast<QAbstractGraphicsShapeItem*>(new QGraphicsEllipseItem(rect))
                                           : new QGraphicsRectItem(rect);
    QPainterPath outline;
    if (ellipse)
        outline.addEllipse(rect);
    else
        outline.addRect(rect);
    auto* path = new QGraphicsPathItem(outline);
    for (QAbstractGraphicsShapeItem* item : {zone, static_cast<QAbstractGraphicsShapeItem*>(path)}) {
        item->setPen(pen);
        item->setPos(pos);
        item->setData(Qt::UserRole, "Global");
        // The scene takes ownership of both items.
        file.scene->addItem(item);
    }
    // Equal outlines are the condition for the whole comparison: after this, a difference can only
    // come from the way the pixels are collected.
    QCOMPARE(zone->shape(), path->shape());
    const QVector<ComparatorZoneValues> runs = d->calculateZonesValues(file.data, {zone});
    const QVector<ComparatorZoneValues> pixels = d->calculateZonesValues(file.data, {path});
    // Both items must also end at the same place, otherwise the two sums would cover different
    // pixels.
    QCOMPARE(zone->pos(), path->pos());
    QCOMPARE(runs[0].L, pixels[0].L);
    QCOMPARE(runs[0].a, pixels[0].a);
    QCOMPARE(runs[0].b, pixels[0].b);
    QCOMPARE(runs[0].shadeName, pixels[0].shadeName);
}

void TestComparatorDialog::tableExample()
{
    // The table is filled from values made by hand, so the window needs no files.
    auto d = open({});
    FileInfoStruct f1, f2;
    f1.position = 0;
    f2.position = 1;
    ComparatorZoneValues z1{"Global", "A2", 70.0f, 0.0f, 0.0f};
    ComparatorZoneValues z2{"Global", "A3", 72.5f, 3.0f, 4.0f};
    ComparatorZoneValues other{"Cervical", "B1", 60.0f, 1.0f, 1.0f};
    QTableWidget t;
    // Zones are paired by their order in the two vectors. Two pairs give 1 + 2 * 3 = 7 columns.
    d->showZoneValues(f1, f2, {z1, other}, {z2, other}, &t);
    QCOMPARE(t.rowCount(), 7);
    QCOMPARE(t.columnCount(), 7);
    QCOMPARE(cell(&t, 0, 1), QString("Global"));
    QCOMPARE(t.item(0, 1)->foreground().color(), QColor(Qt::red));
    QCOMPARE(QStringList({cell(&t, 2, 1), cell(&t, 2, 2), cell(&t, 2, 3)}), QStringList({"A2", "A3", "-"}));
    QCOMPARE(QStringList({cell(&t, 3, 1), cell(&t, 3, 2), cell(&t, 3, 3)}), QStringList({"70.0", "72.5", "2.5"}));
    QCOMPARE(QStringList({cell(&t, 4, 1), cell(&t, 4, 2), cell(&t, 4, 3)}), QStringList({"0.0", "3.0", "3.0"}));
    QCOMPARE(QStringList({cell(&t, 5, 1), cell(&t, 5, 2), cell(&t, 5, 3)}), QStringList({"0.0", "4.0", "4.0"}));
    // The root of 2.5 squared + 3 squared + 4 squared is the root of 31.25, or 5.59, shown as 5.6.
    QCOMPARE(cell(&t, 6, 1), QString("ΔE= 5.6"));
    QCOMPARE(t.item(3, 3)->background().color(), QColor(53, 82, 100));
    QCOMPARE(t.item(1, 1)->textAlignment(), int(Qt::AlignCenter));
    QCOMPARE(t.item(3, 2)->textAlignment(), int(Qt::AlignCenter));
    // A zone with another name: its values, no colour.
    QCOMPARE(cell(&t, 0, 4), QString("Cervical"));
    QCOMPARE(t.item(0, 4)->foreground().style(), Qt::NoBrush);
    QCOMPARE(cell(&t, 2, 5), QString("B1"));
    // The unknown name does not stop the calculation: both sides are the same values, so the
    // difference is zero.
    QCOMPARE(cell(&t, 6, 4), QString("ΔE= 0.0"));

    // Vectors that cannot be paired leave the table as it was.
    QTableWidget empty;
    // One zone against two, and then no zones at all: in both calls the table keeps its zero rows.
    d->showZoneValues(f1, f2, {z1}, {z1, z2}, &empty);
    d->showZoneValues(f1, f2, {}, {}, &empty);
    QCOMPARE(empty.rowCount(), 0);
}

void TestComparatorDialog::noGuideInstalled()
{
    // An empty list leaves an empty guide folder.
    QVERIFY(ComparatorFixture::writeGuides({}));
    auto d = open({insertCase(), insertCase()});
    // The window has read the folder while opening, so the guides can be put back at once. Doing
    // it before the checks matters, because a failed check leaves the function immediately.
    QVERIFY(ComparatorFixture::writeGuides(ComparatorFixture::defaultGuides()));
    // -1 stands for no guide, so an index must be tested before it is used.
    QCOMPARE(d->selectedGuideIndex(), -1);
    QMenu* menu = child<QToolButton>(d.get(), "qtbShadeGuideSelector")->menu();
    QCOMPARE(menu->actions().size(), 2); // the title entry and the separator
    click(d.get(), "qtbThreeZonesTool");
    QTableWidget* t = table(d.get(), 0);
    QVERIFY(t);
    // The shade cell exists but is empty; a missing cell would read as the marker text of cell().
    // Zones and differences work without a guide.
    QCOMPARE(cell(t, 2, 1), QString());
    QCOMPARE(cell(t, 6, 1), QString("ΔE= 0.0"));
}

QTEST_MAIN(TestComparatorDialog)
#include "tst_comparatordialog.moc"
