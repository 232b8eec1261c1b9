/*
 * Checks an active-contour tracer on synthetic 400 x 400 masks: its line drawing, distance map,
 * start position, point passes, full runs and lock. The contour code works on two process-wide
 * objects, mSnake for the moving points and maps and mResultSnake for the traced pixels. Tests
 * that touch these directly hold SnakeLock while they do, and start from initSnake() when they
 * need a clean state. The helpers automatic() and fromCentre() take the lock themselves, run lock,
 * reset, mask, weights and contour in that order, and return a copy that stays valid after the
 * lock is released.
 */
#include "snake.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using Pixels = QVector<QPoint>;
Q_DECLARE_METATYPE(Pixels)

namespace {

using Mask = std::vector<quint8>; // 400 x 400, [x * 400 + y], 255 tooth

// Pixels exactly on the ellipse count as tooth: with cx 200 and rx 90, row 200 - 90 = 110 gives u
// * u = 1 and is set. The radius rx runs along the first index, ry along the second.
Mask ellipseMask(double cx, double cy, double rx, double ry)
{
    Mask m(400 * 400, 0);
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            const double u = (x - cx) / rx;
            const double v = (y - cy) / ry;
            if (u * u + v * v <= 1.0)
                m[x * 400 + y] = 255;
        }
    return m;
}

// Both bounds are inclusive, so 198 to 201 is four rows. Nothing is clipped: the bounds must lie
// within 0 to 399.
Mask rectangleMask(int x0, int x1, int y0, int y1)
{
    Mask m(400 * 400, 0);
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            m[x * 400 + y] = 255;
    return m;
}

// Writes every cell, tooth or not, so no part of an earlier mask survives.
void writeMask(snake *s, const Mask &m)
{
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y)
            s->masque[x][y] = m[x * 400 + y];
}

// A pixel is on the edge when one of its eight neighbours has the other value, so both sides of a
// border qualify: for a tooth starting at row 150, rows 149 and 150. Neighbours beyond the map are
// skipped, which means a tooth touching the map's border has no edge there.
bool isEdge(const Mask &m, int x, int y)
{
    if (x < 0 || y < 0 || x >= 400 || y >= 400)
        return false;
    const quint8 v = m[x * 400 + y];
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < 400 && ny < 400 && m[nx * 400 + ny] != v)
                return true;
        }
    return false;
}

// Euclidean distance from (x, y) to the nearest pixel on either side of the mask's edge
// (searched up to 10 pixels away; farther counts as 1e9).
double edgeDistance(const Mask &m, int x, int y)
{
    double best = 1e9;
    // The window is a square, so a hit in its corner may be up to 14.1 away. Probes that leave the
    // map need no check here because isEdge() answers false for them.
    for (int dx = -10; dx <= 10; ++dx)
        for (int dy = -10; dy <= 10; ++dy)
            if (isEdge(m, x + dx, y + dy))
                best = qMin(best, std::sqrt(double(dx * dx + dy * dy)));
    return best;
}

void setWeights(snake *s, int u, int c, int e, int i)
{
    s->poidsUniformite = u;
    s->poidsCourbure = c;
    s->poidsEloignement = e;
    s->poidsInertia = i;
}

// The analysis object's automatic contour.
resultSnake automatic(const Mask &m)
{
    SnakeLock lock;
    snake *s = initSnake();
    writeMask(s, m);
    s->iterationsMax = 200;
    setWeights(s, 100, 110, 200, 200);
    // The result is copied into the return value before the lock is destroyed, so another thread's
    // run cannot change it halfway.
    return *run(5);
}

// The contour editor's contour from a clicked point.
resultSnake fromCentre(const Mask &m, int x, int y)
{
    SnakeLock lock;
    snake *s = initSnake();
    writeMask(s, m);
    s->iterationsMax = 200;
    // Only the first weight differs from automatic(): 110 instead of 100.
    setWeights(s, 110, 110, 200, 200);
    return *runWithCenter(5, x, y);
}

// Reads the shared result, so the caller must hold the lock.
Pixels resultPixels()
{
    Pixels out;
    for (int i = 0; i < mResultSnake.nbPixels; ++i)
        out << QPoint(mResultSnake.points[i].x, mResultSnake.points[i].y);
    return out;
}

// Replaces the first pts.size() points and the count, and leaves later slots as they were.
// Coordinates are narrowed to 16 bits without a sign: a negative one would wrap to a large value.
void setPoints(const Pixels &pts)
{
    mSnake.nbPoints = quint16(pts.size());
    for (int i = 0; i < pts.size(); ++i) {
        mSnake.points[i].x = quint16(pts[i].x());
        mSnake.points[i].y = quint16(pts[i].y());
    }
}

// Stops at nbPoints, so slots freed by a removal do not show up here; removalPass() looks at them
// separately.
Pixels snakePoints()
{
    Pixels out;
    for (int i = 0; i < mSnake.nbPoints; ++i)
        out << QPoint(mSnake.points[i].x, mSnake.points[i].y);
    return out;
}

} // namespace

// There is no init() slot and no member data: each test prepares the shared contour state itself.
// Qt Test runs a slot ending in _data first, to fill the table for the slot of the same name.
class TestSnake : public QObject
{
    Q_OBJECT

private slots:
    void bresenhamLines_data();
    void bresenhamLines();
    void pixelListStopsAt2000();

    void centreIsFirstDeepestPoint();
    void centreStaysInsideWindow();
    void startEllipseIsClippedToMap();
    void degenerateMasksGiveNoContour_data();
    void degenerateMasksGiveNoContour();
    void curvatureKeepsItsFullWidth();

    void stepBreaksTiesTowardsFirstCell();
    void removalPass_data();
    void removalPass();
    void insertionPass_data();
    void insertionPass();
    void insertionStopsAtCapacity();

    void tracesShapes_data();
    void tracesShapes();

    void lockSerialisesRuns();
};

void TestSnake::bresenhamLines_data()
{
    QTest::addColumn<QLine>("line");
    QTest::addColumn<bool>("exchanged"); // traced with bresteepline (axes exchanged)
    QTest::addColumn<Pixels>("expected");

    // The slope is one half, so at columns 1 and 3 the true line lies midway between two pixels;
    // the y of the previous step is kept. The falling row below shows the same rule, with (1, 2)
    // and (3, 1).
    const Pixels shallow{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}};
    const Pixels steep{{0, 0}, {0, 1}, {1, 2}, {1, 3}};
    QTest::newRow("shallow") << QLine(0, 0, 4, 2) << false << shallow;
    // A reversed line gives the same list in the same order: shallow lines are listed by rising x,
    // steep ones by rising y, whichever end is named first.
    QTest::newRow("shallow reversed") << QLine(4, 2, 0, 0) << false << shallow;
    QTest::newRow("steep") << QLine(0, 0, 1, 3) << false << steep;
    QTest::newRow("steep reversed") << QLine(1, 3, 0, 0) << false << steep;
    QTest::newRow("shallow falling") << QLine(0, 2, 4, 0) << false << Pixels{{0, 2}, {1, 2}, {2, 1}, {3, 1}, {4, 0}};
    QTest::newRow("steep falling") << QLine(0, 3, 1, 0) << false << Pixels{{1, 0}, {1, 1}, {0, 2}, {0, 3}};
    QTest::newRow("vertical") << QLine(2, 2, 2, 0) << false << Pixels{{2, 0}, {2, 1}, {2, 2}};
    QTest::newRow("horizontal") << QLine(2, 1, 0, 1) << false << Pixels{{0, 1}, {1, 1}, {2, 1}};
    QTest::newRow("one point") << QLine(5, 7, 5, 7) << false << Pixels{{5, 7}};
    // The arguments come with the axes swapped and are swapped back on output: step (2, 1) of the
    // line to (3, 1) is recorded as (1, 2).
    QTest::newRow("exchanged axes") << QLine(0, 0, 3, 1) << true << steep;
    QTest::newRow("exchanged reversed") << QLine(3, 1, 0, 0) << true << steep;
}

void TestSnake::bresenhamLines()
{
    QFETCH(QLine, line);
    QFETCH(bool, exchanged);
    QFETCH(Pixels, expected);
    SnakeLock lock;
    // Both line functions append to the shared result, so the comparison only works from an
    // emptied list.
    initSnake();
    if (exchanged)
        bresteepline(line.x1(), line.y1(), line.x2(), line.y2());
    else
        bresenham_line(line.x1(), line.y1(), line.x2(), line.y2());
    QCOMPARE(resultPixels(), expected);
}

void TestSnake::pixelListStopsAt2000()
{
    SnakeLock lock;
    initSnake();
    // A square of 4 x 381 = 1524 pixels, traced twice without a reset: the second tracing is
    // appended behind the first and cut at the 2000th pixel.
    setPoints({{10, 10}, {390, 10}, {390, 390}, {10, 390}});
    // Each side covers 10 to 390 inclusive, 381 pixels, and the corners are listed twice, once for
    // each side that meets there.
    tracerCourbeSnake();
    QCOMPARE(int(mResultSnake.nbPixels), 1524);
    const Pixels first = resultPixels();
    tracerCourbeSnake();
    QCOMPARE(int(mResultSnake.nbPixels), 2000);
    const Pixels all = resultPixels();
    QCOMPARE(all.mid(0, 1524), first);
    QCOMPARE(all.mid(1524), first.mid(0, 476));
    // On a full list a further line must neither add a pixel nor overwrite one.
    bresenham_line(0, 0, 10, 0);
    QCOMPARE(int(mResultSnake.nbPixels), 2000);
    QCOMPARE(resultPixels(), all);
}

void TestSnake::centreIsFirstDeepestPoint()
{
    // Rows 150..250, columns 100..300: the deepest distance (50) runs along row 200 from
    // column 150 to 250; the first of them in scan order is the centre.
    SnakeLock lock;
    snake *s = initSnake();
    writeMask(s, rectangleMask(150, 250, 100, 300));
    calculGradient_Eloignement();
    // Distances count from 0 on the tooth's own border pixels. Columns 150 and 250 are both 50
    // away from the sides at 100 and 300, which is where the run of equally deep points ends.
    QCOMPARE(s->distance[200][150], 50);
    QCOMPARE(s->distance[200][250], 50);
    QCOMPARE(s->distance[150][200], 0);
    // The gradient is at its top value on both sides of the border and back to 0 one pixel further
    // in.
    QCOMPARE(s->gradient[150][200], 65535);
    QCOMPARE(s->gradient[149][200], 65535);
    QCOMPARE(s->gradient[151][200], 0);
    QCOMPARE(int(s->centreX), 200);
    QCOMPARE(int(s->centreY), 150);
}

void TestSnake::centreStaysInsideWindow()
{
    // Rows 260..360: the deepest row (310) lies outside 101..299, so the centre is taken on
    // row 299 (distance 39), at the first column that deep.
    SnakeLock lock;
    snake *s = initSnake();
    writeMask(s, rectangleMask(260, 360, 100, 300));
    calculGradient_Eloignement();
    // The distance map itself is not limited by the window: row 310 still gets 310 - 260 = 50.
    // Only the search for the centre is.
    QCOMPARE(s->distance[310][200], 50);
    QCOMPARE(int(s->centreX), 299);
    QCOMPARE(int(s->centreY), 139);
}

void TestSnake::startEllipseIsClippedToMap()
{
    SnakeLock lock;
    snake *s = initSnake();
    for (int x = 1; x <= 398; ++x)
        for (int y = 1; y <= 398; ++y)
            s->masque[x][y] = 255;
    // The centre is set by hand, 19 columns from the map's last one, so that a radius of 79 is
    // bound to reach past it.
    s->centreX = 200;
    s->centreY = 380;
    s->distanceInsertion = 21;
    findSnakeStartPosition(5);
    // rayon = 398 / 5; n = int(6.28 * 79) / 21 = 23 positions, of which those below the
    // map's last column are skipped.
    QCOMPARE(int(s->rayon), 79);
    QVERIFY(s->nbPoints > 0);
    QVERIFY(s->nbPoints < 23);
    // The first position is at angle 0, one radius from the centre along x: 200 + 79.
    QCOMPARE(QPoint(s->points[0].x, s->points[0].y), QPoint(279, 380));
    for (int i = 0; i < s->nbPoints; ++i)
        QVERIFY(s->points[i].x < 400 && s->points[i].y < 400);
}

void TestSnake::degenerateMasksGiveNoContour_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("no tooth") << 0;
    QTest::newRow("clicked outside the tooth") << 1;
    QTest::newRow("clicked off the map") << 2;
    QTest::newRow("tooth thinner than the divisor") << 3;
}

void TestSnake::degenerateMasksGiveNoContour()
{
    QFETCH(int, kind);
    resultSnake r;
    switch (kind) {
    case 0:
        r = automatic(Mask(400 * 400, 0));
        break;
    case 1:
        r = fromCentre(ellipseMask(200, 200, 60, 60), 50, 50);
        break;
    case 2:
        // Neither coordinate is a valid map index, so the click has to be rejected before the mask
        // is read at that place.
        r = fromCentre(ellipseMask(200, 200, 60, 60), -5, 500);
        break;
    default:
        // Four rows, 198 to 201, divided by the 5 that automatic() passes give 0 in whole numbers.
        r = automatic(rectangleMask(198, 201, 100, 300));
        break;
    }
    QCOMPARE(int(r.nbPixels), 0);
    QCOMPARE(int(r.nbPointsDepart), 0);
    QCOMPARE(int(r.nbPointsFin), 0);
    QCOMPARE(int(r.nbIterations), 0);
    // Looks at the state the run above left behind, hence no initSnake() here. Without a tooth the
    // centre is the middle of the map.
    if (kind == 0) {
        SnakeLock lock;
        QCOMPARE(int(mSnake.centreX), 200);
        QCOMPARE(int(mSnake.centreY), 200);
        QCOMPARE(mSnake.distance[10][10], 0);
    }
}

void TestSnake::curvatureKeepsItsFullWidth()
{
    SnakeLock lock;
    initSnake();
    QCOMPARE(courbure(0, 0, 1, 0, 2, 0), qint64(0));
    // Neighbours one diagonal step away: ky = 2 * 1,000,000 / (2 * 2), squared.
    QCOMPARE(courbure(0, 0, 1, 1, 2, 0), qint64(250000000000LL));
    // The third point returns to the first: 2 * 1,000,000 / (1 * 1), squared. This is far beyond
    // 32 bits, so the result must stay 64 bits wide throughout.
    QCOMPARE(courbure(0, 0, 1, 0, 0, 0), qint64(4000000000000LL));
    // The first two points coincide, so there is no step length to divide by; the curvature counts
    // as 0.
    QCOMPARE(courbure(1, 1, 1, 1, 5, 5), qint64(0));
}

void TestSnake::stepBreaksTiesTowardsFirstCell()
{
    // With every weight 0 all nine cells tie: the first one (-1, -1) wins over staying,
    // moves are clamped to 1..399, and neighbours beside the map are read safely.
    SnakeLock lock;
    snake *s = initSnake();
    setWeights(s, 0, 0, 0, 0);
    // Without points nothing can move, and step() reports false.
    QVERIFY(!step());
    setPoints({{50, 60}, {0, 0}, {1, 1}, {399, 5}, {399, 399}});
    QVERIFY(step());
    QCOMPARE(snakePoints(), Pixels({{49, 59}, {1, 1}, {1, 1}, {398, 4}, {398, 398}}));
    // Both points would go to (0, 0) and are clamped back to where they stand. That is no move, so
    // step() reports false although a cell was chosen.
    setPoints({{1, 1}, {1, 1}});
    QVERIFY(!step());
}

void TestSnake::removalPass_data()
{
    QTest::addColumn<Pixels>("before");
    QTest::addColumn<Pixels>("after");
    QTest::newRow("one point") << Pixels{{100, 100}} << Pixels{};
    // These points are 283 apart, far over the threshold of 20, yet both go: one or two points do
    // not make a contour.
    QTest::newRow("two points") << Pixels{{100, 100}, {300, 300}} << Pixels{};
    // (110, 100) is 10 away from the point before it. The earlier of the two stays.
    QTest::newRow("close neighbour") << Pixels{{100, 100}, {110, 100}, {150, 100}, {150, 150}, {100, 150}}
                                     << Pixels{{100, 100}, {150, 100}, {150, 150}, {100, 150}};
    // (110, 110) comes back to within 14.1 of the first point, so the whole detour is cut out: it
    // and the two points leading to it.
    QTest::newRow("loop") << Pixels{{100, 100}, {140, 100}, {140, 140}, {110, 110}, {60, 150}, {60, 100}}
                          << Pixels{{100, 100}, {60, 150}, {60, 100}};
    QTest::newRow("nothing close") << Pixels{{100, 100}, {150, 100}, {150, 150}, {100, 150}}
                                   << Pixels{{100, 100}, {150, 100}, {150, 150}, {100, 150}};
}

void TestSnake::removalPass()
{
    QFETCH(Pixels, before);
    QFETCH(Pixels, after);
    SnakeLock lock;
    initSnake();
    setPoints(before);
    extractionPointSnake(20);
    QCOMPARE(snakePoints(), after);
    // Freed slots are cleared.
    for (int i = after.size(); i < before.size(); ++i)
        QCOMPARE(QPoint(mSnake.points[i].x, mSnake.points[i].y), QPoint(0, 0));
}

void TestSnake::insertionPass_data()
{
    QTest::addColumn<Pixels>("before");
    QTest::addColumn<Pixels>("after");
    // The contour is closed, so the way back from the last point to the first is split too, and
    // its midpoint goes at the end of the list. Halves of length 20 are below 21 and stay whole.
    QTest::newRow("closing segment split at the end")
        << Pixels{{0, 0}, {0, 40}} << Pixels{{0, 0}, {0, 20}, {0, 40}, {0, 20}};
    // Length 45.1 is split at (1, 22), since 3 / 2 and 45 / 2 round down. The halves, 22.02 and
    // 23.09 long, are still too long and are split once more at (0, 11) and (2, 33).
    QTest::newRow("halved until short, halves rounded down")
        << Pixels{{0, 0}, {3, 45}} << Pixels{{0, 0}, {0, 11}, {1, 22}, {2, 33}, {3, 45}, {2, 33}, {1, 22}, {0, 11}};
    QTest::newRow("one point") << Pixels{{7, 7}} << Pixels{{7, 7}};
}

void TestSnake::insertionPass()
{
    QFETCH(Pixels, before);
    QFETCH(Pixels, after);
    SnakeLock lock;
    initSnake();
    setPoints(before);
    insertionPointSnake(21);
    QCOMPARE(snakePoints(), after);
}

void TestSnake::insertionStopsAtCapacity()
{
    SnakeLock lock;
    initSnake();
    Pixels pts(1999, QPoint(100, 100));
    // One long segment, from index 1997 to 1998, with a single free slot left. Its first midpoint
    // takes that slot and pushes (300, 300) to index 1999; the remaining long segments must then
    // stay unsplit.
    pts[1998] = QPoint(300, 300);
    setPoints(pts);
    insertionPointSnake(21);
    QCOMPARE(int(mSnake.nbPoints), 2000);
    QCOMPARE(QPoint(mSnake.points[1998].x, mSnake.points[1998].y), QPoint(200, 200));
    QVERIFY(!ajoutPoint(1, 1, 0));
}

void TestSnake::tracesShapes_data()
{
    QTest::addColumn<double>("cx");
    QTest::addColumn<double>("cy");
    QTest::addColumn<double>("rx");
    QTest::addColumn<double>("ry");
    QTest::addColumn<bool>("clicked");

    QTest::newRow("disc 70") << 200.0 << 200.0 << 70.0 << 70.0 << false;
    QTest::newRow("disc 90") << 200.0 << 200.0 << 90.0 << 90.0 << false;
    QTest::newRow("disc 120") << 200.0 << 200.0 << 120.0 << 120.0 << false;
    QTest::newRow("ellipse 80 x 120") << 200.0 << 200.0 << 80.0 << 120.0 << false;
    QTest::newRow("ellipse 90 x 140") << 200.0 << 200.0 << 90.0 << 140.0 << false;
    QTest::newRow("ellipse 100 x 70") << 200.0 << 200.0 << 100.0 << 70.0 << false;
    QTest::newRow("ellipse 120 x 90") << 200.0 << 200.0 << 120.0 << 90.0 << false;
    QTest::newRow("clicked disc 60") << 200.0 << 200.0 << 60.0 << 60.0 << true;
    QTest::newRow("clicked ellipse 60 x 100") << 200.0 << 200.0 << 60.0 << 100.0 << true;
    QTest::newRow("clicked ellipse 80 x 140") << 200.0 << 200.0 << 80.0 << 140.0 << true;
    QTest::newRow("clicked ellipse 100 x 60") << 200.0 << 200.0 << 100.0 << 60.0 << true;
}

void TestSnake::tracesShapes()
{
    QFETCH(double, cx);
    QFETCH(double, cy);
    QFETCH(double, rx);
    QFETCH(double, ry);
    QFETCH(bool, clicked);
    const Mask m = ellipseMask(cx, cy, rx, ry);
    // The click is placed off the centre, yet inside each of the shapes, so the run does not
    // depend on a perfect hit.
    const resultSnake r = clicked ? fromCentre(m, int(cx) + 5, int(cy) - 5) : automatic(m);

    QVERIFY2(r.nbPixels > 100, qPrintable(QString::number(r.nbPixels)));
    // A count of 2000 would mean the pixel list was cut at its capacity.
    QVERIFY(r.nbPixels < 2000);
    QVERIFY(r.nbPointsDepart > 0);
    QVERIFY(r.nbPointsFin > 0);
    // The helpers allow 200 iterations; fewer shows that the contour ended before the limit cut it
    // off.
    QVERIFY(r.nbIterations > 0 && r.nbIterations < 200);
    int sectors = 0;
    for (int i = 0; i < r.nbPixels; ++i) {
        const int x = r.points[i].x, y = r.points[i].y;
        const double d = edgeDistance(m, x, y);
        QVERIFY2(d <= 2.0, qPrintable(QString("pixel %1 (%2, %3) is %4 from the edge").arg(i).arg(x).arg(y).arg(d)));
        // Shifts the angle to 0 to 2 pi and divides the circle into 24 sectors of 15 degrees, one
        // bit each. A pixel at angle exactly 2 pi would fall into sector 24, so it is bounded to
        // 23.
        const double a = std::atan2(y - cy, x - cx) + M_PI;
        sectors |= 1 << qBound(0, int(a / (2 * M_PI) * 24), 23);
    }
    // It goes all the way round.
    QCOMPARE(sectors, (1 << 24) - 1);
}

void TestSnake::lockSerialisesRuns()
{
    // While one caller holds the lock, nobody else gets it.
    {
        std::atomic<bool> entered{false};
        // Declared outside the inner block so that it can be joined after the lock is released.
        // Joining while the lock is held would never return, as the thread is waiting for it.
        std::thread other;
        {
            SnakeLock lock;
            QVERIFY(snakeLockHeld());
            other = std::thread([&] {
                // snakeLockHeld() answers for the calling thread: false here while the main thread
                // holds the lock.
                QVERIFY(!snakeLockHeld());
                SnakeLock l;
                entered = true;
            });
            // Gives the other thread time to reach the lock. If it starts late the next check
            // proves less, but does not fail.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            QVERIFY(!entered);
        }
        other.join();
        QVERIFY(entered);
        QVERIFY(!snakeLockHeld());
    }

    // Four threads running contours of their own under the lock get the serial results.
    const std::vector<Mask> masks{ellipseMask(200, 200, 90, 90), ellipseMask(200, 200, 80, 120),
                                  ellipseMask(200, 200, 120, 90), ellipseMask(200, 200, 70, 70)};
    std::vector<resultSnake> serial;
    for (const Mask &m : masks)
        serial.push_back(automatic(m));
    // Becomes entry 4, behind the four automatic contours; thread 1 compares its clicked contour
    // with it.
    serial.push_back(fromCentre(masks[1], 205, 195));

    // One counter for each thread, so no two threads write the same element, and the comparison
    // waits until all have been joined.
    std::vector<int> mismatches(masks.size(), 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < masks.size(); ++t) {
        // The index is captured by value, since the loop goes on changing it while the thread
        // runs.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                const resultSnake r = automatic(masks[t]);
                // Compares the whole structure, including the slots behind nbPixels, so remains of
                // another thread's longer contour would count as a mismatch as well.
                if (std::memcmp(&r, &serial[t], sizeof r) != 0)
                    ++mismatches[t];
                if (t == 1) {
                    const resultSnake c = fromCentre(masks[1], 205, 195);
                    if (std::memcmp(&c, &serial[4], sizeof c) != 0)
                        ++mismatches[t];
                }
            }
        });
    }
    for (std::thread &th : threads)
        th.join();
    QCOMPARE(mismatches, std::vector<int>(masks.size(), 0));
}

QTEST_GUILESS_MAIN(TestSnake)
#include "tst_snake.moc"
