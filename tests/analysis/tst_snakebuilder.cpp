/*
 * Drives the snakeBuilder dialog with simulated mouse events and checks the contour it yields, the
 * points it keeps and the pixels it paints. Every test after the resource setup builds its own
 * Fixture, presses on the label or buttons, then reads the dialog's state back. Two coordinate
 * systems run through the checks: presses and manualPoints() use label columns, contour.points
 * uses map columns, with map x = 399 - label x and y unchanged. A BoxCloser has to be alive before
 * a click that may open a message box, because the click does not return until that box is closed.
 */
#include "snakebuilder.h"

#include "resources/resources_init.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
// Qt's offscreen platform plugin never frees its screen objects; nothing of ours to report.
extern "C" const char *__asan_default_options()
{
    // Only leak detection is switched off; the sanitizer's other checks still apply.
    return "detect_leaks=0";
}
#endif

namespace {

// Closes every modal message box that opens while it lives and remembers what it showed.
class BoxCloser
{
public:
    // A modal box runs its own event loop, in which this timer keeps firing, so the box is closed
    // while the click that opened it is still being handled. The lambda captures this, which holds
    // because the timer is a member and the connection ends with it.
    BoxCloser()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Null both when nothing modal is open and when the modal widget is of another kind;
            // such a widget is left alone.
            if (!box)
                return;
            // The box is read before done(), which hands control back to the code that opened it.
            titles << box->windowTitle();
            texts << box->text();
            styles << box->styleSheet();
            box->done(QMessageBox::Ok);
        });
        timer.start(10);
    }
    QTimer timer;
    QStringList titles;
    QStringList texts;
    QStringList styles;
};

// A 400 x 400 tooth mask ([x][y], the caller's layout) holding a disc.
class ToothMask
{
public:
    // Inside the disc the mask holds 1, elsewhere 0. The row pointers in rows point into data, so
    // data must never be resized, and a copied ToothMask would still point into the original's
    // pixels.
    ToothMask(double cx, double cy, double r) : data(400 * 400, 0), rows(400)
    {
        for (int x = 0; x < 400; ++x) {
            rows[x] = data.data() + x * 400;
            for (int y = 0; y < 400; ++y)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    rows[x][y] = 1;
        }
    }
    quint8 **get() { return rows.data(); }
    bool tooth(int x, int y) const { return x >= 0 && y >= 0 && x < 400 && y < 400 && data[x * 400 + y]; }

private:
    std::vector<quint8> data;
    std::vector<quint8 *> rows;
};

QImage testPicture()
{
    QImage img(400, 400, QImage::Format_ARGB32);
    img.fill(QColor(128, 120, 110));
    return img;
}

// The map disc (220, 200) appears at label column 179.
constexpr double discX = 220, discY = 200, discR = 90;

// The order of the members matters: dlg is built from mask and picture, so they are declared first
// and outlive it. The label and button pointers belong to the dialog and are found by object name;
// renaming a widget leaves its pointer null.
struct Fixture
{
    Fixture() : mask(discX, discY, discR), picture(testPicture()), dlg(picture, mask.get())
    {
        dlg.show();
        label = dlg.findChild<QLabel *>(QStringLiteral("target"));
        butPoint = dlg.findChild<QToolButton *>(QStringLiteral("butPoint"));
        butCourbe = dlg.findChild<QToolButton *>(QStringLiteral("butCourbe"));
        butVal = dlg.findChild<QToolButton *>(QStringLiteral("butVal"));
    }
    void manual() { QTest::mouseClick(butCourbe, Qt::LeftButton); }
    // Takes label coordinates, not map ones: press(179, 200) lands on the centre of the map disc.
    void press(int lx, int ly, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mousePress(label, b, Qt::NoModifier, QPoint(lx, ly));
        QTest::mouseRelease(label, b, Qt::NoModifier, QPoint(lx, ly));
    }
    // QImage comparison also compares formats, so the pixmap is converted to the format of
    // testPicture() before the two can be equal.
    QImage shown() const { return label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32); }
    // The key changes when the label is given a new pixmap, even one with identical pixels, so it
    // reveals a redraw that a comparison of images would miss.
    qint64 shownKey() const { return label->pixmap(Qt::ReturnByValue).cacheKey(); }
    // Counts exact matches only; a blended or partly transparent shade of the colour is not
    // counted.
    int countColour(QRgb c) const
    {
        const QImage img = shown();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) == c;
        return n;
    }

    ToothMask mask;
    QImage picture;
    snakeBuilder dlg;
    QLabel *label = nullptr;
    QToolButton *butPoint = nullptr;
    QToolButton *butCourbe = nullptr;
    QToolButton *butVal = nullptr;
};

const QRgb blue = 0xff0000ffu;
const QRgb green = 0xff00ff00u;

} // namespace

// Each slot ending in _data supplies the rows for the test of the same name. As a new Fixture is
// built for each row, no points or contour carry over from one row to the next.
class TestSnakeBuilder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void construction();
    void edgePressesIgnored_data();
    void edgePressesIgnored();
    void automaticContour_data();
    void automaticContour();
    void automaticContourOutsideToothIsDropped();
    void manualClosing_data();
    void manualClosing();
    void fourPointsNeverClose();
    void closedPolygonIgnoresLeftPressesRightReopens();
    void deletingOnlyPointShowsBarePicture();
    void manualPointCap();
    void manualContourStopsAt2000Pixels();
    void validate_data();
    void validate();
    void modeButtonKeepsContour();
};

void TestSnakeBuilder::initTestCase()
{
    // Must run before any dialog is tested: construction() looks up an icon under the resource
    // path.
    chromalyneInitResources();
}

void TestSnakeBuilder::construction()
{
    Fixture f;
    QCOMPARE(f.dlg.windowTitle(), QStringLiteral("Retouche contour"));
    QCOMPARE(f.dlg.objectName(), QStringLiteral("snakeBuilder"));
    QVERIFY(f.label);
    QCOMPARE(f.label->size(), QSize(400, 400));
    QCOMPARE(f.dlg.minimumSize(), QSize(438, 541));
    QCOMPARE(f.dlg.maximumSize(), QSize(438, 541));
    QVERIFY(f.butPoint->isChecked());
    QVERIFY(!f.butCourbe->isChecked());
    QVERIFY(QFile::exists(QStringLiteral(":/Icon/icon/iconeContour.png")));
    QVERIFY(!f.dlg.windowIcon().isNull());
    QVERIFY(!(f.dlg.windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(f.dlg.windowFlags() & Qt::WindowMinimizeButtonHint);
    // QCOMPARE wants the same type on both sides, hence the int() around the pixel count here and
    // below.
    QCOMPARE(int(f.dlg.contour.nbPixels), 0);
    QCOMPARE(f.shown(), f.picture);
    // The mode buttons exclude each other.
    f.manual();
    QVERIFY(f.butCourbe->isChecked());
    QVERIFY(!f.butPoint->isChecked());
}

// The rows expect 10 to 390 to be accepted on both axes, with x tested after mirroring. Label
// column 9 becomes 390 and is taken, while label column 390 becomes 9 and is refused. That is why
// the limits in x look shifted by one against those in y.
void TestSnakeBuilder::edgePressesIgnored_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<bool>("taken");
    QTest::newRow("x 5 (mirrored 394)") << QPoint(5, 200) << false;
    QTest::newRow("x 9 (mirrored 390)") << QPoint(9, 200) << true;
    QTest::newRow("x 389 (mirrored 10)") << QPoint(389, 200) << true;
    QTest::newRow("x 390 (mirrored 9)") << QPoint(390, 200) << false;
    QTest::newRow("y 9") << QPoint(200, 9) << false;
    QTest::newRow("y 10") << QPoint(200, 10) << true;
    QTest::newRow("y 390") << QPoint(200, 390) << true;
    QTest::newRow("y 391") << QPoint(200, 391) << false;
}

void TestSnakeBuilder::edgePressesIgnored()
{
    QFETCH(QPoint, press);
    QFETCH(bool, taken);
    Fixture f;
    // Automatic mode: a taken press always redraws the label, even without a contour.
    const qint64 before = f.shownKey();
    f.press(press.x(), press.y());
    QCOMPARE(f.shownKey() != before, taken);

    f.manual();
    f.press(press.x(), press.y());
    // Manual points are kept in label coordinates, so the stored point equals the press without
    // mirroring.
    QCOMPARE(f.dlg.manualPoints().size(), taken ? 1 : 0);
    if (taken)
        QCOMPARE(f.dlg.manualPoints().first(), press);
}

void TestSnakeBuilder::automaticContour_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
}

void TestSnakeBuilder::automaticContour()
{
    QFETCH(int, button);
    Fixture f;
    // Label (183, 194) is map (216, 194), about 7 pixels off the disc's centre, so the contour has
    // to be found from a start that is not centred.
    f.press(399 - int(discX) + 4, int(discY) - 6, Qt::MouseButton(button));
    const resultSnake &c = f.dlg.contour;
    // More than 100 pixels is also what validate() demands, so this contour could be accepted.
    QVERIFY2(c.nbPixels > 100, qPrintable(QString::number(c.nbPixels)));

    // The contour follows the disc of the map (not its mirror image) to within 2 pixels.
    for (int i = 0; i < c.nbPixels; ++i) {
        // Distances from 87.5 to 92.5 pass. The mirrored disc would be centred on column 179, 41
        // columns away, so a contour traced without undoing the mirror fails clearly.
        const double d = std::hypot(c.points[i].x - discX, c.points[i].y - discY);
        QVERIFY2(std::abs(d - discR) <= 2.5, qPrintable(QString("pixel %1 at %2 from the centre").arg(i).arg(d)));
    }
    // ... and is painted blue at the mirrored label position.
    const QImage img = f.shown();
    for (int i = 0; i < c.nbPixels; ++i)
        QCOMPARE(img.pixel(399 - c.points[i].x, c.points[i].y), blue);
    QVERIFY(f.dlg.manualPoints().isEmpty());
}

void TestSnakeBuilder::automaticContourOutsideToothIsDropped()
{
    Fixture f;
    // Map (49, 50) is about 227 pixels from the disc's centre, far beyond its radius of 90.
    f.press(350, 50);
    QCOMPARE(int(f.dlg.contour.nbPixels), 0);
    QCOMPARE(f.shown(), f.picture);
}

void TestSnakeBuilder::manualClosing_data()
{
    QTest::addColumn<QPoint>("fifth");
    QTest::addColumn<bool>("closes");
    QTest::newRow("14 px") << QPoint(114, 100) << true;
    QTest::newRow("15 px") << QPoint(115, 100) << false;
    QTest::newRow("14.1 px") << QPoint(110, 110) << true;
    QTest::newRow("15.6 px") << QPoint(111, 111) << false;
}

void TestSnakeBuilder::manualClosing()
{
    QFETCH(QPoint, fifth);
    QFETCH(bool, closes);
    Fixture f;
    f.manual();
    for (const QPoint &p : {QPoint(100, 100), QPoint(150, 100), QPoint(150, 150), QPoint(100, 150)})
        f.press(p.x(), p.y());
    // The fourth point leaves the polygon open, and an open polygon is drawn in blue but yields no
    // contour pixels.
    QVERIFY(!f.dlg.isClosed());
    QCOMPARE(int(f.dlg.contour.nbPixels), 0);
    QVERIFY(f.countColour(blue) > 0);

    f.press(fifth.x(), fifth.y());
    QCOMPARE(f.dlg.isClosed(), closes);
    QCOMPARE(f.dlg.manualPoints().size(), 5);
    if (closes) {
        // The closing point is moved onto the first; four sides of 51 pixels each.
        QCOMPARE(f.dlg.manualPoints().last(), QPoint(100, 100));
        // Both ends of a side are counted, 100 to 150 being 51 pixels, so each corner is stored
        // twice and the total is 204 rather than 200.
        QCOMPARE(int(f.dlg.contour.nbPixels), 4 * 51);
        // Label column 100 is map column 399 - 100 = 249.
        QCOMPARE(QPoint(f.dlg.contour.points[0].x, f.dlg.contour.points[0].y), QPoint(249, 100));
        QVERIFY(f.countColour(green) > 0);
    } else {
        QCOMPARE(f.dlg.manualPoints().last(), fifth);
        QCOMPARE(int(f.dlg.contour.nbPixels), 0);
        QCOMPARE(f.countColour(green), 0);
    }
}

// The last press is one pixel from the first point, well within closing distance, so only the
// number of points keeps the polygon open; the fifth point is the first that can close it.
void TestSnakeBuilder::fourPointsNeverClose()
{
    Fixture f;
    f.manual();
    for (const QPoint &p : {QPoint(100, 100), QPoint(104, 100), QPoint(104, 104), QPoint(100, 101)})
        f.press(p.x(), p.y());
    QVERIFY(!f.dlg.isClosed());
    QCOMPARE(f.dlg.manualPoints().last(), QPoint(100, 101));
    QCOMPARE(int(f.dlg.contour.nbPixels), 0);
}

void TestSnakeBuilder::closedPolygonIgnoresLeftPressesRightReopens()
{
    Fixture f;
    f.manual();
    // The fifth press is about 6.4 pixels from the first, so it closes the polygon.
    for (const QPoint &p : {QPoint(100, 100), QPoint(150, 100), QPoint(150, 150), QPoint(100, 150), QPoint(105, 104)})
        f.press(p.x(), p.y());
    QVERIFY(f.dlg.isClosed());
    const QList<QPoint> closedPoints = f.dlg.manualPoints();

    f.press(300, 300);
    QVERIFY(f.dlg.isClosed());
    QCOMPARE(f.dlg.manualPoints(), closedPoints);
    QCOMPARE(int(f.dlg.contour.nbPixels), 4 * 51);

    // The right press is far from every point: it removes the last one wherever it lands. Here
    // that is the closing point, so the four corners remain and the contour is emptied.
    f.press(300, 300, Qt::RightButton);
    QVERIFY(!f.dlg.isClosed());
    QCOMPARE(f.dlg.manualPoints(), closedPoints.mid(0, 4));
    QCOMPARE(int(f.dlg.contour.nbPixels), 0);
    QCOMPARE(f.countColour(green), 0);

    // Open again: a new left press is taken.
    f.press(200, 250);
    QCOMPARE(f.dlg.manualPoints().size(), 5);
}

void TestSnakeBuilder::deletingOnlyPointShowsBarePicture()
{
    Fixture f;
    f.manual();
    f.press(120, 130);
    QVERIFY(f.shown() != f.picture);
    QCOMPARE(f.shown().pixel(120, 130), blue); // the point's square
    // Ten columns to the right the picture is untouched, which bounds the size of the painted
    // square.
    QCOMPARE(f.shown().pixel(130, 130), f.picture.pixel(130, 130));
    f.press(120, 130, Qt::RightButton);
    QVERIFY(f.dlg.manualPoints().isEmpty());
    QCOMPARE(f.shown(), f.picture);
    // A right press without points does no harm.
    f.press(120, 130, Qt::RightButton);
    QCOMPARE(f.shown(), f.picture);
}

void TestSnakeBuilder::manualPointCap()
{
    Fixture f;
    f.manual();
    // Far from the first point, so the polygon never closes.
    f.press(200, 50);
    // Columns 23 to 317 all lie within the accepted range, so each press adds a point, 99 on top
    // of the first.
    for (int i = 1; i < 100; ++i)
        f.press(20 + 3 * i, 300);
    QCOMPARE(f.dlg.manualPoints().size(), 100);
    // This position is valid in itself, so only the cap of 100 can refuse it.
    f.press(350, 350);
    QCOMPARE(f.dlg.manualPoints().size(), 100);
    QCOMPARE(f.dlg.manualPoints().last(), QPoint(20 + 3 * 99, 300));
    QVERIFY(!f.dlg.isClosed());
}

void TestSnakeBuilder::manualContourStopsAt2000Pixels()
{
    Fixture f;
    f.manual();
    // Six segments of 361 pixels each (2166 in all).
    for (const QPoint &p : {QPoint(20, 20), QPoint(380, 380), QPoint(20, 380), QPoint(380, 20), QPoint(20, 200),
                            QPoint(380, 200), QPoint(25, 25)})
        f.press(p.x(), p.y());
    // The last press is 7.1 pixels from the first and closes the polygon. Five segments take 1805
    // pixels, leaving room for 195 of the sixth; the polygon still counts as closed although its
    // contour is cut short.
    QVERIFY(f.dlg.isClosed());
    QCOMPARE(int(f.dlg.contour.nbPixels), 2000);
    // The first segment runs from label (20, 20) to (380, 380), i.e. map (379, 20) to
    // (19, 380), traced from its lower map row.
    QCOMPARE(QPoint(f.dlg.contour.points[0].x, f.dlg.contour.points[0].y), QPoint(19, 380));
    // Index 360 is the end of the first segment, whose 361 pixels fill indices 0 to 360.
    QCOMPARE(QPoint(f.dlg.contour.points[360].x, f.dlg.contour.points[360].y), QPoint(379, 20));
}

void TestSnakeBuilder::validate_data()
{
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("none") << 0 << false;
    QTest::newRow("100 pixels") << 100 << false;
    QTest::newRow("101 pixels") << 101 << true;
    QTest::newRow("2000 pixels") << 2000 << true;
}

void TestSnakeBuilder::validate()
{
    QFETCH(int, pixels);
    QFETCH(bool, accepted);
    Fixture f;
    // Only the count is set, with no contour drawn, so the outcome rests on nbPixels alone.
    f.dlg.contour.nbPixels = quint16(pixels);
    BoxCloser closer;
    QTest::mouseClick(f.butVal, Qt::LeftButton);
    if (accepted) {
        QVERIFY(closer.titles.isEmpty());
        QCOMPARE(f.dlg.result(), int(QDialog::Accepted));
        QVERIFY(!f.dlg.isVisible());
    } else {
        // A list of exactly one title also shows that the click opened a single box.
        QCOMPARE(closer.titles, QStringList{QStringLiteral("Erreur")});
        QCOMPARE(closer.texts.first(),
                 QStringLiteral("Le contour n'est pas valide.\n"
                                "Veuillez définir un contour correct ou fermer la fenêtre sans valider."));
        QCOMPARE(closer.styles.first(),
                 QStringLiteral("QWidget {background: rgb(93,93,93);color: white;}"
                                "QLineEdit, QTextEdit, QComboBox {background: white;color: black;}"));
        QVERIFY(f.dlg.isVisible());
        QCOMPARE(f.dlg.result(), int(QDialog::Rejected));
        // The closer is still alive here, so a box opened by this direct call is closed as well.
        QVERIFY(!f.dlg.validate());
    }
}

void TestSnakeBuilder::modeButtonKeepsContour()
{
    Fixture f;
    f.manual();
    for (const QPoint &p : {QPoint(100, 100), QPoint(300, 100), QPoint(300, 300), QPoint(100, 300), QPoint(101, 101)})
        f.press(p.x(), p.y());
    QVERIFY(f.dlg.isClosed());
    // Sides from 100 to 300 have 201 pixels each, 804 in all.
    QCOMPARE(int(f.dlg.contour.nbPixels), 4 * 201);

    // Going back to automatic mode clears the points and the drawing but not the contour, so the
    // dialog can still be accepted with a contour that is no longer shown.
    QTest::mouseClick(f.butPoint, Qt::LeftButton);
    QVERIFY(f.dlg.manualPoints().isEmpty());
    QVERIFY(!f.dlg.isClosed());
    QCOMPARE(f.shown(), f.picture);
    QCOMPARE(int(f.dlg.contour.nbPixels), 4 * 201);

    BoxCloser closer;
    QTest::mouseClick(f.butVal, Qt::LeftButton);
    QVERIFY(closer.titles.isEmpty());
    QCOMPARE(f.dlg.result(), int(QDialog::Accepted));
}

// The tests need widgets, so the main function generated here creates a QApplication. The moc file
// is included because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_MAIN(TestSnakeBuilder)
#include "tst_snakebuilder.moc"
