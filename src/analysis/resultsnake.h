#pragma once

#include <QtGlobal>

// One pixel of a contour: x is the data row, y the data column of the 400 x 400 maps.
struct snakePixel
{
    quint16 x;
    quint16 y;
};

// A tooth contour as the active contour and the contour editor hand it over and as the case
// record stores it (8008 bytes once serialised, counters first). Fewer than 101 pixels count
// as no contour.
struct resultSnake
{
    static constexpr int maxPixels = 2000;

    snakePixel points[maxPixels]; // contour pixels in contour order
    quint16 nbPixels;             // pixels in use (0 = no contour, at most 2000)
    quint16 nbPointsDepart;       // snake points at the start of the run
    quint16 nbPointsFin;          // snake points at the end of the run
    quint16 nbIterations;         // passes that moved at least one point
};

static_assert(sizeof(resultSnake) == 8008, "a contour is copied and stored as 8008 bytes");
