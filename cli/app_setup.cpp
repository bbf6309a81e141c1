#include "cli/app_setup.h"

#include "encode/app_state.h"
#include "encode/codec_registry.h"
#include "platform/paths.h"

namespace qv::cli {

void SetUpAppState(AppState& state, const CommonOptions& options) {
    DiscoverCodecs(state, ExecutableFolder(), options.settingsPath);
}

}  // namespace qv::cli
