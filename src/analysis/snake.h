#pragma once

// Active contour: finds a tooth's outline in a 400 x 400 tooth mask. A closed polygon (the
// snake) starts as an ellipse inside the tooth and moves greedily, one pixel per point and
// pass, under four energies; at the end it is traced into the pixel list of mResultSnake.
//
// The engine works on one global state (mSnake) and one global result (mResultSnake), both
// made once at start-up; a run allocates nothing. Runs must never overlap, so every caller
// holds a SnakeLock from initSnake() until it has copied the result:
//
//     resultSnake contour;
//     {
//         SnakeLock lock;
//         snake *s = initSnake();
//         ... write s->masque, s->iterationsMax and the four weights ...
//         contour = *run(5);
//     }

#include "resultsnake.h"

#include <QMutex>
#include <QtGlobal>

struct snake
{
    static constexpr int maxPoints = 2000;
    static constexpr int size = 400;

    snakePixel points[maxPoints]; // snake points in contour order; the polygon is closed
    quint16 nbPoints;
    quint16 nbPointsMax;
    quint16 centreX;
    quint16 centreY;
    quint16 rayon;
    quint8 masque[size][size]; // [x][y]: 255 tooth, 0 background (written by the caller)
    quint16 nbLignes;
    quint16 nbColonnes;
    qint32 gradient[size][size]; // 65535 on edge pixels
    qint32 distance[size][size]; // distance to the nearest edge pixel, -1 while unreached
    // Energies of the nine candidate cells of the point being moved, [dx + 1][dy + 1].
    // Spacing and curvature run far beyond 32 bits when neighbours are close or far apart.
    qint64 energieUniformite[3][3];
    qint64 energieCourbure[3][3];
    qint32 energieEloignement[3][3];
    qint32 energieInertia[3][3];
    quint16 periodeExtraction;
    quint16 distanceExtraction;
    quint16 distanceInsertion;
    quint16 iterationsMax;
    qint32 poidsUniformite;
    qint32 poidsCourbure;
    qint32 poidsEloignement;
    qint32 poidsInertia;
};

extern snake mSnake;
extern resultSnake mResultSnake;

// Holds the engine's one lock for the lifetime of the object (from initSnake() until the
// result has been copied). Not recursive.
class SnakeLock
{
public:
    SnakeLock();
    ~SnakeLock();
    SnakeLock(const SnakeLock &) = delete;
    SnakeLock &operator=(const SnakeLock &) = delete;
};

// True when the calling thread holds the SnakeLock.
bool snakeLockHeld();

// Resets state and result; the caller then writes masque, iterationsMax and the weights.
snake *initSnake();
// Automatic contour: start centre from the distance map.
resultSnake *run(int divisor);
// Contour from a given centre (x = data row, y = data column).
resultSnake *runWithCenter(int divisor, int x, int y);

void calculGradient_Eloignement();
void findSnakeStartPosition(int divisor);
bool step();
void extractionPointSnake(int distance);
void insertionPointSnake(int distance);
void tracerCourbeSnake();
void bresenham_line(int x0, int y0, int x1, int y1);
void bresteepline(int a0, int b0, int a1, int b1);

qint64 uniformite(int x0, int y0, int x1, int y1, int total);
qint64 courbure(int x0, int y0, int x1, int y1, int x2, int y2);
int eloignement(int x1, int y1, int x0, int y0);
int inertia(int x1, int y1, int x0, int y0);
void normalisation(qint32 grid[3][3]);
void normalisation(qint64 grid[3][3]);
int getSnakeLength();
int distance2D(int x0, int y0, int x1, int y1);
void suppressionPoint(int index);
bool ajoutPoint(int x, int y, int index);
