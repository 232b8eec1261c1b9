#pragma once

#include <cstdlib>
#include <utility>

// The line rule shared by the active contour's tracing and the contour editor: every pixel of
// the straight line from (x0, y0) to (x1, y1), both ends included, handed to plot(x, y).

// A line stepped along its first axis a; plot receives (b, a), the axes exchanged back.
template <class Plot>
void traceSteepLine(int a0, int b0, int a1, int b1, Plot&& plot)
{
    if (a1 < a0) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    const int da = a1 - a0;
    const int db = b1 - b0;
    const int sb = db > 0 ? 1 : -1;
    int b = b0;
    int err = da;
    for (int a = a0; a <= a1; ++a) {
        err -= 2 * std::abs(db);
        plot(b, a);
        if (err < 0) {
            b += sb;
            err += 2 * da;
        }
    }
}

template <class Plot>
void traceLine(int x0, int y0, int x1, int y1, Plot&& plot)
{
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    if (std::abs(y1 - y0) > std::abs(x1 - x0)) {
        traceSteepLine(y0, x0, y1, x1, plot);
        return;
    }
    // A shallow line is the steep rule with the axes exchanged.
    traceSteepLine(x0, y0, x1, y1, [&plot](int y, int x) { plot(x, y); });
}
