#ifndef TRIANGLE_H
#define TRIANGLE_H

#include <QList>
#include <QPoint>

// Three integer corners of one piece of the warper's triangle fan.
class triangle
{
public:
    triangle();
    triangle(QPoint p1, QPoint p2, QPoint p3);

    QPoint getP1() const { return p1; }
    QPoint getP2() const { return p2; }
    QPoint getP3() const { return p3; }

    // Mean of the corners, each coordinate divided toward zero.
    QPoint getCenter() const;

    // Takes the corners in order from a list of exactly three points; any other list is ignored.
    void setPoints(const QList<QPoint> &points);

private:
    QPoint p1;
    QPoint p2;
    QPoint p3;
};

#endif // TRIANGLE_H
