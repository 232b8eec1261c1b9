/*
 * Keeps three corner points, given at construction or replaced together by setPoints(), and
 * averages them in integer arithmetic when asked.
 */
#include "triangle.h"

triangle::triangle() : p1(0, 0), p2(0, 0), p3(0, 0) {}

triangle::triangle(QPoint a, QPoint b, QPoint c) : p1(a), p2(b), p3(c) {}

QPoint triangle::getCenter() const
{
    return QPoint((p1.x() + p2.x() + p3.x()) / 3, (p1.y() + p2.y() + p3.y()) / 3);
}

void triangle::setPoints(const QList<QPoint> &points)
{
    if (points.size() != 3)
        return;
    p1 = points.at(0);
    p2 = points.at(1);
    p3 = points.at(2);
}
