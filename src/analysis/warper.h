#ifndef WARPER_H
#define WARPER_H

#include <QList>
#include <QPoint>

#include "triangle.h"

// Carries a 400 x 400 map drawn inside one tooth outline (the reference contour) onto another
// outline (the target contour) by a piecewise affine warp over two matching fans of triangles
// around the map centre.
//
// Positions are (x, y) with x the data row and y the data column; maps are indexed [x][y].
// 255 marks an empty pixel in every map.
//
// One object serves one warp: construct it (on the heap: it holds two 400 x 400 maps), call
// computeDeformOpti() once, read outputMap, delete it. The steps rewrite the contours, triangle
// lists and maps in place. Objects share nothing, so separate warps may run on separate threads.
class warper
{
public:
    static constexpr int MapSize = 400;
    static constexpr int Empty = 255;

    // map: 400 row pointers to 400 ints (copied; may be null, then the map is empty).
    // parameter: accepted from 5 to 100; any other value raises the error flag, which
    // computeDeformOpti() lowers again when it starts.
    warper(int **map, QList<QPoint> fromContour, QList<QPoint> toContour, int parameter);

    warper(const warper &) = delete;
    warper &operator=(const warper &) = delete;

    // The warping pass. On a contour that cannot be traced, outputMap stays 255 everywhere.
    void computeDeformOpti();
    // Older form of the pass: every pixel tested against every target triangle.
    void computeDeform();
    bool getErrorOccured() const { return errorOccured; }

    // Steps of the pass, in calling order.
    void calcuateCenterMinMax();
    QList<QPoint> optimizeContourList(const QList<QPoint> &list) const;
    QList<QPoint> computeProperBorderList(const QList<QPoint> &list, int column);
    void centrage();
    void GenetateTriangles();
    void genereateNeddedTriList();
    void deformationOpti(const QList<triangle> &from, const QList<triangle> &to);
    void deformation(const QList<triangle> &from, const QList<triangle> &to);
    void deformTriangle(const triangle &from, const triangle &to);
    static bool isPointInTriangle(const triangle &t, QPoint p);
    void decentrage();

    int outputMap[MapSize][MapSize];
    bool errorOccured = false;
    int parameter = 0;
    int inputMap[MapSize][MapSize];
    QList<QPoint> fromContour;
    QList<QPoint> toContour;
    QList<triangle> fromTriangles;
    QList<triangle> toTriangles;
    QPoint fromOffset;
    QPoint toOffset;
    QPoint fromCentre;
    QPoint toCentre;

private:
    void runPass(bool optimised);
    int sampleFrom(const triangle &from, const triangle &to, int x, int y) const;
};

#endif // WARPER_H
