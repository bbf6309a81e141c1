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

Verbosity VerbosityOf(const CommonOptions& options) {
    if (options.silent)
        return Verbosity::Silent;
    return options.verbose ? Verbosity::Verbose : Verbosity::Normal;
}

bool UsableMasterFile(AppState& state) {
    bool found = false;
    return UsableMasterFile(state, found);
}

bool UsableMasterFile(AppState& state, bool& found) {
    const std::string path = state.Batch.MasterFilePath;
    found = false;
    if (path.empty())
        return false;
    const MasterCheck check = CheckMasterFile(state);
    found = check == MasterCheck::HasRecords || check == MasterCheck::NoRecords;
    if (check != MasterCheck::NotAMasterFile)
        return true;
    state.Batch.MasterFilePath = path;
    if (HasPartialLastRecord(state)) {
        PrintFileError(path, "the last record of " + path + " is incomplete; qv master repair " +
                                 path + " removes it");
    }
    state.Batch.MasterFilePath.clear();
    return false;
}

ConsoleRun::ConsoleRun(const CommonOptions& options, ConsoleLog& log, bool quiet, std::FILE* errors)
    : host(errors, quiet, VerbosityOf(options)), warnings(host, VerbosityOf(options), errors) {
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
