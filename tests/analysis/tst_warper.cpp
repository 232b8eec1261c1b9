/*
 * Checks the warping of one map onto another outline, first stage by stage and then as a whole.
 * The early tests call the stages directly: the point-in-triangle test, the thinning of a contour,
 * its ordering into a closed path, and the pairing of reference and target triangles in a fan. The
 * later ones run a full pass from two outlines and compare the output map pixel by pixel.
 * Throughout, a point's x is the row, growing downward, and its y is the column, and 255 in the
 * output means that nothing was written there. The error flag is checked apart from the output,
 * since an empty result does not by itself mean an error.
 */
#include <QtTest>

#include "warper.h"
#include "warpfixtures.h"

#include <memory>

using namespace warpfixtures;

// Lets test data columns and QFETCH carry point lists through QVariant. The macro has to stand at
// global scope, ahead of the first use of the type as a column.
Q_DECLARE_METATYPE(QList<QPoint>)

namespace {

// Corner 1 that triangleFan expects in each triangle, and the centre of the outlines in the
// failure and parameter tests.
const QPoint C(200, 200);

// The first point is from itself and the last is from + step * (count - 1), so 4 points from (100,
// 50) with step (0, 1) end at (100, 53). A count of 0 gives an empty list.
QList<QPoint> line(QPoint from, QPoint step, int count)
{
    QList<QPoint> points;
    for (int i = 0; i < count; ++i)
        points.append(from + step * i);
    return points;
}

// The column of each point equals its index in the list, so a triangle corner shows directly which
// contour point it was taken from.
QList<QPoint> numbered(int count, int row)
{
    return line(QPoint(row, 0), QPoint(0, 1), count);
}

// Normalised distance of (x, y) from an ellipse's centre: 1 on the ellipse.
double ellipseRadius(int x, int y, QPoint centre, int rx, int ry)
{
    // The casts keep the division from truncating: with rx = 90, a point 45 rows from the centre
    // must give 0.5, not 0.
    const double dx = double(x - centre.x()) / rx, dy = double(y - centre.y()) / ry;
    return std::sqrt(dx * dx + dy * dy);
}

std::unique_ptr<warper> makeWarper(IntMap &map, const QList<QPoint> &from, const QList<QPoint> &to, int parameter = 20)
{
    return std::make_unique<warper>(map.data(), from, to, parameter);
}

// Stops at the first pixel that was written, so a true result means the whole map was scanned.
bool allEmpty(const warper &w)
{
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            if (w.outputMap[x][y] != 255)
                return false;
    return true;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a test once for each
// row set up by the slot with the same name plus _data. The class has no fields: a test that needs
// a map or a warper builds its own, so no result depends on an earlier test.
class TestWarper : public QObject
{
    Q_OBJECT
private slots:
    void triangleBasics();

    void pointInTriangle_data();
    void pointInTriangle();

    void optimizeContour_data();
    void optimizeContour();

    void traceClosedOutline();
    void traceFailures_data();
    void traceFailures();

    void triangleFan_data();
    void triangleFan();

    void translatedOutline_data();
    void translatedOutline();
    void scaledOutlineCarriesTheArea();
    void emptyReferenceNeedsNoTriangle();

    void untraceableContourLeavesOutputEmpty();
    void tooFewPointsLeaveOutputEmpty_data();
    void tooFewPointsLeaveOutputEmpty();
    void parameterRange_data();
    void parameterRange();
};

void TestWarper::triangleBasics()
{
    triangle t;
    QCOMPARE(t.getP1(), QPoint(0, 0));
    QCOMPARE(t.getP3(), QPoint(0, 0));

    // The negative rows make the centre's rounding visible: -2 / 3 must become 0, where rounding
    // to the nearest whole number would give -1.
    t.setPoints({QPoint(-1, 4), QPoint(0, 3), QPoint(-1, 0)});
    QCOMPARE(t.getP1(), QPoint(-1, 4));
    QCOMPARE(t.getP2(), QPoint(0, 3));
    QCOMPARE(t.getP3(), QPoint(-1, 0));
    // (-2 / 3, 7 / 3) toward zero.
    QCOMPARE(t.getCenter(), QPoint(0, 2));

    // Only a list of exactly three points is taken. After two or four points the corners set
    // before must still be there.
    t.setPoints({QPoint(9, 9), QPoint(8, 8)});
    QCOMPARE(t.getP1(), QPoint(-1, 4));
    t.setPoints({QPoint(9, 9), QPoint(8, 8), QPoint(7, 7), QPoint(6, 6)});
    QCOMPARE(t.getP1(), QPoint(-1, 4));
}

void TestWarper::pointInTriangle_data()
{
    // The triangle has its corners at (0, 0), (10, 0) and (0, 10), so its slanted edge is where
    // row + column = 10. The point (3, 7) lies on it and counts as inside, while (5, 6) sums to 11
    // and is out.
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("inside");
    QTest::newRow("corner 1") << QPoint(0, 0) << true;
    QTest::newRow("corner 2") << QPoint(10, 0) << true;
    QTest::newRow("corner 3") << QPoint(0, 10) << true;
    QTest::newRow("edge on the row axis") << QPoint(4, 0) << true;
    QTest::newRow("edge on the column axis") << QPoint(0, 7) << true;
    QTest::newRow("slanted edge") << QPoint(3, 7) << true;
    QTest::newRow("inside") << QPoint(2, 3) << true;
    QTest::newRow("just past the slanted edge") << QPoint(5, 6) << false;
    QTest::newRow("before the first corner") << QPoint(-1, 0) << false;
    QTest::newRow("beyond a corner") << QPoint(11, 0) << false;
}

void TestWarper::pointInTriangle()
{
    QFETCH(QPoint, point);
    QFETCH(bool, inside);
    // The second and third triangles run round the corners the opposite way from the first, and
    // start from different corners. The answer must depend neither on the winding nor on the first
    // corner.
    const QPoint a(0, 0), b(10, 0), c(0, 10);
    QCOMPARE(warper::isPointInTriangle(triangle(a, b, c), point), inside);
    QCOMPARE(warper::isPointInTriangle(triangle(a, c, b), point), inside);
    QCOMPARE(warper::isPointInTriangle(triangle(c, b, a), point), inside);
    // A flat triangle holds nothing, not even its own corners.
    QVERIFY(!warper::isPointInTriangle(triangle(a, b, QPoint(5, 0)), point));
}

void TestWarper::optimizeContour_data()
{
    QTest::addColumn<QList<QPoint>>("contour");
    QTest::addColumn<QList<QPoint>>("dropped");

    QTest::newRow("straight run") << line(QPoint(50, 10), QPoint(0, 1), 30) << QList<QPoint>();
    QTest::newRow("diagonal run") << line(QPoint(50, 10), QPoint(1, 1), 30) << QList<QPoint>();

    // A one-pixel-wide square outline: each corner has a neighbour on each axis.
    QList<QPoint> square;
    // Each side starts on a corner and stops one pixel short of the next, which gives 40 points
    // without duplicates. The four sides are interleaved, so the neighbours of a pixel are not
    // next to it in the list and must be found by position.
    for (int i = 0; i < 10; ++i) {
        square << QPoint(20, 20 + i) << QPoint(20 + i, 30) << QPoint(30, 30 - i) << QPoint(30 - i, 20);
    }
    QTest::newRow("square outline") << square
                                    << QList<QPoint>{QPoint(20, 20), QPoint(20, 30), QPoint(30, 30), QPoint(30, 20)};

    // Steps three pixels long, joined 4-connected: both pixels of each joint have a neighbour on
    // each axis; the runs stay, touching diagonally.
    QList<QPoint> stairs, joints;
    // Between steps 0 and 1 the joint is (100, 12) and (101, 12). Both can go only if each pixel
    // is judged against the full contour: were (100, 12) taken out first, (101, 12) would have no
    // neighbour left on the row axis and would stay.
    for (int step = 0; step < 4; ++step) {
        for (int i = 0; i < 3; ++i)
            stairs << QPoint(100 + step, 10 + 2 * step + i);
        if (step > 0)
            joints << QPoint(100 + step - 1, 10 + 2 * step) << QPoint(100 + step, 10 + 2 * step);
    }
    QTest::newRow("4-connected staircase") << stairs << joints;

    // Points outside the map have no neighbours there and are kept.
    QTest::newRow("outside the map") << QList<QPoint>{QPoint(-1, 5), QPoint(400, 5), QPoint(0, 5)} << QList<QPoint>();
}

void TestWarper::optimizeContour()
{
    QFETCH(QList<QPoint>, contour);
    QFETCH(QList<QPoint>, dropped);

    IntMap map;
    warper w(map.data(), {}, {}, 20);
    const QList<QPoint> kept = w.optimizeContourList(contour);

    QList<QPoint> expected;
    // Filtering the input in its own order makes the comparison check the order of the kept points
    // as well as which ones they are.
    for (const QPoint &p : contour)
        if (!dropped.contains(p))
            expected << p;
    QCOMPARE(kept, expected);
}

void TestWarper::traceClosedOutline()
{
    IntMap map;
    warper w(map.data(), {}, {}, 20);
    const QPoint centre(200, 150);
    // Thinning comes before tracing, as the tracer works here on an outline without its doubled
    // corner pixels. The second argument of the trace is the column on which it looks for its
    // start.
    const QList<QPoint> outline = w.optimizeContourList(ellipseOutline(centre, 80, 50));
    const QList<QPoint> path = w.computeProperBorderList(outline, centre.y());

    QVERIFY(!w.getErrorOccured());
    // Starts at the lowest pixel of the centre column and runs once around, each pixel touching
    // the next, back next to the start.
    int lowest = -1;
    // Rows grow downward, so the lowest pixel on the start column is the one with the largest x.
    for (const QPoint &p : outline)
        if (p.y() == centre.y())
            lowest = std::max(lowest, p.x());
    QCOMPARE(path.first(), QPoint(lowest, centre.y()));
    for (int i = 1; i < path.size(); ++i) {
        const QPoint d = path.at(i) - path.at(i - 1);
        QVERIFY2(std::abs(d.x()) <= 1 && std::abs(d.y()) <= 1, qPrintable(QString::number(i)));
    }
    const QPoint closing = path.last() - path.first();
    QVERIFY(std::abs(closing.x()) <= 1 && std::abs(closing.y()) <= 1);
    // Steps of at most one pixel would also allow walking back over the same pixels. Equal sizes
    // of set and path rule out any repeat.
    QSet<QPair<int, int>> unique;
    for (const QPoint &p : path)
        unique.insert({p.x(), p.y()});
    QCOMPARE(unique.size(), path.size());
    // The trace may leave out a few outline pixels, but it must keep more than nine tenths of
    // them, so a short loop near the start does not pass.
    QVERIFY(path.size() > outline.size() * 9 / 10);
    // It goes round: it reaches the far side of the outline.
    QVERIFY(std::any_of(path.begin(), path.end(), [&](const QPoint &p) { return p.x() < centre.x() - 75; }));
}

void TestWarper::traceFailures_data()
{
    QTest::addColumn<QList<QPoint>>("contour");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("error");

    // The flag depends on whether the trace ends next to its start, not on whether it encloses an
    // area. Four pixels end at column 53, three away from 50, and fail; two pixels end at column
    // 51 and count as closed, as does a lone pixel.
    QTest::newRow("dead end 3 pixels from the start") << line(QPoint(100, 50), QPoint(0, 1), 4) << 50 << true;
    QTest::newRow("dead end next to the start") << line(QPoint(100, 50), QPoint(0, 1), 2) << 50 << false;
    QTest::newRow("lone start pixel") << QList<QPoint>{QPoint(100, 50)} << 50 << false;
    QTest::newRow("no pixel on the start column") << line(QPoint(100, 50), QPoint(0, 1), 4) << 70 << true;
    QTest::newRow("start column outside the map") << line(QPoint(100, 50), QPoint(0, 1), 4) << 400 << true;
    QTest::newRow("empty contour") << QList<QPoint>() << 50 << true;
}

void TestWarper::traceFailures()
{
    QFETCH(QList<QPoint>, contour);
    QFETCH(int, column);
    QFETCH(bool, error);

    IntMap map;
    warper w(map.data(), {}, {}, 20);
    // The returned path is ignored, since only the flag is under test. The warper is new for each
    // row, so a flag raised by one row cannot reach the next.
    w.computeProperBorderList(contour, column);
    QCOMPARE(w.getErrorOccured(), error);
}

void TestWarper::triangleFan_data()
{
    QTest::addColumn<int>("fromSize");
    QTest::addColumn<int>("toSize");
    QTest::addColumn<int>("pairs");
    QTest::addColumn<int>("fromStep");
    QTest::addColumn<int>("toStep");

    // The number of pairs is the reference size / 10, and each step is the contour's size / pairs,
    // both truncated. For 25 and 40 points that is 2 pairs with steps 25 / 2 = 12 and 40 / 2 = 20.
    // Where the number of pairs is 1 or 0, a step of 0 in the row marks the flat case for the
    // test.
    QTest::newRow("25 and 40 points") << 25 << 40 << 2 << 12 << 20;
    QTest::newRow("100 and 230 points") << 100 << 230 << 10 << 10 << 23;
    QTest::newRow("19 points: K = 1") << 19 << 60 << 1 << 0 << 0;
    QTest::newRow("9 points: K = 0") << 9 << 60 << 1 << 0 << 0;
    QTest::newRow("1 point") << 1 << 1 << 1 << 0 << 0;
    QTest::newRow("no point") << 0 << 30 << 0 << 0 << 0;
}

void TestWarper::triangleFan()
{
    QFETCH(int, fromSize);
    QFETCH(int, toSize);
    QFETCH(int, pairs);
    QFETCH(int, fromStep);
    QFETCH(int, toStep);

    IntMap map;
    warper w(map.data(), {}, {}, 20);
    // The contours are set directly, so no thinning or tracing takes part. They lie on different
    // rows, 10 and 20, so a triangle built from the wrong contour would not match.
    w.fromContour = numbered(fromSize, 10);
    w.toContour = numbered(toSize, 20);
    w.GenetateTriangles();

    QCOMPARE(w.fromTriangles.size(), pairs);
    QCOMPARE(w.toTriangles.size(), pairs);
    // With no points there is no pair to look at, and at(0) or first() below would fail on the
    // empty lists.
    if (pairs == 0)
        return;
    auto same = [](const triangle &t, QPoint a, QPoint b, QPoint c) {
        return t.getP1() == a && t.getP2() == b && t.getP3() == c;
    };
    const QList<QPoint> &f = w.fromContour;
    const QList<QPoint> &t = w.toContour;
    if (fromStep == 0) {
        // Too few points: one flat closing pair on point 0, covering nothing.
        QVERIFY(same(w.fromTriangles.first(), C, f.at(0), f.at(0)));
        QVERIFY(same(w.toTriangles.first(), C, t.at(0), t.at(0)));
        return;
    }
    // The last pair is left out here because it closes the fan. For 25 points, triangle 0 spans
    // points 0 and 12, and the closing one runs from 12 back to 0, taking in the points left over
    // by the truncated step.
    for (int i = 0; i + 1 < pairs; ++i) {
        QVERIFY(same(w.fromTriangles.at(i), C, f.at(i * fromStep), f.at((i + 1) * fromStep)));
        QVERIFY(same(w.toTriangles.at(i), C, t.at(i * toStep), t.at((i + 1) * toStep)));
    }
    QVERIFY(same(w.fromTriangles.last(), C, f.at((pairs - 1) * fromStep), f.at(0)));
    QVERIFY(same(w.toTriangles.last(), C, t.at((pairs - 1) * toStep), t.at(0)));
}

void TestWarper::translatedOutline_data()
{
    QTest::addColumn<QPoint>("shift");
    QTest::addColumn<bool>("optimised");
    // A positive x moves the outline down and a positive y moves it right. The unmoved row shows
    // that the warp onto the same outline gives the map back; the last row puts the other pass,
    // computeDeform, under the same checks.
    QTest::newRow("same outline") << QPoint(0, 0) << true;
    QTest::newRow("moved down and left") << QPoint(25, -30) << true;
    QTest::newRow("moved up and right") << QPoint(-41, 17) << true;
    QTest::newRow("older pass, moved") << QPoint(25, -30) << false;
}

void TestWarper::translatedOutline()
{
    // A map warped from an outline onto the same outline moved by d is the map moved by d: each
    // pixel inside the target outline reads the reference pixel d back, or, where the
    // barycentric position falls just short of a whole number, the one before it on an axis.
    QFETCH(QPoint, shift);
    QFETCH(bool, optimised);

    const QPoint centre(180, 190);
    const int rx = 90, ry = 60;
    const QList<QPoint> from = ellipseOutline(centre, rx, ry);
    IntMap in = patternMap();
    auto w = makeWarper(in, from, translated(from, shift));
    if (optimised)
        w->computeDeformOpti();
    else
        w->computeDeform();
    QVERIFY(!w->getErrorOccured());

    int covered = 0, exact = 0;
    for (int x = 0; x < Size; ++x) {
        for (int y = 0; y < Size; ++y) {
            const int v = w->outputMap[x][y];
            // Moves the pixel back by the shift, so that it is measured against the reference
            // ellipse. Between 0.97 and 1.03 a pixel may be empty or filled, because the fan's
            // straight edges only approximate the curve; on the shorter axis that is 1.8 pixels
            // either way.
            const double r = ellipseRadius(x - shift.x(), y - shift.y(), centre, rx, ry);
            if (r > 1.03) {
                QVERIFY2(v == 255, qPrintable(QStringLiteral("%1 %2 outside").arg(x).arg(y)));
                continue;
            }
            if (v == 255) {
                QVERIFY2(r > 0.97, qPrintable(QStringLiteral("%1 %2 left empty").arg(x).arg(y)));
                continue;
            }
            ++covered;
            // With a shift of (25, -30), pixel (205, 160) should read reference pixel (180, 190).
            // The values of (179, 190), (180, 189) and (179, 189) are accepted too, but are not
            // counted as exact.
            const int sx = x - shift.x(), sy = y - shift.y();
            if (v == pattern(sx, sy)) {
                ++exact;
                continue;
            }
            QVERIFY2(v == pattern(sx - 1, sy) || v == pattern(sx, sy - 1) || v == pattern(sx - 1, sy - 1),
                     qPrintable(QStringLiteral("%1 %2 reads %3").arg(x).arg(y).arg(v)));
        }
    }
    // The ellipse holds about 16964 pixels, so more than 16455 must be filled.
    QVERIFY(covered > int(M_PI * rx * ry * 0.97));
    // The check on each pixel would also pass if the whole result were one pixel off. Asking for
    // more than 80 % exact reads rules that out.
    QVERIFY2(exact > covered * 8 / 10, qPrintable(QStringLiteral("%1 of %2").arg(exact).arg(covered)));
}

void TestWarper::scaledOutlineCarriesTheArea()
{
    // A filled reference area lands on the whole inside of a larger target outline elsewhere,
    // and nothing lands outside it.
    const QPoint fromCentre(150, 150), toCentre(230, 210);
    // The row axis grows from 60 to 90 and the column axis from 40 to 70, so the two are stretched
    // by different factors, 1.5 and 1.75. A uniform value of 100 makes a gap or a stray read
    // inside the target show up at once.
    IntMap in;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            if (ellipseRadius(x, y, fromCentre, 60, 40) <= 1.0)
                in.at(x, y) = 100;
    auto w = makeWarper(in, ellipseOutline(fromCentre, 60, 40), ellipseOutline(toCentre, 90, 70, 50));
    w->computeDeformOpti();
    QVERIFY(!w->getErrorOccured());

    for (int x = 0; x < Size; ++x) {
        for (int y = 0; y < Size; ++y) {
            const double r = ellipseRadius(x, y, toCentre, 90, 70);
            const int v = w->outputMap[x][y];
            // Pixels between 0.96 and 1.03 go unchecked, because either result is possible along
            // the edge.
            if (r < 0.96)
                QVERIFY2(v == 100, qPrintable(QStringLiteral("%1 %2 holds %3").arg(x).arg(y).arg(v)));
            else if (r > 1.03)
                QVERIFY2(v == 255, qPrintable(QStringLiteral("%1 %2 holds %3").arg(x).arg(y).arg(v)));
        }
    }
}

void TestWarper::emptyReferenceNeedsNoTriangle()
{
    // Only the triangles over non-empty reference pixels are warped; a map that is non-empty in
    // one corner of the reference area keeps only the fan pieces there.
    const QPoint centre(200, 200);
    const QList<QPoint> outline = ellipseOutline(centre, 80, 80);
    IntMap in;
    // The filled block starts 5 pixels past the centre on both axes, so it lies wholly in one
    // quarter of the circle.
    for (int x = 205; x < 260; ++x)
        for (int y = 205; y < 260; ++y)
            in.at(x, y) = 40;
    auto w = makeWarper(in, outline, outline);
    w->computeDeformOpti();

    // Of the K = size / 10 pieces of the fan, fewer than half touch that corner.
    QVERIFY(!w->fromTriangles.isEmpty());
    QVERIFY(w->fromTriangles.size() < w->fromContour.size() / 10 / 2);
    // Triangles correspond by their index in the two lists, so dropping a reference triangle must
    // drop its target partner as well.
    QCOMPARE(w->fromTriangles.size(), w->toTriangles.size());
    QCOMPARE(w->outputMap[230][230], 40);
    QCOMPARE(w->outputMap[150][150], 255); // inside the outline, but no needed triangle there
    // Column 126 is 6 pixels inside the left edge of the circle at column 120, on the side away
    // from the filled block.
    QCOMPARE(w->outputMap[200][201 - 80 + 5], 255);
}

void TestWarper::untraceableContourLeavesOutputEmpty()
{
    // The reference "outline" is an open arc: its trace dead-ends far from its start.
    IntMap in = patternMap();
    QList<QPoint> arc;
    // Keeps only the lower half of the ellipse, whose two ends on the centre row are about 120
    // columns apart.
    for (const QPoint &p : ellipseOutline(C, 80, 60))
        if (p.x() >= C.x())
            arc << p;
    auto w = makeWarper(in, arc, ellipseOutline(C, 80, 60));
    w->computeDeformOpti();
    QVERIFY(w->getErrorOccured());
    QVERIFY(allEmpty(*w));

    // Same with the target outline broken.
    auto w2 = makeWarper(in, ellipseOutline(C, 80, 60), arc);
    w2->computeDeformOpti();
    QVERIFY(w2->getErrorOccured());
    QVERIFY(allEmpty(*w2));
}

void TestWarper::tooFewPointsLeaveOutputEmpty_data()
{
    QTest::addColumn<QList<QPoint>>("outline");
    QTest::addColumn<bool>("error");
    // A 3 x 3 ring: 8 points, 4 once its corners are dropped; the fan has no step to divide by.
    QTest::newRow("8-point ring") << QList<QPoint>{{200, 199}, {199, 199}, {199, 200}, {199, 201},
                                                   {200, 201}, {201, 201}, {201, 200}, {201, 199}}
                                  << false;
    QTest::newRow("single pixel") << QList<QPoint>{{120, 80}} << false;
    QTest::newRow("no point") << QList<QPoint>() << true;
    QTest::newRow("14-point diamond") << polygonOutline({{196, 200}, {200, 204}, {204, 200}, {200, 196}}) << false;
}

void TestWarper::tooFewPointsLeaveOutputEmpty()
{
    QFETCH(QList<QPoint>, outline);
    QFETCH(bool, error);
    IntMap in = patternMap();
    // The target is a full-sized ellipse, so the empty output can only be due to the reference
    // outline.
    auto w = makeWarper(in, outline, ellipseOutline(C, 80, 60));
    w->computeDeformOpti();
    QCOMPARE(w->getErrorOccured(), error);
    QVERIFY(allEmpty(*w));
}

void TestWarper::parameterRange_data()
{
    QTest::addColumn<int>("parameter");
    QTest::addColumn<bool>("error");
    // Both ends of the accepted range, 5 and 100, are tested together with the first value beyond
    // each.
    QTest::newRow("4") << 4 << true;
    QTest::newRow("5") << 5 << false;
    QTest::newRow("20") << 20 << false;
    QTest::newRow("100") << 100 << false;
    QTest::newRow("101") << 101 << true;
}

void TestWarper::parameterRange()
{
    // An out-of-range parameter raises the flag; the pass lowers it and warps all the same.
    QFETCH(int, parameter);
    QFETCH(bool, error);
    IntMap in = patternMap();
    const QList<QPoint> outline = ellipseOutline(C, 70, 50);
    auto w = makeWarper(in, outline, outline, parameter);
    // The flag has to be read before the pass, which lowers it. A rejected parameter is stored as
    // 0, not clamped to the nearest accepted value.
    QCOMPARE(w->getErrorOccured(), error);
    QCOMPARE(w->parameter, error ? 0 : parameter);
    w->computeDeformOpti();
    QVERIFY(!w->getErrorOccured());
    QVERIFY(w->outputMap[200][200] != 255);
}

QTEST_APPLESS_MAIN(TestWarper)
#include "tst_warper.moc"
