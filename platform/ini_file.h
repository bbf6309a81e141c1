// Settings (INI) files with the semantics of the classic profile functions:
// "[section]" headers, "key=value" lines, section and key names compared without
// regard to case, every other line and comment kept when a key is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The value of key in section, cut to at most maxLength characters; fallback when
// the file, the section or the key is missing. Spaces around the value are dropped,
// and so is one pair of matching quotes around it.
std::string ReadIniString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view fallback, std::size_t maxLength);

// The value of key read as an integer: an optional sign and the leading decimal
// digits (taken modulo 2^32); 0 when the value does not start with a digit;
// fallback when the key is missing or its value empty.
int32_t ReadIniInt(const std::string& path, std::string_view section, std::string_view key,
                   int32_t fallback);

// Sets key in section to value: in place when the key exists, else appended to
// the section, else in a new section at the end; creates the file when missing.
// Line breaks in value become spaces, and a value that would not read back as
// written is quoted. The file is replaced in one step. False when it could not
// be written.
bool WriteIniString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value);

}  // namespace qv
