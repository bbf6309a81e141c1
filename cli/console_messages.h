// How qv words its messages: "qv: FILE: text: reason", the program's name first,
// then the file when the text does not name it, the text as the work gives it,
// and what failed and the system's error text after it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "encode/ui_host.h"

namespace qv::cli {

// How much qv says beside its errors: with -s only errors and the warnings
// about what a clip holds; by default also progress, notes and one summary
// line; with -v every routine wait, skip and codec warning as well.
enum class Verbosity { Silent, Normal, Verbose };

// The line for a message of the work with its detail, without a newline.
// Captions other than "Error" (a "Warning") come before the text.
std::string ConsoleMessage(std::string_view text, const FailureDetail& detail,
                           std::string_view caption = "Error");

// Prints the line for a message and a newline on errors.
void PrintMessage(std::FILE* errors, std::string_view text, const FailureDetail& detail = {},
                  std::string_view caption = "Error");

// "qv: FILE: reason", for the subcommands' own messages about a file.
void PrintFileError(const std::string& file, std::string_view reason, int errorCode = 0);

}  // namespace qv::cli
