// What the subcommands of qv share: the options every one takes and the exit status.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace qv::cli {

enum ExitStatus { ExitOk = 0, ExitSomeFailed = 1, ExitUsage = 2 };

struct CommonOptions {
    std::string settingsPath;  // --settings: the settings file instead of encoder.ini
    std::string logPath;       // --log: also write the log file there
    bool quiet = false;        // --quiet: no progress bar
};

struct CommandContext {
    CommonOptions options;
    int exitStatus = ExitOk;
};

// Each subcommand registers itself and its callback on the tool's app.
void AddInfoCommand(CLI::App& app, CommandContext& context);
void AddMasterCommand(CLI::App& app, CommandContext& context);

}  // namespace qv::cli
