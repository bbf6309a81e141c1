// Free space on the file system that holds a path.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// True when the space available to this user on the file system holding where
// cannot be determined or is smaller than size bytes.
bool DiskSpaceLow(const std::string& where, int64_t size);

}  // namespace qv
