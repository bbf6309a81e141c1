// File operations for files that several processes share: opening with a wait
// while another process holds the file, and deleting and replacing with retries.
#pragma once

#include <memory>
#include <string>

#include "platform/shared_open.h"

namespace qv {

struct AppState;

// Opens path; while another process holds it, shows the busy wait through the
// host and retries, paced, until the file opens, the user cancels or the
// application quits. nullptr on failure, with the errno in error.
std::unique_ptr<BufferedFile> OpenShared(AppState& state, const std::string& path,
                                         FileAccess access, FileSharing sharing,
                                         int* error = nullptr,
                                         FollowLinks follow = FollowLinks::Yes);

// True when the file exists, also when another process holds it.
bool FileExists(const std::string& path);

// 0 when the file is gone, else the errno of the last failed delete.
int DeleteFileRetry(const std::string& path);

enum class ReplaceSync {
    ToDisk,  // the source's data and the rename are on the disk before returning
    None,    // left to the system, for files that a crash may lose without harm
};

// Renames the source over the target in one step, so the target is never
// missing; by default after putting the source's data on the disk. 0 on
// success, -1 when the source no longer exists, else the errno of the last
// failed rename.
int ReplaceFile(const std::string& source, const std::string& target,
                ReplaceSync sync = ReplaceSync::ToDisk);

}  // namespace qv
