#include "tovikgui_tools.h"

#include <iterator>

namespace {
// Position (counting from 1) = Universal number.
constexpr int kUniversalOrder[32] = {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23,
                                     24, 25, 26, 27, 28, 38, 37, 36, 35, 34, 33,
                                     32, 31, 41, 42, 43, 44, 45, 46, 47, 48};
} // namespace

int TovikGUI_Tools::toothNumberToUSNumber(int fdi)
{
    for (int i = 0; i < int(std::size(kUniversalOrder)); ++i) {
        if (kUniversalOrder[i] == fdi)
            return i + 1;
    }
    return 0;
}
