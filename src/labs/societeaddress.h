#pragma once

// TovikGUI_Tools::setSocieteAddress is declared in tovikgui_tools.h (common) and defined here,
// in the labs library, because its dialog needs the map object.
#include <tovikgui_tools.h>

namespace SocieteAddress {
// Longest wait for the map's load report before the dialog opens without its start marker.
constexpr int MAP_LOAD_WAIT_MS = 10000;
} // namespace SocieteAddress
