#include "platform/disk_space.h"

#include <sys/statvfs.h>

namespace qv {

bool DiskSpaceLow(const std::string& where, int64_t size) {
    struct statvfs info {};
    if (::statvfs(where.c_str(), &info) != 0 || info.f_frsize == 0)
        return true;
    if (size <= 0)
        return false;
    // Compared in blocks, so the product of a huge file system cannot overflow.
    const uint64_t blockSize = info.f_frsize;
    const uint64_t neededBlocks = (static_cast<uint64_t>(size) + blockSize - 1) / blockSize;
    return static_cast<uint64_t>(info.f_bavail) < neededBlocks;
}

}  // namespace qv
