// Helpers for file paths; the separator is '/'.
#pragma once

#include <string>
#include <string_view>

namespace qv {

inline constexpr char PathSeparator = '/';

// The characters after the last separator; the whole path when it has none.
std::string FileNameOfPath(std::string_view path);

// out = folder, a separator unless folder already ends with one, then name.
// False, with out untouched, when folder or name is empty.
bool JoinPath(std::string_view folder, std::string_view name, std::string& out);

// The folder of the running executable, ending with a separator; empty when the
// system cannot tell.
std::string ExecutableFolder();

}  // namespace qv
