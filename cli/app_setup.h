// Preparing the shared state for one run of qv.
#pragma once

#include <vector>

#include "cli/codec_warnings.h"
#include "cli/command.h"
#include "cli/console_host.h"
#include "encode/app_state.h"

namespace qv::cli {

// Finds the plug-in codecs beside the qv executable and reads the defaults from
// the settings file: the one --settings names, else encoder.ini beside qv.
void SetUpAppState(AppState& state, const CommonOptions& options);

// What -s and -v ask for.
Verbosity VerbosityOf(const CommonOptions& options);

// CheckMasterFile for a subcommand: false, after "Incorrect Master File
// format.", when the file is there but is not a master file; for a file that
// only lost the end of its last record, names qv master repair too.
bool UsableMasterFile(AppState& state);
// The same, and whether the file was there to be read.
bool UsableMasterFile(AppState& state, bool& found);

// The console's side of one run of the encoding work and the state it runs
// on: messages, progress, the log and the codec's warnings.
struct ConsoleRun {
    ConsoleRun(const CommonOptions& options, ConsoleLog& log, bool quiet,
               std::FILE* errors = stderr);
    explicit ConsoleRun(const CommonOptions& options, ConsoleLog& log)
        : ConsoleRun(options, log, options.quiet) {}

    // Starts log, which must not be the settings file nor one of filesOfRun.
    void StartLog(ConsoleLog& log, std::vector<FileOfRun> filesOfRun) const;

    ConsoleHost host;
    ConsoleCodecWarnings warnings;
    AppState state{host};
};

}  // namespace qv::cli
