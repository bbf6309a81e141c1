// Preparing the shared state for one run of qv.
#pragma once

#include "cli/command.h"

namespace qv {
struct AppState;
}

namespace qv::cli {

// Finds the plug-in codecs beside the qv executable and reads the defaults from
// the settings file: the one --settings names, else encoder.ini beside qv.
void SetUpAppState(AppState& state, const CommonOptions& options);

}  // namespace qv::cli
