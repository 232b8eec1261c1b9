/*
 * Repaints a connected area run by run: a stack entry names one pixel, the run along y through it
 * is painted in one go, and matching runs at x - 1 and x + 1 are queued by a single pixel each.
 * Painted pixels no longer equal oldColor, which is what lets the loop end.
 */
#include "scanlinefill.h"

#include "analysistypes.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace Analysis {

namespace {
using Analysis::Size;
constexpr int Last = Size - 1;
} // namespace

void scanlineFill(quint8 **picture, qint64 seedX, qint64 seedY, quint8 newColor, quint8 oldColor)
{
    // Equal colours must stop here: painted pixels would still match and be queued again.
    if (seedX < 0 || seedX > Last || seedY < 0 || seedY > Last || newColor == oldColor)
        return;
    constexpr std::size_t MaxWaiting = 39999;
    std::vector<std::pair<int, int>> stack;
    stack.reserve(256);
    stack.emplace_back(int(seedX), int(seedY));
    while (!stack.empty()) {
        const int x = stack.back().first;
        int y = stack.back().second;
        stack.pop_back();
        while (y >= 0 && picture[x][y] == oldColor)
            --y;
        ++y;
        bool above = false;
        bool below = false;
        while (y <= Last && picture[x][y] == oldColor) {
            picture[x][y] = newColor;
            for (int side = 0; side < 2; ++side) {
                const int nx = side == 0 ? x - 1 : x + 1;
                bool &pending = side == 0 ? above : below;
                if (nx < 0 || nx > Last)
                    continue;
                if (!pending && picture[nx][y] == oldColor) {
                    if (stack.size() >= MaxWaiting) {
                        std::fill(picture[0], picture[0] + Size, quint8(255));
                        return;
                    }
                    stack.emplace_back(nx, y);
                    pending = true;
                } else if (pending && picture[nx][y] != oldColor) {
                    // The neighbour's run has ended, so its next one gets an entry of its own:
                    // matches at y 3 to 5 and 8 to 9 queue y 3 and y 8.
                    pending = false;
                }
            }
            ++y;
        }
    }
}

} // namespace Analysis
