#include "cli/app_setup.h"

#include "encode/app_state.h"
#include "encode/codec_registry.h"
#include "platform/paths.h"

namespace qv::cli {

void SetUpAppState(AppState& state, const CommonOptions& options) {
    DiscoverCodecs(state, ExecutableFolder(), options.settingsPath);
}

ConsoleRun::ConsoleRun(const CommonOptions& options, ConsoleLog& log, bool quiet)
    : host(stderr, quiet), warnings(host, options.verbose) {
    SetUpAppState(state, options);
    log.ShowBeside(host);
    state.LogView = &log;
    state.CodecWarnings = &warnings;
}

}  // namespace qv::cli
