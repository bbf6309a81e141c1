// TEMPORARY stand-in until the codec registry lands: only the two calls the
// window program makes, with their final signatures.
#pragma once

#include <string>

#include "encode/app_state.h"

namespace qv {

// Finds the settings file beside the executable (the stand-in reads nothing and
// finds no plug-ins).
void DiscoverCodecs(AppState& state, const std::string& executableFolder);

// Writes the defaults to the settings file.
void SaveDefaults(const AppState& state);

}  // namespace qv
