// The standard descriptors of qv. Any that is closed when qv starts is opened
// on /dev/null first, so that no file the tool opens later gets its number
// (and is read or written as standard input or output by mistake); reading or
// writing it as "-" is then refused.
#pragma once

#include <string_view>

namespace qv::cli {

// Opens /dev/null on each of descriptors 0 to 2 that is closed, remembering which.
void OpenClosedStandardDescriptors();

// Whether "-" may be read as standard input: false, after a message, when it
// was closed at start or is a terminal, where samples would have to be typed
// (then the message suggests instead).
bool StandardInputUsable(std::string_view instead);

// Whether "-" may be written to standard output: false, after a message, when
// it was closed at start or is a terminal (then the message suggests instead).
bool StandardOutputUsable(std::string_view instead);

}  // namespace qv::cli
