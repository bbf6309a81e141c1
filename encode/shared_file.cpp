#include "encode/shared_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "encode/app_state.h"
#include "encode/ui_host.h"
#include "platform/file_errors.h"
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
// Deleting retries while the file is still there, for at most this long.
constexpr int FileRetryAttempts = 40;
constexpr auto FileRetryPause = std::chrono::milliseconds(25);

// Repeats the attempt (which returns a SharedOpen or PendingOpen) while the file
// at path is busy, with the busy wait shown, until it succeeds or fails
// otherwise, the user cancels or the application quits; an unsettled file is
// waited on in the same way, for at most LongestUnsettledWait.
template <typename Attempt>
auto RetryWhileBusy(AppState& state, const std::string& path, int* error, Attempt attempt) {
    auto result = attempt();
    if (result.status == OpenStatus::Busy || result.status == OpenStatus::Unsettled) {
        state.Host.BeginBusyWait(FileNameOfPath(path));
        const auto unsettledUntil = std::chrono::steady_clock::now() + LongestUnsettledWait;
        const auto waitedOn = [&] {
            return result.status == OpenStatus::Busy ||
                   (result.status == OpenStatus::Unsettled &&
                    std::chrono::steady_clock::now() < unsettledUntil);
        };
        auto pause = FirstBusyPause;
        while (waitedOn() && state.Host.ContinueBusyWait()) {
            std::this_thread::sleep_for(pause);
            pause = std::min(2 * pause, LongestBusyPause);
            result = attempt();
        }
        state.Host.EndBusyWait();
    }
    if (error)
        *error = result.status == OpenStatus::Busy ? EBUSY : result.error;
    return std::move(result.file);
}

}  // namespace

std::unique_ptr<BufferedFile> OpenShared(AppState& state, const std::string& path,
                                         FileAccess access, FileSharing sharing, int* error,
                                         FollowLinks follow) {
    auto file = RetryWhileBusy(state, path, error,
                               [&] { return TryOpenShared(path, access, sharing, follow); });
    if (file && state.FileHeld)
        state.FileHeld(path);
    return file;
}

std::unique_ptr<PendingFile> CreatePending(AppState& state, const std::string& target,
                                           const std::string& temporaryPath, int* error) {
    return RetryWhileBusy(state, temporaryPath, error,
                          [&] { return PendingFile::TryCreate(target, temporaryPath); });
}

bool FileExists(const std::string& path) {
    const SharedOpen attempt = TryOpenShared(path, FileAccess::Read, FileSharing::DenyNone);
    // A fifo, a device or a socket exists too, though it is no file to open.
    return attempt.status != OpenStatus::Failed || attempt.error == EACCES ||
           attempt.error == IsAFifo || attempt.error == IsADevice || attempt.error == IsASocket;
}

DeleteResult DeleteFileRetry(const std::string& path) {
    int lastError = 0;
    for (int attempt = 0; attempt < FileRetryAttempts; ++attempt) {
        if (::unlink(path.c_str()) == 0 || errno == ENOENT)
            return {};
        lastError = errno;
        if (!FileExists(path))
            return {};
        std::this_thread::sleep_for(FileRetryPause);
    }
    return {DeleteOutcome::StillThere, lastError};
}

}  // namespace qv
