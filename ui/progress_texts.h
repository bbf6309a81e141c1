// The texts of the progress dialog, as plain logic.
#pragma once

#include <cstdint>
#include <string>

namespace qv::ui {

// hh:mm:ss of a number of seconds; "overflow" from 100 hours on.
std::string FormatHms(int64_t seconds);

// The line "talk.wav  \u00bb\u00bb\u00bb  talk.QV", centred on 41 characters: the
// input's name and its clip's, as they are (names keep their case here).
std::string ProgressFileLine(const std::string& inputName);

}  // namespace qv::ui
