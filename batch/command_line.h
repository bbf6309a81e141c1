// What a command line asks of the encoder before any window opens: a master
// file to run, or one input file (with an optional description file) that gets
// an automatic master file of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/master_results.h"

namespace qv {

struct AppState;
struct ClipDescription;

// The automatic master file of a command-line run, in the current folder.
inline constexpr std::string_view AutoMasterFileName = "~auto.mas";

// Reads a description file: up to three lines (Title, Author, Copyright) of
// printable characters and a fourth whose first character 1 allows saving.
// Empty lines are skipped; a non-empty line replaces its field. A file that
// cannot be opened changes nothing.
void ReadDescriptionFile(const std::string& path, ClipDescription& description);

// Starts the automatic master file afresh with one pending record for
// sourcePath, described by the defaults and the description file; shows
// nothing itself. MasterNotOpened when the file itself could not be created.
AddResult CreateAutoMasterFile(AppState& state, const std::string& sourcePath,
                               const std::optional<std::string>& descriptionPath);

// The command line as arguments: a single one ending in ".mas" (any case)
// becomes MasterFilePath; otherwise the first is an input file and the second,
// if present, its description file. An input file that cannot be queued gets
// the "Wrong parameter" message, a folder where the automatic master file
// cannot be created a message that says so; both leave MasterFilePath empty.
void HandleCommandLine(AppState& state, const std::vector<std::string>& arguments);

// How a command-line run ended, for the window program to tell before it closes.
struct CommandLineRunEnd {
    bool failed = false;  // some file failed, or the master file could not be read
    std::string message;  // what to show; empty when nothing is to be shown
};

// The end of the command-line run in state: failed files are counted in a
// message; a master file that could not be read is named, unless the command
// line was refused already (MasterFilePath empty).
CommandLineRunEnd CommandLineRunOutcome(const AppState& state);

}  // namespace qv
