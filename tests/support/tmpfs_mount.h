// A small tmpfs that a test mounts on a folder of its own and unmounts again:
// a file system that fills up, or that turns read-only, for root as for anyone.
#pragma once

#include <string>

namespace qv::test {

class TmpfsMount {
public:
    // Mounts a tmpfs of sizeBytes on folder (which must exist); throws when the
    // mount fails.
    TmpfsMount(std::string folder, long sizeBytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    // Remounts it read-only: every later create or write fails with EROFS.
    void MakeReadOnly();
    // Writes zeros into a file of that name until the file system is full.
    void Fill(const std::string& name) const;

    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    std::string options_;
};

}  // namespace qv::test
