/*
 * Saves small pictures drawn in memory as expected PNGs in a temporary folder, then has
 * GoldenImage::check compare altered copies with them and looks at the verdict, the message and
 * the pictures it writes. initTestCase() sets the two folder paths once; init() rebuilds the
 * expected folder and clears the output before every test function and data row, so no case sees
 * files left by another. The environment variable CHROMALYNE_UPDATE_GOLDEN switches check() from
 * comparing to writing, so it has to stay unset outside the one test that sets it.
 */
#include <QtTest>

#include "goldenimage.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// A picture with some structure, so that a changed pixel is a real change.
QImage scene()
{
    // The data rows depend on this layout: red covers x 5-24, y 5-14, so (12, 8) is a red pixel of
    // (200, 40, 40), while (0, 0) and (3, 20) are plain background.
    QImage p(40, 30, QImage::Format_RGB32);
    p.fill(qRgb(240, 240, 240));
    QPainter painter(&p);
    painter.fillRect(QRect(5, 5, 20, 10), QColor(200, 40, 40));
    painter.fillRect(QRect(10, 18, 25, 8), QColor(30, 60, 200));
    return p;
}

// The mask ignores the rectangle x 30-39, y 0-9.
QImage maskPicture()
{
    QImage m(40, 30, QImage::Format_RGB32);
    m.fill(Qt::black);
    QPainter(&m).fillRect(QRect(30, 0, 10, 10), Qt::white);
    return m;
}

} // namespace

class TestGoldenImage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void compare_data();
    void compare();
    void failureWritesPictures();
    void missingExpectedPicture();
    void maskOfAnotherSize();
    void updateWritesTheExpectedPicture();
    void folderBesideTheSource();

private:
    QTemporaryDir dir;
    QString golden, output;
};

void TestGoldenImage::initTestCase()
{
    // Checks must compare here even when the suite runs to regenerate pictures.
    qunsetenv("CHROMALYNE_UPDATE_GOLDEN");
    QVERIFY(dir.isValid());
    golden = dir.filePath("golden");
    output = dir.filePath("out");
}

void TestGoldenImage::init()
{
    // The output folder is not created again, so check() has to make it when it writes. A diff
    // left by a failing row would otherwise break the next row that expects none.
    QDir(golden).removeRecursively();
    QDir(output).removeRecursively();
    QVERIFY(QDir().mkpath(golden));
    QVERIFY(scene().save(QDir(golden).filePath("scene.png")));
    QVERIFY(maskPicture().save(QDir(golden).filePath("scene.mask.png")));
    QVERIFY(scene().save(QDir(golden).filePath("plain.png")));
}

void TestGoldenImage::compare_data()
{
    QTest::addColumn<QString>("name"); // "scene" has a mask, "plain" none
    QTest::addColumn<QPoint>("pixel"); // (-1, -1): unchanged
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<int>("allowed");
    QTest::addColumn<bool>("ok");

    const QPoint none(-1, -1);
    QTest::newRow("identical") << "scene" << none << QRgb(0) << 0 << 0 << true;
    QTest::newRow("one pixel outside the mask") << "scene" << QPoint(12, 8) << qRgb(201, 40, 40) << 0 << 0 << false;
    QTest::newRow("one pixel inside the mask") << "scene" << QPoint(35, 5) << qRgb(0, 0, 0) << 0 << 0 << true;
    // x 29 is the last column before the mask starts at 30, so an ignored area one pixel too wide
    // would show here.
    QTest::newRow("mask edge is outside") << "scene" << QPoint(29, 5) << qRgb(0, 0, 0) << 0 << 0 << false;
    QTest::newRow("no mask: corner counts") << "plain" << QPoint(35, 5) << qRgb(0, 0, 0) << 0 << 0 << false;
    // The channels differ by 3, 2 and 2. Passing with tolerance 3 shows that the limit is
    // inclusive and applies to a channel, not to the sum of 7.
    QTest::newRow("within the tolerance") << "plain" << QPoint(12, 8) << qRgb(203, 38, 42) << 3 << 0 << true;
    QTest::newRow("just beyond the tolerance") << "plain" << QPoint(12, 8) << qRgb(204, 40, 40) << 3 << 0 << false;
    // The colour equals the scene's red there; alpha alone differs, 100 against 255.
    QTest::newRow("alpha counts") << "plain" << QPoint(12, 8) << qRgba(200, 40, 40, 100) << 3 << 0 << false;
    QTest::newRow("one allowed pixel") << "plain" << QPoint(0, 0) << qRgb(0, 0, 0) << 0 << 1 << true;
}

void TestGoldenImage::compare()
{
    QFETCH(QString, name);
    QFETCH(QPoint, pixel);
    QFETCH(QRgb, colour);
    QFETCH(int, tolerance);
    QFETCH(int, allowed);
    QFETCH(bool, ok);

    // ARGB32 lets setPixel() store an alpha value, which RGB32 would not keep.
    QImage picture = scene().convertToFormat(QImage::Format_ARGB32);
    if (pixel.x() >= 0)
        picture.setPixel(pixel, colour);
    const GoldenImage::Result r = GoldenImage::check(picture, golden, name, {tolerance, allowed}, output);
    QVERIFY2(r.ok == ok, qPrintable(r.message));
    QCOMPARE(QFileInfo::exists(QDir(output).filePath(name + ".diff.png")), !ok);
}

void TestGoldenImage::failureWritesPictures()
{
    QImage picture = scene();
    picture.setPixel(3, 20, qRgb(0, 0, 0));
    picture.setPixel(36, 4, qRgb(0, 0, 0)); // ignored
    const GoldenImage::Result r = GoldenImage::check(picture, golden, "scene", {}, output);
    QVERIFY(!r.ok);
    QVERIFY2(r.message.contains("1 pixels differ") && r.message.contains("(3, 20)"), qPrintable(r.message));

    const QImage actual(QDir(output).filePath("scene.actual.png"));
    // PNG is lossless, so the saved picture can be compared exactly once both are in the same
    // format.
    QCOMPARE(actual.convertToFormat(QImage::Format_RGB32), picture);
    QVERIFY(r.message.contains(QDir(output).filePath("scene.actual.png")));
    const QImage diff(QDir(output).filePath("scene.diff.png"));
    QCOMPARE(diff.size(), picture.size());
    QCOMPARE(diff.pixel(3, 20), qRgb(255, 0, 0));
    // A masked pixel is painted dark blue even though it differs, which keeps it apart from the
    // pure red of a counted difference.
    QCOMPARE(diff.pixel(36, 4), qRgb(0, 0, 160));
    QVERIFY(diff.pixel(0, 0) != qRgb(255, 0, 0));
    int red = 0;
    for (int y = 0; y < diff.height(); ++y)
        for (int x = 0; x < diff.width(); ++x)
            red += diff.pixel(x, y) == qRgb(255, 0, 0);
    QCOMPARE(red, 1);

    // Default output folder: golden-output/ in the working folder.
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    const GoldenImage::Result again = GoldenImage::check(picture, golden, "scene");
    // The working folder belongs to the whole process. It is restored before the next check
    // because a failing QVERIFY returns at once and would leave later tests in a folder about to
    // be deleted.
    QDir::setCurrent(previous);
    QVERIFY(!again.ok);
    QVERIFY(QFileInfo::exists(work.filePath("golden-output/scene.diff.png")));
}

void TestGoldenImage::missingExpectedPicture()
{
    const GoldenImage::Result r = GoldenImage::check(scene(), golden, "absent", {}, output);
    QVERIFY(!r.ok);
    QVERIFY2(r.message.contains("update-golden.sh"), qPrintable(r.message));
    QVERIFY(QFileInfo::exists(QDir(output).filePath("absent.actual.png")));

    const GoldenImage::Result small = GoldenImage::check(scene().copy(0, 0, 39, 30), golden, "plain", {}, output);
    QVERIFY(!small.ok);
    QVERIFY2(small.message.contains("39x30"), qPrintable(small.message));

    QVERIFY(!GoldenImage::check(QImage(), golden, "plain", {}, output).ok);
}

void TestGoldenImage::maskOfAnotherSize()
{
    // The size is all that matters here, so the pixels are left unfilled.
    QVERIFY(QImage(10, 10, QImage::Format_RGB32).save(QDir(golden).filePath("plain.mask.png")));
    const GoldenImage::Result r = GoldenImage::check(scene(), golden, "plain", {}, output);
    QVERIFY(!r.ok);
    QVERIFY2(r.message.contains("mask"), qPrintable(r.message));
}

void TestGoldenImage::updateWritesTheExpectedPicture()
{
    QImage changed = scene();
    changed.setPixel(1, 1, qRgb(1, 2, 3));
    qputenv("CHROMALYNE_UPDATE_GOLDEN", "1");
    const GoldenImage::Result r = GoldenImage::check(changed, golden, "plain", {}, output);
    const GoldenImage::Result created = GoldenImage::check(changed, golden, "new-one", {}, output);
    // Unset before anything is verified: an early return from QVERIFY would leave the later tests
    // writing pictures instead of comparing them.
    qunsetenv("CHROMALYNE_UPDATE_GOLDEN");
    QVERIFY(r.ok && created.ok);
    QVERIFY(GoldenImage::check(changed, golden, "plain", {}, output).ok);
    QVERIFY(GoldenImage::check(changed, golden, "new-one", {}, output).ok);
    // The old scene now fails at (1, 1), which proves that the existing file was overwritten and
    // not merely accepted.
    QVERIFY(!GoldenImage::check(scene(), golden, "plain", {}, output).ok);
}

void TestGoldenImage::folderBesideTheSource()
{
    QCOMPARE(GoldenImage::folderBeside("/a/b/tst_x.cpp"), QStringLiteral("/a/b/golden"));
    // A run of punctuation and spaces becomes one hyphen, as in ", " here, and the final full stop
    // below leaves none behind.
    QCOMPARE(GoldenImage::nameOf("new, upper 11, level 2"), QStringLiteral("new-upper-11-level-2"));
    QCOMPARE(GoldenImage::nameOf("22 shades: two columns."), QStringLiteral("22-shades-two-columns"));
}

QTEST_MAIN(TestGoldenImage)
#include "tst_goldenimage.moc"
