#pragma once

#include <QtGlobal>

namespace Analysis {

// 4-connected scanline flood fill of a 400 x 400 map with an explicit stack, the rule of the
// tooth mask's fill: from the seed the run extends to the left while it holds oldColor, then the
// fill starts one column right of where that stopped (so a seed not holding oldColor fills from
// its right-hand neighbour). When 39,999 seeds are already waiting the fill gives up and marks
// row 0 with 255. A seed off the map or equal colours fill nothing.
void scanlineFill(quint8 **picture, qint64 seedX, qint64 seedY, quint8 newColor, quint8 oldColor);

} // namespace Analysis
