#include "cli/app_setup.h"

#include "batch/master_file.h"
#include "cli/console_messages.h"
#include "encode/app_state.h"
#include "encode/codec_registry.h"
#include "platform/paths.h"

namespace qv::cli {

void SetUpAppState(AppState& state, const CommonOptions& options) {
    DiscoverCodecs(state, ExecutableFolder(), options.settingsPath);
}

bool UsableMasterFile(AppState& state) {
    const std::string path = state.MasterFilePath;
    if (path.empty())
        return false;
    if (CheckMasterFile(state) != MasterCheck::NotAMasterFile)
        return true;
    state.MasterFilePath = path;
    if (HasPartialLastRecord(state)) {
        PrintFileError(path, "the last record of " + path + " is incomplete; qv master repair " +
                                 path + " removes it");
    }
    state.MasterFilePath.clear();
    return false;
}

ConsoleRun::ConsoleRun(const CommonOptions& options, ConsoleLog& log, bool quiet)
    : host(stderr, quiet), warnings(host, options.verbose) {
    SetUpAppState(state, options);
    log.ShowBeside(host);
    state.LogView = &log;
    state.CodecWarnings = &warnings;
}

void ConsoleRun::StartLog(ConsoleLog& log, std::vector<FileOfRun> filesOfRun) const {
    filesOfRun.push_back({state.SettingsPath, "the settings file"});
    log.Start(filesOfRun);
}

}  // namespace qv::cli
