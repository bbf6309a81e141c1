#include "encode/shared_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "encode/app_state.h"
#include "encode/ui_host.h"
#include "platform/file_calls.h"
#include "platform/paths.h"

namespace qv {

namespace {

// Attempts on a busy file are paced: the pause starts short, because most holds
// last only one record operation, and doubles up to a few tens of milliseconds.
constexpr auto FirstBusyPause = std::chrono::milliseconds(1);
constexpr auto LongestBusyPause = std::chrono::milliseconds(32);
// A network file system's stale handle (another machine renamed over the file)
// or lost server is waited on like a busy file, but for at most this long:
// clients revalidate their cached names within a second or two.
constexpr auto LongestUnsettledWait = std::chrono::seconds(15);
// Deleting and renaming retry while the file is still there, for at most this long.
constexpr int FileRetryAttempts = 40;
constexpr auto FileRetryPause = std::chrono::milliseconds(25);

// Flushes a file's data to the disk through a descriptor of its own.
void SyncFile(const std::string& path) {
    const int descriptor = sys::Open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    sys::Fsync(descriptor);
    ::close(descriptor);
}

void SyncFolderOf(const std::string& path) {
    const auto separator = path.rfind('/');
    const std::string folder = separator == std::string::npos ? "." : path.substr(0, separator + 1);
    SyncFile(folder);
}

}  // namespace

std::unique_ptr<BufferedFile> OpenShared(AppState& state, const std::string& path,
                                         FileAccess access, FileSharing sharing, int* error,
                                         FollowLinks follow) {
    SharedOpen attempt = TryOpenShared(path, access, sharing, follow);
    if (attempt.status == OpenStatus::Busy || attempt.status == OpenStatus::Unsettled) {
        state.Host.BeginBusyWait(FileNameOfPath(path));
        const auto unsettledUntil = std::chrono::steady_clock::now() + LongestUnsettledWait;
        auto pause = FirstBusyPause;
        while ((attempt.status == OpenStatus::Busy ||
                (attempt.status == OpenStatus::Unsettled &&
                 std::chrono::steady_clock::now() < unsettledUntil)) &&
               state.Host.ContinueBusyWait()) {
            std::this_thread::sleep_for(pause);
            pause = std::min(2 * pause, LongestBusyPause);
            attempt = TryOpenShared(path, access, sharing, follow);
        }
        state.Host.EndBusyWait();
    }
    if (error)
        *error = attempt.status == OpenStatus::Busy ? EBUSY : attempt.error;
    return std::move(attempt.file);
}

bool FileExists(const std::string& path) {
    const SharedOpen attempt = TryOpenShared(path, FileAccess::Read, FileSharing::DenyNone);
    return attempt.status != OpenStatus::Failed || attempt.error == EACCES;
}

int DeleteFileRetry(const std::string& path) {
    int lastError = 0;
    for (int attempt = 0; attempt < FileRetryAttempts; ++attempt) {
        if (::unlink(path.c_str()) == 0 || errno == ENOENT)
            return 0;
        lastError = errno;
        if (!FileExists(path))
            return 0;
        std::this_thread::sleep_for(FileRetryPause);
    }
    return lastError;
}

int ReplaceFile(const std::string& source, const std::string& target, ReplaceSync sync) {
    const bool toDisk = sync == ReplaceSync::ToDisk;
    if (toDisk)
        SyncFile(source);
    int lastError = 0;
    for (int attempt = 0; attempt < FileRetryAttempts; ++attempt) {
        if (sys::Rename(source.c_str(), target.c_str()) == 0) {
            if (toDisk)
                SyncFolderOf(target);
            return 0;
        }
        lastError = errno;
        if (!FileExists(source))
            return -1;
        std::this_thread::sleep_for(FileRetryPause);
    }
    return lastError;
}

}  // namespace qv
