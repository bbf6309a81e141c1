// Keeping the user interface alive while work runs on its thread.
#pragma once

#include "encode/app_state.h"

namespace qv {

// Lets waiting user input run; returns 1 when the run in work must stop (the
// stop key was pressed, or the application was asked to quit).
int32_t PumpMessages(AppState& state);

}  // namespace qv
