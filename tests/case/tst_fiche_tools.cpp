// The pointer tools of the analysis view: measuring, brightness and contrast, contour retouch,
// the shade-difference tool and the window's own close handling.

#include "casefixture.h"
#include "fiche_form.h"
#include "image.h"
#include "modalcloser.h"
#include "snakebuilder.h"

#include <QDialog>
#include <QGraphicsView>
#include <QLCDNumber>
#include <QScrollArea>
#include <QSignalSpy>

#include <algorithm>

#include <cstring>

using CaseFixture::Env;

namespace {

// A tooth that covers the view pixel (103, 58) (map row 296, column 58).
MeasurementParams toolParams()
{
    // The map is the view turned left to right: map row = 399 - view x, map column = view y. View
    // pixel (103, 58) is therefore row 296, column 58, within the rows 130 to 370 and columns 20
    // to 220 that these centres and radii span. The pointer positions used below depend on these
    // numbers.
    MeasurementParams p;
    p.centreX = 250;
    p.centreY = 120;
    p.radiusX = 120;
    p.radiusY = 100;
    p.noise = 25;
    return p;
}

// A move carries no causing button, only the state of the held ones, so the two arguments of
// QMouseEvent differ. sendEvent delivers at once: the handlers have run when this returns, and
// callers can check the window without an event loop.
void sendMouse(QWidget* viewport, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), viewport->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &e);
}

// The release passes no held buttons, since the button is already up at that moment. From (60,
// 200) to (180, 200) the first move lands on (120, 200). With equal ends the four events fall on
// one point, which is how a press without movement is played.
void drag(QWidget* viewport, QPoint from, QPoint to)
{
    sendMouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, to, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

} // namespace

// Qt Test runs the private slots in the order declared and feeds each test from the slot of the
// same name ending in _data. The environment is shared by the whole run, while a test that needs a
// record opens its own window.
class TestFicheTools : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void measuring_data();
    void measuring();
    void brightnessAndContrast();
    void contourRetouch_data();
    void contourRetouch();
    void closeIsAlwaysARequest_data();
    void closeIsAlwaysARequest();
    void targetSquare_data();
    void targetSquare();
    void hoverMeasuresTheGridSquare();
    void dragFixesTheTarget();
    void deltaEGrades_data();
    void deltaEGrades();
    void colourSpaceSwitchClears();
    void helpDialog();

private:
    // Returns null when the window could not be opened. QVERIFY cannot be used in a function that
    // returns a value, so callers check the pointer before they use it.
    std::unique_ptr<fiche> openTool();
    std::unique_ptr<Env> env;
    // Id of the record last inserted by openTool; the tests use it to read the database column
    // again and to check the id carried by signals.
    uint lastId = 0;
};

void TestFicheTools::initTestCase()
{
    // Built here and not in a constructor so that a failure is reported with its reason. When
    // initTestCase fails, Qt Test runs none of the test functions.
    env = std::make_unique<Env>();
    QVERIFY2(env->ok(), qPrintable(env->error()));
}

void TestFicheTools::init()
{
    // This is the environment's own reset, called through the pointer before each test and each
    // data row. The one in cleanupTestCase, written with a dot, destroys the environment instead.
    env->reset();
}

void TestFicheTools::cleanupTestCase()
{
    env.reset();
}

// Inserts a new record with the tooth of toolParams, keeps its id in lastId, opens it and brings
// page 0 of the tool box to the front.
std::unique_ptr<fiche> TestFicheTools::openTool()
{
    FicheSeed seed;
    seed.id_dent = 21;
    lastId = env->insert(CaseFixture::record(seed, toolParams()));
    auto w = env->openFully(lastId);
    if (w)
        w->ui->toolBox->setCurrentIndex(0);
    return w;
}

void TestFicheTools::measuring_data()
{
    // 5.1 mm is 0.2008 inch, but the row expects 0.20: the displayed number is rounded to two
    // decimals in inches, and the 1e-9 tolerance of the test would refuse the unrounded value.
    QTest::addColumn<bool>("inches");
    QTest::addColumn<int>("length");
    QTest::addColumn<double>("shown");
    QTest::newRow("120 pixels in mm") << false << 120 << 5.1;
    QTest::newRow("120 pixels in inches") << true << 120 << 0.20;
    QTest::newRow("no move in mm") << false << 0 << 0.0;
    QTest::newRow("no move in inches") << true << 0 << 0.0;
}

void TestFicheTools::measuring()
{
    QFETCH(bool, inches);
    QFETCH(int, length);
    QFETCH(double, shown);
    // The preference has to be set before the window opens, because mesureEnPouces is checked
    // straight after opening.
    if (inches)
        env->setPreferences("prefMeasureUnit:inch");
    auto w = openTool();
    QVERIFY(w);
    QCOMPARE(w->mesureEnPouces, inches);
    w->ui->butMeasuring->click();
    QCOMPARE(w->ui->swColorTools->currentIndex(), 3);
    QVERIFY(w->ui->butImage->isChecked());
    QCOMPARE(w->ui->lcdMeasuredDistance->value(), 0.0);
    QWidget* view = w->ui->imageCommande->viewport();
    // A measure may start outside the tooth and the line follows the pointer unclamped.
    drag(view, QPoint(60, 200), QPoint(60 + length, 200));
    QVERIFY(w->measureLine->isVisible());
    QCOMPARE(w->measureLine->line().length(), double(length));
    // The release at the end of the drag must have ended the measure, while the line itself stays
    // visible until another tool is chosen.
    QVERIFY(!w->measuring);
    // The absolute tolerance also suits the rows that expect 0, where the relative comparison
    // QCOMPARE makes for doubles would accept nothing but an exact zero.
    QVERIFY(qAbs(w->ui->lcdMeasuredDistance->value() - shown) < 1e-9);
    // Another tool hides the line.
    w->ui->but1zone->click();
    QVERIFY(!w->measureLine->isVisible());
}

void TestFicheTools::brightnessAndContrast()
{
    auto w = openTool();
    QVERIFY(w);
    w->ui->butAnalyseBlWh->click();
    QCOMPARE(w->ui->swColorTools->currentIndex(), 2);
    // A separate ColorTools object works out the expected pictures from the window's imageDent, so
    // the tool's slider wiring and its picture are checked together.
    const ColorTools defaults;
    w->ui->hsLuminosite->setValue(80);
    QCOMPARE(w->ui->sbLuminosite->value(), 80);
    QImage expected = defaults.adjustBrightnessAndContrast(w->imageDent, 80, 50);
    QCOMPARE(w->imageAffichee, expected);
    // imageAffichee keeps the orientation of the map; just the background shown in the view is
    // mirrored left to right. Both have to follow a change of the sliders.
    QCOMPARE(w->viewBackground(), expected.mirrored(true, false).convertToFormat(QImage::Format_RGB32));
    // The first change went from slider to spin box, this one goes from spin box to slider, which
    // covers the link in both directions.
    w->ui->sbContraste->setValue(20);
    QCOMPARE(w->ui->hsContraste->value(), 20);
    // Computed from the untouched imageDent with both current values (80 and 20), not from the
    // picture adjusted before: successive changes must not add up.
    expected = defaults.adjustBrightnessAndContrast(w->imageDent, 80, 20);
    QCOMPARE(w->imageAffichee, expected);
    // Choosing the tool again puts both back to 50.
    w->ui->butAnalyseBlWh->click();
    QCOMPARE(w->ui->hsLuminosite->value(), 50);
    QCOMPARE(w->ui->hsContraste->value(), 50);
    QCOMPARE(w->imageAffichee, defaults.adjustBrightnessAndContrast(w->imageDent, 50, 50));
}

void TestFicheTools::contourRetouch_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted") << true;
    QTest::newRow("cancelled") << false;
}

void TestFicheTools::contourRetouch()
{
    QFETCH(bool, accept);
    auto w = openTool();
    QVERIFY(w);
    const QByteArray before = env->column(lastId, "typeContour").toByteArray();
    // The retouched contour: the stored one moved by 5 rows.
    resultSnake moved = *w->contour;
    // x holds the map row, and the subtraction is cut back to 16 bits: an x of 4 would become
    // 65535. The tooth starts near row 130, so its contour stays far from that limit.
    for (int i = 0; i < moved.nbPixels; ++i)
        moved.points[i].x = quint16(moved.points[i].x - 5);
    QSignalSpy reload(w.get(), &fiche::reloadCurrentFiche);
    ModalCloser closer;
    // The handler has to be in place before the click, since the modal editor keeps click() from
    // returning until it is closed. Returning false refuses a box that is not the contour editor.
    closer.handleNext([&](QWidget* box) {
        auto* editor = qobject_cast<snakeBuilder*>(box);
        if (!editor)
            return false;
        // The contour is put straight into the editor instead of being drawn with the mouse, so
        // what is checked is what the window does with the editor's result.
        editor->contour = moved;
        if (accept)
            editor->accept();
        else
            editor->reject();
        return true;
    });
    w->ui->butContour->click();
    QCOMPARE(closer.handledCount(), 1);
    // Cancelling must leave no trace: no request to reload, and the stored column identical byte
    // for byte to what it was before the click.
    if (!accept) {
        QCOMPARE(reload.count(), 0);
        QCOMPARE(env->column(lastId, "typeContour").toByteArray(), before);
        return;
    }
    QCOMPARE(reload.count(), 1);
    QCOMPARE(reload.at(0).at(0).toUInt(), lastId);
    const QByteArray stored = env->column(lastId, "typeContour").toByteArray();
    QCOMPARE(stored.size(), 8008);
    // The window's own copy of the contour must match the database, otherwise a later save from
    // this window could write the old one back.
    QCOMPARE(stored, w->typeContour);
    // Reopened, the record decodes the new contour.
    auto again = env->openFully(lastId);
    QVERIFY(again);
    // memcmp covers the whole structure, including the points beyond nbPixels. It can succeed
    // because moved was copied whole from the window's contour before its used points were
    // shifted.
    QCOMPARE(std::memcmp(again->contour, &moved, sizeof moved), 0);
}

void TestFicheTools::closeIsAlwaysARequest_data()
{
    QTest::addColumn<bool>("loading");
    QTest::newRow("open") << false;
    QTest::newRow("loading") << true;
}

void TestFicheTools::closeIsAlwaysARequest()
{
    QFETCH(bool, loading);
    auto w = openTool();
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    if (loading)
        w->loadingStartFiche(true);
    QSignalSpy closed(w.get(), &fiche::ficheClose);
    // close() returns false because the window refuses the close event. It only emits ficheClose
    // with its record id and stays visible, leaving the closing to whoever receives the signal.
    QVERIFY(!w->close());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).toUInt(), lastId);
    QVERIFY(w->isVisible());
    if (loading)
        w->loadingStopFiche(true);
}

// QRect built from two points includes both corners, so (100, 56) to (103, 59) is 4 x 4 pixels.
// Without movement the square snaps to a grid of 4: 103 / 4 = 25, times 4 is 100, and 58 / 4 = 14,
// times 4 is 56.
void TestFicheTools::targetSquare_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("current");
    QTest::addColumn<QRect>("square");
    QTest::newRow("hover") << QPoint(103, 58) << QPoint(103, 58) << QRect(QPoint(100, 56), QPoint(103, 59));
    // The pointer moved 30 and 40 pixels, but the square stops at 20 x 20.
    QTest::newRow("drag down right") << QPoint(100, 100) << QPoint(130, 140)
                                     << QRect(QPoint(100, 100), QPoint(119, 119));
    // Dragging upwards gives a square that lies wholly above the pressed row: 11 x 11 pixels, rows
    // 88 to 98 for a press at row 100.
    QTest::newRow("drag up") << QPoint(100, 100) << QPoint(110, 90) << QRect(QPoint(100, 88), QPoint(110, 98));
    // A movement of 2 pixels still gives the smallest square, 4 x 4.
    QTest::newRow("narrow drag") << QPoint(100, 100) << QPoint(102, 100) << QRect(QPoint(100, 100), QPoint(103, 103));
    // (0, 0) to (-1, -1) is Qt's null rectangle, the answer when no target can be taken. In the
    // next row the press is far from the border and the pointer at x 395 is enough to refuse it.
    QTest::newRow("near the edge") << QPoint(4, 100) << QPoint(4, 100) << QRect(QPoint(0, 0), QPoint(-1, -1));
    QTest::newRow("far edge") << QPoint(100, 100) << QPoint(395, 100) << QRect(QPoint(0, 0), QPoint(-1, -1));
}

void TestFicheTools::targetSquare()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, current);
    QFETCH(QRect, square);
    auto w = env->window();
    // Slots 0 and 1 hold the pressed point, 2 and 3 the current one. They are set directly, so the
    // geometry is checked without mouse events.
    w->ecartRectCoords[0] = press.x();
    w->ecartRectCoords[1] = press.y();
    w->ecartRectCoords[2] = current.x();
    w->ecartRectCoords[3] = current.y();
    QCOMPARE(w->getEcartTeinteRectangle(), square);
}

void TestFicheTools::hoverMeasuresTheGridSquare()
{
    auto w = openTool();
    QVERIFY(w);
    QVERIFY(w->ui->butEcartsTeinte->isEnabled());
    w->ui->butEcartsTeinte->click();
    QCOMPARE(w->ui->swColorTools->currentIndex(), 1);
    QWidget* view = w->ui->imageCommande->viewport();
    sendMouse(view, QEvent::MouseMove, QPoint(103, 58), Qt::NoButton);
    QCOMPARE(w->ecartRect->rect(), QRectF(100, 56, 4, 4));
    QVERIFY(w->ecartRect->isVisible());
    QCOMPARE(w->cursor().shape(), Qt::BlankCursor);

    // The mean gum-corrected spectrum of the 16 pixels, as L*a*b*, with the gum coefficients
    // of the raw planes worked out here.
    image routines;
    // The expected values below are worked out with the intensity routines, so they hold only if
    // the record carries intensity planes.
    QVERIFY(w->isIntensityLambdas);
    Map400 coefficients;
    routines.calcul_Carte_Coef(w->maskDent, w->vecteurGencive, w->lambdasBrutes.list(), coefficients);
    // With coefficients that are zero everywhere the comparison could pass without saying anything
    // about the gum correction.
    QVERIFY(std::any_of(coefficients.begin(), coefficients.end(), [](int c) { return c != 0; }));
    qint64 sums[6] = {};
    for (int x = 100; x <= 103; ++x)
        for (int y = 56; y <= 59; ++y) {
            // View columns 100 to 103 are map rows 299 to 296. Each pixel gets its own gum curve,
            // from its coefficient and the integer mean of its six values, which is then taken off
            // band by band.
            int v[6], total = 0;
            for (int k = 0; k < 6; ++k)
                total += v[k] = w->lambdasBrutes.band(k).at(399 - x, y);
            int g[6];
            routines.traitement_decalage_courbe_gencive_Intensite(coefficients.at(399 - x, y), w->vecteurGencive,
                                                                  total / 6, g);
            for (int k = 0; k < 6; ++k)
                sums[k] += v[k] - g[k];
        }
    QVector<int> mean(6);
    // The division comes last and drops the fraction: the 16 corrected values are summed first,
    // and dividing pixel by pixel would give other numbers.
    for (int k = 0; k < 6; ++k)
        mean[k] = int(sums[k] / 16);
    float L, a, b;
    w->colorTools.spectrumToLab(mean, L, a, b);
    QCOMPARE(w->ui->qlCIELLValue->text(), QString::number(L, 'f', 1));
    QCOMPARE(w->ui->qlCIEACValue->text(), QString::number(a, 'f', 1));
    QCOMPARE(w->ui->qlCIEBHValue->text(), QString::number(b, 'f', 1));

    // The nearest shade of the 4 x 4-block map and its difference.
    ShadeMap400 map;
    routines.getCarteTeinteIntensity(map.grid(), 4, w->analyse->teintiers[0], w->lambdasBrutes.list(),
                                     w->vecteurGencive, w->carteCoef);
    // Rows 296 to 299 and columns 56 to 59 form one block of the map, because 296 and 56 are
    // multiples of 4. The view's grid square and the map's block thus cover the same 16 pixels.
    const int n = map.at(399 - 100, 56);
    const shade_entry& shade = w->analyse->teintiers[0].shades[n];
    QCOMPARE(w->ui->labToolShade->text(), shade.name);
    const float deltaE = w->colorTools.deltaE94(L, a, b, shade.L, shade.a, shade.b);
    QCOMPARE(w->ui->labToolDeltaE->text(), QString(QChar(0x0394)) + "E = " + QString::number(deltaE, 'f', 1));
    QCOMPARE(w->ui->labToolDeltaE->styleSheet(), fiche::deltaEStyle(deltaE));
    QCOMPARE(w->ui->labEcartTeinteLMin->text(), QStringLiteral("-25"));
    QCOMPARE(w->ui->labEcartTeinteBMax->text(), QStringLiteral("25"));
    // isHidden() looks at the label's own flag and not at its parents, so the answer does not
    // depend on the window being on screen.
    QVERIFY(!w->ui->labDeltaESlider->isHidden());
    QVERIFY(w->ui->labDeltaESlider->pixmap() && !w->ui->labDeltaESlider->pixmap()->isNull());

    // Lch: same difference, other values.
    w->ui->rbToolLch->click();
    sendMouse(view, QEvent::MouseMove, QPoint(103, 58), Qt::NoButton);
    float Lc, C, h;
    // The chroma and hue are derived from the L, a, b found above. The hue is expected as 0 when
    // both a and b are below 0.5, where the colour is close to grey.
    w->colorTools.labToLch(L, a, b, Lc, C, h);
    if (a < 0.5f && b < 0.5f)
        h = 0;
    QCOMPARE(w->ui->labAC->text(), QStringLiteral("c"));
    QCOMPARE(w->ui->qlCIEACValue->text(), QString::number(C, 'f', 1));
    QCOMPARE(w->ui->qlCIEBHValue->text(), QString::number(h, 'f', 1));
    QCOMPARE(w->ui->labToolDeltaE->text(), QString(QChar(0x0394)) + "E = " + QString::number(deltaE, 'f', 1));

    // Leaving the tooth with the left button held clears the displays.
    sendMouse(view, QEvent::MouseMove, QPoint(390, 390), Qt::LeftButton);
    // View point (390, 390) is map row 9, column 390, outside the tooth in both directions.
    QCOMPARE(w->ui->labToolShade->text(), QString());
    QVERIFY(!w->ecartRect->isVisible());
}

void TestFicheTools::dragFixesTheTarget()
{
    auto w = openTool();
    QVERIFY(w);
    w->ui->butEcartsTeinte->click();
    QWidget* view = w->ui->imageCommande->viewport();
    drag(view, QPoint(100, 50), QPoint(120, 70));
    // The release fixes the square. From here on ecartRectDefined decides whether a hover may move
    // it.
    QVERIFY(w->ecartRectDefined);
    QCOMPARE(w->ecartRect->rect(), QRectF(100, 50, 20, 20));
    // A dragged square shows the values only.
    QVERIFY(w->ui->labToolShade->isHidden());
    // 0.0 is what the display shows once cleared, so any other text proves that the dragged square
    // was measured.
    QVERIFY(w->ui->qlCIELLValue->text() != QStringLiteral("0.0"));
    // Hovering no longer moves it, and the cursor is the arrow.
    sendMouse(view, QEvent::MouseMove, QPoint(103, 58), Qt::NoButton);
    QCOMPARE(w->ecartRect->rect(), QRectF(100, 50, 20, 20));
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    // The next press inside the tooth releases it.
    sendMouse(view, QEvent::MouseButtonPress, QPoint(103, 58), Qt::LeftButton);
    QVERIFY(!w->ecartRectDefined);
}

void TestFicheTools::deltaEGrades_data()
{
    QTest::addColumn<float>("deltaE");
    QTest::addColumn<QString>("style");
    // Each limit belongs to the grade above it: 2.59 is green and 2.6 already yellow. As a float
    // 2.6 is about 2.5999999, so the comparison has to be made in float; against a double 2.6 this
    // row would come out green.
    QTest::newRow("2.59") << 2.59f << "color: green;";
    QTest::newRow("2.6") << 2.6f << "color: yellow;";
    QTest::newRow("4.89") << 4.89f << "color: yellow;";
    QTest::newRow("4.9") << 4.9f << "color: red;";
    QTest::newRow("7.99") << 7.99f << "color: red;";
    QTest::newRow("8.0") << 8.0f << "color: black;";
    QTest::newRow("0") << 0.0f << "color: green;";
}

void TestFicheTools::deltaEGrades()
{
    QFETCH(float, deltaE);
    QFETCH(QString, style);
    QCOMPARE(fiche::deltaEStyle(deltaE), style);
}

void TestFicheTools::colourSpaceSwitchClears()
{
    auto w = openTool();
    QVERIFY(w);
    w->ui->butEcartsTeinte->click();
    sendMouse(w->ui->imageCommande->viewport(), QEvent::MouseMove, QPoint(103, 58), Qt::NoButton);
    // The display must hold a shade first, or the check that switching empties it would prove
    // nothing.
    QVERIFY(!w->ui->labToolShade->text().isEmpty());
    w->ui->rbToolLch->setChecked(true);
    QCOMPARE(w->ui->labToolShade->text(), QString());
    QCOMPARE(w->ui->qlCIELLValue->text(), QStringLiteral("0.0"));
    QCOMPARE(w->ui->labCIEAC->text(), QStringLiteral("c"));
    QCOMPARE(w->ui->labCIEBH->text(), QStringLiteral("h"));
    w->ui->rbToolLab->setChecked(true);
    QCOMPARE(w->ui->labCIEAC->text(), QStringLiteral("a"));
    QCOMPARE(w->ui->labCIEBH->text(), QStringLiteral("b"));
}

void TestFicheTools::helpDialog()
{
    auto w = env->window();
    ModalCloser closer;
    QString seen;
    // The values are gathered while the dialog is open and compared after it has closed: the check
    // macros return without a value and cannot stand in a handler that returns a bool.
    closer.handleNext([&](QWidget* box) {
        auto* d = qobject_cast<QDialog*>(box);
        if (!d || d->objectName() != "EcartTeinteInfo")
            return false;
        auto* scroll = d->findChild<QScrollArea*>();
        // Joined by bars in this order: title, context help button (0 for none), size, horizontal
        // scroll bar switched off (1 for yes), and the texts of two labels. One comparison then
        // shows them together when it fails.
        seen = d->windowTitle() + "|" + QString::number(d->windowFlags().testFlag(Qt::WindowContextHelpButtonHint))
               + "|" + QString::number(d->width()) + "x" + QString::number(d->height()) + "|"
               + QString::number(scroll && scroll->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) + "|"
               + d->findChild<QLabel*>("label_5")->text() + "|" + d->findChild<QLabel*>("label_11")->text();
        // Rejecting ends the modal loop and lets click() return, so everything has to be read from
        // the dialog before this.
        d->reject();
        return true;
    });
    w->ui->tbEcartTeinteInfo->click();
    QCOMPARE(closer.handledCount(), 1);
    QCOMPARE(closer.last().className + "/" + closer.last().title, QStringLiteral("QDialog/Information"));
    QCOMPARE(seen, QStringLiteral("Information|0|700x650|1|Bon|+a*\nRouge"));
}

QTEST_MAIN(TestFicheTools)
#include "tst_fiche_tools.moc"
