#pragma once

#include <functional>

class societe;

// Dialogs of higher or sibling areas that the settings and first-start dialogs open. The layer
// that owns them sets these functions once at start-up (the main window); tests set their own.
namespace SettingsHooks {

// The company address dialog of the lab directory: runs modally, stores the confirmed address
// in the company object and its rows, and returns 1 when an address was confirmed.
extern std::function<int(societe*)> setSocieteAddress;

// Runs the address dialog; 0 (nothing confirmed) when none is set.
int societeAddress(societe* company);

} // namespace SettingsHooks
