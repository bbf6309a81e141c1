// When the main window's commands may run, as plain rules over the state, so that
// they are checked without a window.
#pragma once

#include <string>

#include "encode/app_state.h"

namespace qv::app {

// The update rule: whether a command from a menu or an accelerator is delivered.
// Encode, Change Description, the two mode commands and the conversion item wait
// for the run in work.
bool CommandAllowed(int command, const AppState& state);

// Whether the command's menu item is shown enabled: its update rule, and
// outside master mode Edit master file and Import report file grayed.
bool MenuItemEnabled(int command, const AppState& state);

// Why Play clip cannot run now, for the status panel; empty when it can. It
// waits for the run in work, and needs a sound output.
std::string PlayClipBlockedReason(const AppState& state, bool audioOutputPresent);

}  // namespace qv::app
