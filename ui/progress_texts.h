// The texts of the progress dialog, as plain logic.
#pragma once

#include <cstdint>
#include <string>

namespace qv::ui {

// hh:mm:ss of a number of seconds; "overflow" from 100 hours on.
std::string FormatHms(int64_t seconds);

// The line "TALK.WAV  \u00bb\u00bb\u00bb  TALK.QV", centred on 41 characters, with the
// input's name upper-cased in place (and given a final dot when it has none).
std::string ProgressFileLine(std::string& currentFileName);

}  // namespace qv::ui
