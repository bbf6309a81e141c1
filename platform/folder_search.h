// Finding files in one folder by their names.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The names of the regular files (or links to them) directly in folder whose name
// match accepts, sorted by byte value so every run sees them in the same order.
// Empty when the folder cannot be read.
std::vector<std::string> FindFilesInFolder(const std::string& folder,
                                           const std::function<bool(std::string_view)>& match);

}  // namespace qv
