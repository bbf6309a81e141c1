// Parsing qv's command line: the options every subcommand takes, help in plain
// words, and usage errors that name what was wrong.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "cli/command.h"

namespace qv::cli {

// Plain help and "qv: ..." usage errors for app and the subcommands added after.
void SetUpParser(CLI::App& app);

// Gives app and every subcommand already added the common options, so that they
// are taken before or after a subcommand's name and each --help shows them.
void AddCommonOptions(CLI::App& app, CommonOptions& options);

// The word the user gave where a subcommand was wanted, or "" when the parse
// did not fail that way.
std::string UnknownSubcommand(const CLI::App& app);

// A whole number from min to max; its range belongs in the option's own text.
CLI::Validator NumberBetween(int min, int max);

// Prints help, the version or the usage error; the exit status.
int ReportUsageError(CLI::App& app, const CLI::ParseError& error);

}  // namespace qv::cli
