// Keeping the user interface alive while work runs on its thread.
#pragma once

#include "encode/app_state.h"

namespace qv {

enum class PumpOutcome {
    Continue = 0,
    Stop = 1,  // the stop key was pressed, or the application was asked to quit
};

// Lets waiting user input run; says whether the run in work must stop.
PumpOutcome PumpMessages(AppState& state);

}  // namespace qv
