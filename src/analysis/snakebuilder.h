#pragma once

#include "resultsnake.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QPoint>

namespace Ui {
class snakeBuilder;
}

// "Retouche contour": the modal dialog in which the user redraws a tooth contour, either by
// clicking inside the tooth (the active contour runs from the clicked point) or by clicking
// up to 100 points of a polygon closed near its first point. The picture is shown mirrored
// left to right with respect to the analysis maps: label (lx, ly) is map (399 - lx, ly).
// After exec() has returned Accepted the caller reads `contour`.
class snakeBuilder : public QDialog
{
    Q_OBJECT

public:
    // `toothMask`: 400 rows of 400 bytes, non-zero = tooth; owned by the caller and read on
    // every automatic run, so it must outlive the dialog.
    snakeBuilder(const QImage &picture, quint8 **toothMask, QWidget *parent = nullptr);
    ~snakeBuilder() override;

    // Appends a segment's pixels to `contour` (at most 2000 pixels in all).
    void bresenham_line(int x0, int y0, int x1, int y1);
    void bresteepline(int a0, int b0, int a1, int b1);

    bool isClosed() const { return closed; }
    const QList<QPoint> &manualPoints() const { return pointsManuels; }

    resultSnake contour; // the contour drawn so far; nbPixels 0 means none

public slots:
    bool validate();
    bool drawCourbe();
    void clearList();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void appendPixel(int x, int y);
    void runAutomatic(int x, int y);

    Ui::snakeBuilder *ui;
    QImage picture;
    quint8 **toothMask;
    double weights[4];
    int iterations;
    int divisor;
    bool closed;
    QList<QPoint> pointsManuels;
};
