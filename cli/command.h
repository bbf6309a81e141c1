// What the subcommands of qv share: the options every one takes and the exit status.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "encode/app_state.h"

namespace qv::cli {

// 130 is the shell's status of a program that SIGINT ended.
enum ExitStatus { ExitOk = 0, ExitSomeFailed = 1, ExitUsage = 2, ExitInterrupted = 130 };

struct CommonOptions {
    std::string settingsPath;  // --settings: the settings file instead of encoder.ini
    std::string logPath;       // --log: also write the log file there
    bool quiet = false;        // --quiet: no progress bar
    bool verbose = false;      // -v, --verbose: every codec warning line, wait and skip
    bool silent = false;       // -s, --silent: errors and warnings only
};

// The description options of encode and describe; unset ones keep the defaults.
struct DescriptionOptions {
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::optional<std::string> copyright;
    bool allowSaving = false;
    bool noSaving = false;
    std::optional<int32_t> type;
};

struct CommandContext {
    CommonOptions options;
    int exitStatus = ExitOk;
};

// Which description options a subcommand takes beside title, author, copyright
// and --allow-saving.
enum class DescriptionChoices { WithType, WithNoSaving };

void AddDescriptionOptions(CLI::App& command, DescriptionOptions& options,
                           DescriptionChoices choices);
void ApplyDescriptionOptions(const DescriptionOptions& options, ClipDescription& description);

// --convert of encode and master add.
void AddConvertOption(CLI::App& command, bool& convert);

// Each subcommand registers itself and its callback on the tool's app.
void AddInfoCommand(CLI::App& app, CommandContext& context);
void AddEncodeCommand(CLI::App& app, CommandContext& context);
void AddDescribeCommand(CLI::App& app, CommandContext& context);
void AddCodecsCommand(CLI::App& app, CommandContext& context);
void AddDecodeCommand(CLI::App& app, CommandContext& context);
void AddPlayCommand(CLI::App& app, CommandContext& context);
void AddMasterCommand(CLI::App& app, CommandContext& context);
void AddRunCommands(CLI::App& app, CommandContext& context);

}  // namespace qv::cli
