/*
 * Fits a closed polygon to the border of a mask. The two run functions first turn masque into edge
 * and distance maps, then lay the starting ellipse and hand over to iterate(), which alternates
 * greedy moves in step() with thinning and splitting of the point list and finally traces the
 * polygon into mResultSnake. The helpers take their input from mSnake rather than from arguments,
 * so the stages work only in this order and only after initSnake() has cleared what the previous
 * run left behind.
 */
#include "snake.h"

#include "bresenham.h"

#include <QDebug>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstring>

snake mSnake;
resultSnake mResultSnake;

namespace {

constexpr int N = snake::size;

// Parameters that outlive every reset. Set by a dynamic initialiser so that the 1.4 MB state
// stays in zero-initialised storage instead of being written into the binary.
bool setParameters()
{
    mSnake.nbPointsMax = snake::maxPoints;
    mSnake.nbLignes = N;
    mSnake.nbColonnes = N;
    mSnake.centreX = 200;
    mSnake.centreY = 200;
    mSnake.periodeExtraction = 10;
    mSnake.distanceExtraction = 20;
    mSnake.distanceInsertion = 21;
    mSnake.iterationsMax = 200;
    return true;
}
// The value is of no interest; defining it is what makes setParameters() run during start-up.
[[maybe_unused]] const bool parametersSet = setParameters();

QBasicMutex snakeMutex;
// Atomic because snakeLockHeld() reads it without taking the mutex, possibly while another thread
// is storing its own id.
std::atomic<Qt::HANDLE> snakeOwner{nullptr};

inline bool inMap(int x, int y)
{
    return x >= 0 && x < N && y >= 0 && y < N;
}

inline int clampToMap(int v)
{
    return v < 0 ? 0 : (v >= N ? N - 1 : v);
}

// Keeps a moved coordinate in 1..399, so unlike clampToMap() it does not give 0.
inline int clampMoved(int v)
{
    return v < 1 ? 1 : (v > N - 1 ? N - 1 : v);
}

// Chamfer offer: replaces a neighbour's distance when it is no seed and the offer is shorter.
inline void offer(int x, int y, int value)
{
    if (!inMap(x, y))
        return;
    qint32 &d = mSnake.distance[x][y];
    if (d != 0 && (d < 0 || d > value))
        d = value;
}

inline void appendPixel(int x, int y)
{
    // The list is full at 2000 pixels; later pixels are dropped.
    if (mResultSnake.nbPixels >= resultSnake::maxPixels)
        return;
    snakePixel &p = mResultSnake.points[mResultSnake.nbPixels];
    p.x = quint16(x);
    p.y = quint16(y);
    ++mResultSnake.nbPixels;
}

// Rescales the nine cells to percentages of the sum of their absolute values, so that energies of
// very different size can be weighed against each other in step(). With a sum of 800, a cell of
// -200 becomes -25; fractions are cut toward zero. An all-zero grid stays as it is, which also
// avoids dividing by zero.
template <typename T>
void normaliseGrid(T grid[3][3])
{
    qint64 s = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s += grid[i][j] < 0 ? -qint64(grid[i][j]) : qint64(grid[i][j]);
    if (s == 0)
        return;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            grid[i][j] = T(qint64(grid[i][j]) * 100 / s);
}

// Passes that run the greedy search, shared by run() and runWithCenter().
void iterate(bool resampleEveryPass)
{
    snake &s = mSnake;
    mResultSnake.nbPointsDepart = s.nbPoints;
    // Assumes that every pass runs; an early stop overwrites this with the number of passes that
    // moved a point.
    mResultSnake.nbIterations = s.iterationsMax;
    for (int i = 0; i < s.iterationsMax; ++i) {
        // False means that no point moved or that there are none, so further passes would change
        // nothing. The resampling below is skipped in that case.
        if (!step()) {
            mResultSnake.nbIterations = quint16(i);
            break;
        }
        // With a period of 10 this picks passes 3, 13, 23 and so on; a period of 0 turns it off
        // before the modulo could divide by zero.
        const bool periodic = s.periodeExtraction != 0 && i % s.periodeExtraction == 3;
        if (resampleEveryPass || periodic || i == s.iterationsMax - 1) {
            extractionPointSnake(s.distanceExtraction);
            insertionPointSnake(s.distanceInsertion);
        }
    }
    mResultSnake.nbPointsFin = s.nbPoints;
    tracerCourbeSnake();
}

} // namespace

SnakeLock::SnakeLock()
{
    snakeMutex.lock();
    snakeOwner.store(QThread::currentThreadId());
}

SnakeLock::~SnakeLock()
{
    // The owner is cleared while the mutex is still held. After the unlock, this store could wipe
    // out the id of the thread that locks next.
    snakeOwner.store(nullptr);
    snakeMutex.unlock();
}

bool snakeLockHeld()
{
    // Another thread's id never equals the caller's, so a plain comparison is enough even while
    // the lock changes hands elsewhere.
    return snakeOwner.load() == QThread::currentThreadId();
}

snake *initSnake()
{
    Q_ASSERT_X(snakeLockHeld(), "initSnake", "hold a SnakeLock until the result is copied");
    snake &s = mSnake;
    // findSnakeStartPosition() appends to the list, so old points would otherwise stay in the new
    // polygon.
    s.nbPoints = 0;
    mResultSnake.nbPixels = 0;
    mResultSnake.nbPointsDepart = 0;
    mResultSnake.nbPointsFin = 0;
    mResultSnake.nbIterations = 0;
    std::memset(s.points, 0, sizeof s.points);
    std::memset(mResultSnake.points, 0, sizeof mResultSnake.points);
    std::memset(s.masque, 0, sizeof s.masque);
    std::memset(s.gradient, 0, sizeof s.gradient);
    // offer() treats -1 as unreached and 0 as a fixed seed, so zeroing this map would block the
    // whole distance transform.
    for (int x = 0; x < N; ++x)
        for (int y = 0; y < N; ++y)
            s.distance[x][y] = -1;
    std::memset(s.energieUniformite, 0, sizeof s.energieUniformite);
    std::memset(s.energieCourbure, 0, sizeof s.energieCourbure);
    std::memset(s.energieEloignement, 0, sizeof s.energieEloignement);
    std::memset(s.energieInertia, 0, sizeof s.energieInertia);
    s.centreX = 200;
    s.centreY = 200;
    // The weights and iterationsMax still hold the values of the previous run at this point.
    return &s;
}

resultSnake *run(int divisor)
{
    Q_ASSERT_X(snakeLockHeld(), "run", "hold a SnakeLock until the result is copied");
    // Both distances are set again for each run because runWithCenter() leaves a different
    // thinning distance in the shared state.
    mSnake.distanceExtraction = 20;
    mSnake.distanceInsertion = 21;
    calculGradient_Eloignement();
    findSnakeStartPosition(divisor);
    qDebug("Snake starting");
    iterate(false);
    return &mResultSnake;
}

// The given centre is stored only after calculGradient_Eloignement(), because the scan in there
// writes centreX and centreY as well and could replace it.
resultSnake *runWithCenter(int divisor, int x, int y)
{
    Q_ASSERT_X(snakeLockHeld(), "runWithCenter", "hold a SnakeLock until the result is copied");
    mSnake.distanceExtraction = 8;
    mSnake.distanceInsertion = 21;
    calculGradient_Eloignement();
    // A centre off the map has no tooth line through it: findSnakeStartPosition lays no point.
    mSnake.centreX = quint16(inMap(x, 0) ? x : 0xFFFF);
    mSnake.centreY = quint16(inMap(0, y) ? y : 0xFFFF);
    findSnakeStartPosition(divisor);
    // Resamples after each pass that moved a point, with the shorter thinning distance of 8 set
    // above.
    iterate(true);
    return &mResultSnake;
}

// Relies on initSnake() having set distance to -1 and gradient to 0, since it only ever marks
// edges and never clears old ones.
void calculGradient_Eloignement()
{
    snake &s = mSnake;

    // Edges: both sides of every mask change; only inner pixels become seeds.
    static const int nx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    static const int ny[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    // The outermost rows and columns are left out so that all eight neighbours can be read without
    // a bounds check.
    for (int x = 1; x <= N - 2; ++x) {
        for (int y = 1; y <= N - 2; ++y) {
            const quint8 m = s.masque[x][y];
            for (int k = 0; k < 8; ++k) {
                const int vx = x + nx[k];
                const int vy = y + ny[k];
                if (s.masque[vx][vy] != m) {
                    s.gradient[x][y] = 65535;
                    s.gradient[vx][vy] = 65535;
                    s.distance[x][y] = 0;
                }
            }
        }
    }

    // 3-4 chamfer distance, forward then backward.
    for (int x = 0; x < N; ++x) {
        // A straight step costs 3 and a diagonal one 4. Distances travel with the scan, toward
        // larger x and y, since a pixel updated here is itself visited later in the same pass.
        for (int y = 0; y < N; ++y) {
            const int d = s.distance[x][y];
            if (d < 0)
                continue;
            offer(x, y - 1, d + 3);
            offer(x, y + 1, d + 3);
            offer(x + 1, y, d + 3);
            offer(x + 1, y - 1, d + 4);
            offer(x + 1, y + 1, d + 4);
        }
    }
    // The reversed scan carries distances toward smaller x and y, and offer() keeps the shorter of
    // both results.
    for (int x = N - 1; x >= 0; --x) {
        for (int y = N - 1; y >= 0; --y) {
            const int d = s.distance[x][y];
            if (d < 0)
                continue;
            offer(x, y - 1, d + 3);
            offer(x, y + 1, d + 3);
            offer(x - 1, y, d + 3);
            offer(x - 1, y - 1, d + 4);
            offer(x - 1, y + 1, d + 4);
        }
    }

    // Pixels, and the deepest inner tooth point as the centre (the first one in scan order).
    int best = 0;
    for (int x = 0; x < N; ++x) {
        for (int y = 0; y < N; ++y) {
            // Back to whole pixels: two diagonal steps and a straight one cost 11, which gives 3.
            // In a mask without edges each cell is still -1, and -1 / 3 is 0, so no pixel beats
            // best and the centre stays unchanged.
            const int d = s.distance[x][y] / 3;
            s.distance[x][y] = d;
            if (x >= 101 && x <= 299 && y >= 101 && y <= 299 && s.masque[x][y] == 255 && d > best) {
                best = d;
                s.centreX = quint16(x);
                s.centreY = quint16(y);
            }
        }
    }
}

// Lays points on an ellipse whose size follows the narrower of the two tooth extents through the
// centre. Extents of 120 and 90 with divisor 5 give rayon 18, a perimeter of 113 and, at a spacing
// of 21, five points; the half-axes are 18 along x and 27 along y.
void findSnakeStartPosition(int divisor)
{
    snake &s = mSnake;
    s.rayon = 0;
    // Also catches the 0xFFFF that runWithCenter() stores for a centre off the map, before it is
    // used as an index.
    if (divisor <= 0 || s.centreX >= N || s.centreY >= N || s.distanceInsertion == 0)
        return;

    int vertical = 0;
    for (int y = 1; y <= N - 2; ++y)
        if (s.masque[s.centreX][y] == 255)
            ++vertical;
    int horizontal = 0;
    for (int x = 1; x <= N - 2; ++x)
        if (s.masque[x][s.centreY] == 255)
            ++horizontal;
    s.rayon = quint16(qMin(vertical, horizontal) / divisor);

    const float perimeter = float(6.28 * s.rayon);
    const int n = int(perimeter) / s.distanceInsertion;
    // At a spacing of 21 a rayon below 4 ends here. The polygon then stays empty, step() returns
    // false at once and the result has no pixels.
    if (n < 1)
        return;
    for (int e = 0; e < n; ++e) {
        const double angle = e * 6.28 / n;
        const int y = int(std::sin(angle) * (s.rayon * 1.5) + s.centreY);
        const int x = int(std::cos(angle) * s.rayon + s.centreX);
        if (inMap(x, y) && s.nbPoints < s.nbPointsMax) {
            s.points[s.nbPoints].x = quint16(x);
            s.points[s.nbPoints].y = quint16(y);
            ++s.nbPoints;
        }
    }
}

// Moves each point to the cheapest of the nine cells around it, its own included. Moves take
// effect at once, so a point is judged against a predecessor that has already moved in this pass.
bool step()
{
    snake &s = mSnake;
    const int n = s.nbPoints;
    if (n == 0)
        return false;

    // The polygon's sum of squared segment lengths, kept up to date as points move.
    int total = getSnakeLength();
    bool moved = false;
    for (int i = 0; i < n; ++i) {
        // Copies, not references: p must keep the old position for the length update after
        // points[i] is written. The modulo joins the last point to the first.
        const snakePixel a = s.points[(i + n - 1) % n];
        const snakePixel p = s.points[i];
        const snakePixel b = s.points[(i + 1) % n];

        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int cx = p.x + dx;
                const int cy = p.y + dy;
                s.energieUniformite[dx + 1][dy + 1] = uniformite(a.x, a.y, cx, cy, total);
                s.energieCourbure[dx + 1][dy + 1] = courbure(a.x, a.y, cx, cy, b.x, b.y);
                s.energieEloignement[dx + 1][dy + 1] = eloignement(cx, cy, p.x, p.y);
                s.energieInertia[dx + 1][dy + 1] = inertia(cx, cy, p.x, p.y);
            }
        }
        // Must follow the complete fill of the grids, because each percentage depends on all nine
        // cells.
        normalisation(s.energieCourbure);
        normalisation(s.energieEloignement);
        normalisation(s.energieInertia);
        normalisation(s.energieUniformite);

        // First smallest total in the order dy = -1, 0, 1 / dx = -1, 0, 1.
        qint64 bestTotal = 0;
        int bestDx = 0;
        int bestDy = 0;
        bool first = true;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const qint64 t = qint64(s.poidsUniformite) * s.energieUniformite[dx + 1][dy + 1]
                                 + qint64(s.poidsCourbure) * s.energieCourbure[dx + 1][dy + 1]
                                 + qint64(s.poidsEloignement) * s.energieEloignement[dx + 1][dy + 1]
                                 + qint64(s.poidsInertia) * s.energieInertia[dx + 1][dy + 1];
                // The strict comparison keeps the earlier cell on a tie. Staying put is the fifth
                // cell tried, so any of the four before it wins against it at equal cost.
                if (first || t < bestTotal) {
                    first = false;
                    bestTotal = t;
                    bestDx = dx;
                    bestDy = dy;
                }
            }
        }

        const int newX = clampMoved(p.x + bestDx);
        const int newY = clampMoved(p.y + bestDy);
        if (newX != p.x || newY != p.y) {
            moved = true;
            // A single point is its own neighbour on both sides and its length sum is 0, so there
            // is no segment to update.
            if (n > 1) {
                total -= distance2D(a.x, a.y, p.x, p.y) + distance2D(p.x, p.y, b.x, b.y);
                total += distance2D(a.x, a.y, newX, newY) + distance2D(newX, newY, b.x, b.y);
            }
            s.points[i].x = quint16(newX);
            s.points[i].y = quint16(newY);
        }
    }
    return moved;
}

// Thins the polygon: for each point it looks for the farthest follower, up to about half the
// polygon ahead, that lies within d, and removes the points up to and including that one. With ten
// points the search starts six ahead; a hit at three removes three points.
void extractionPointSnake(int d)
{
    snake &s = mSnake;
    const int limit = d * d;
    for (int i = 0; i < s.nbPoints; ++i) {
        const int n = s.nbPoints;
        int found = 0;
        // Searching from far to near cuts off a whole loop at once where the contour comes back
        // close to itself.
        for (int m = n / 2 + 1; m >= 1; --m) {
            const snakePixel &q = s.points[(i + m) % n];
            if (distance2D(s.points[i].x, s.points[i].y, q.x, q.y) <= limit) {
                found = m;
                break;
            }
        }
        for (int k = 0; k < found && s.nbPoints > 0; ++k)
            suppressionPoint((i + 1) % s.nbPoints);
    }
}

// Halves segments longer than d. The index moves on only when nothing was inserted, so the first
// half is tested again: with d = 21, a segment from x 100 to 180 gets 140, then 120, and later
// 160. A full list makes the split fail, which still lets the loop advance.
void insertionPointSnake(int d)
{
    snake &s = mSnake;
    const int limit = d * d;
    int j = 0;
    while (j < s.nbPoints) {
        const int n = s.nbPoints;
        const snakePixel pj = s.points[j];
        const snakePixel q = s.points[(j + 1) % n];
        const bool split = distance2D(pj.x, pj.y, q.x, q.y) > limit && s.nbPoints < s.nbPointsMax
                           && ajoutPoint((pj.x + q.x) / 2, (pj.y + q.y) / 2, j + 1);
        if (!split)
            ++j;
    }
}

void tracerCourbeSnake()
{
    const snake &s = mSnake;
    const int n = s.nbPoints;
    for (int i = 0; i < n; ++i) {
        const snakePixel &a = s.points[i];
        // The modulo adds the closing segment from the last point back to the first.
        const snakePixel &b = s.points[(i + 1) % n];
        bresenham_line(a.x, a.y, b.x, b.y);
    }
}

void bresenham_line(int x0, int y0, int x1, int y1)
{
    traceLine(x0, y0, x1, y1, appendPixel);
}

void bresteepline(int a0, int b0, int a1, int b1)
{
    traceSteepLine(a0, b0, a1, b1, appendPixel);
}

// Squared deviation of a squared segment length from the polygon's mean: with total 4000 and 10
// points the mean is 400, so a 15 pixel segment costs (225 - 400)², or 30625. This favours even
// spacing.
qint64 uniformite(int x0, int y0, int x1, int y1, int total)
{
    if (mSnake.nbPoints == 0)
        return 0;
    const qint64 d = qint64(distance2D(x0, y0, x1, y1)) - total / mSnake.nbPoints;
    return d * d;
}

// Squared second difference of three consecutive points, divided by both squared segment lengths.
// Evenly spaced points on a line give 0; (100, 100), (110, 100), (110, 110) give kx 1000 and ky
// -1000, so 2000000. The factor 1000000 keeps the fraction through the integer division.
qint64 courbure(int x0, int y0, int x1, int y1, int x2, int y2)
{
    const qint64 da = distance2D(x1, y1, x0, y0);
    const qint64 db = distance2D(x1, y1, x2, y2);
    // A candidate on top of a neighbour has no direction and would divide by zero, so it counts as
    // straight.
    if (da == 0 || db == 0)
        return 0;
    const qint64 kx = qint64(2 * x1 - x0 - x2) * 1000000 / (da * db);
    const qint64 ky = qint64(2 * y1 - y0 - y2) * 1000000 / (da * db);
    return kx * kx + ky * ky;
}

// Negative when the candidate lies nearer to an edge than the current cell, so a positive weight
// pulls the point toward the outline: one pixel nearer gives -1000.
int eloignement(int x1, int y1, int x0, int y0)
{
    // A candidate beside the map reads the nearest map pixel.
    return (mSnake.distance[clampToMap(x1)][clampToMap(y1)] - mSnake.distance[clampToMap(x0)][clampToMap(y0)]) * 1000;
}

// Reads the gradient at the current cell, so leaving costs something only on an edge pixel. There
// a straight step costs 65535, a diagonal one twice that and staying 0, which normalises to 8, 16
// and 0.
int inertia(int x1, int y1, int x0, int y0)
{
    return distance2D(x0, y0, x1, y1) * mSnake.gradient[clampToMap(x0)][clampToMap(y0)];
}

void normalisation(qint32 grid[3][3])
{
    normaliseGrid(grid);
}

void normalisation(qint64 grid[3][3])
{
    normaliseGrid(grid);
}

// Adds squared lengths, one per point because the polygon is closed; that is why uniformite() may
// divide by nbPoints to get the mean.
int getSnakeLength()
{
    const snake &s = mSnake;
    const int n = s.nbPoints;
    int total = 0;
    for (int i = 0; i < n; ++i) {
        const snakePixel &a = s.points[i];
        const snakePixel &b = s.points[(i + 1) % n];
        total += distance2D(a.x, a.y, b.x, b.y);
    }
    return total;
}

// Stays squared, so callers compare it with d * d and need no root.
int distance2D(int x0, int y0, int x1, int y1)
{
    return (x0 - x1) * (x0 - x1) + (y0 - y1) * (y0 - y1);
}

void suppressionPoint(int index)
{
    snake &s = mSnake;
    if (index < 0 || index >= s.nbPoints)
        return;
    for (int k = index; k < s.nbPoints - 1; ++k)
        s.points[k] = s.points[k + 1];
    --s.nbPoints;
    s.points[s.nbPoints].x = 0;
    s.points[s.nbPoints].y = 0;
}

// Accepts an index equal to nbPoints, which insertionPointSnake() needs when it splits the closing
// segment.
bool ajoutPoint(int x, int y, int index)
{
    snake &s = mSnake;
    if (s.nbPoints >= s.nbPointsMax || s.nbPoints >= snake::maxPoints || index < 0 || index > s.nbPoints)
        return false;
    // Shifts from the end so that no point is overwritten before it has been copied.
    for (int k = s.nbPoints; k > index; --k)
        s.points[k] = s.points[k - 1];
    s.points[index].x = quint16(x);
    s.points[index].y = quint16(y);
    ++s.nbPoints;
    return true;
}
