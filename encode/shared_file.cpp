#include "encode/shared_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "encode/app_state.h"
#include "encode/ui_host.h"
#include "platform/file_errors.h"
#include "platform/paths.h"

namespace qv {

namespace {

// Attempts on a busy file are paced: the pause starts far below a millisecond,
// because most holds last only one record operation, and doubles up to a few
// tens of milliseconds. Each pause is drawn between half and all of its step,
// so that workers that met the same hold do not all try again at once.
constexpr auto FirstBusyPause = std::chrono::microseconds(40);
constexpr auto LongestBusyPause = std::chrono::microseconds(32000);
// A file that cannot be reached is tried again at a slower pace, and the host
// is told how long the wait has lasted every so often.
constexpr auto FirstUnreachablePause = std::chrono::milliseconds(50);
constexpr auto LongestUnreachablePause = std::chrono::milliseconds(1000);
constexpr int64_t UnreachableNoteEvery_s = 10;
// Deleting retries while the file is still there, for at most this long.
constexpr int FileRetryAttempts = 40;
constexpr auto FileRetryPause = std::chrono::milliseconds(25);

std::chrono::microseconds Jittered(std::chrono::microseconds step) {
    thread_local std::minstd_rand random(std::random_device{}());
    std::uniform_int_distribution<int64_t> share(step.count() / 2, step.count());
    return std::chrono::microseconds(share(random));
}

bool UnreachableWaitBegun(const AppState& state) {
    return state.Unreachable.Since != std::chrono::steady_clock::time_point{};
}

// The pause before the next attempt on a file that cannot be reached, after
// the wait has lasted waited.
std::chrono::microseconds UnreachablePause(std::chrono::steady_clock::duration waited) {
    auto pause = std::chrono::duration_cast<std::chrono::microseconds>(FirstUnreachablePause);
    while (pause < LongestUnreachablePause && pause < waited)
        pause *= 2;
    return std::min(pause,
                    std::chrono::duration_cast<std::chrono::microseconds>(LongestUnreachablePause));
}

// Repeats the attempt (which returns a SharedOpen or PendingOpen) while the file
// at path is busy, with the busy wait shown, until it succeeds or fails
// otherwise, the user cancels or the application quits; a file that cannot be
// reached is waited on as PauseWhileUnreachable says.
template <typename Attempt>
auto RetryWhileBusy(AppState& state, const std::string& path, int* error, Attempt attempt) {
    const UnreachableWaitSpan span(state);
    auto result = attempt();
    bool busyShown = false;
    std::chrono::microseconds step = FirstBusyPause;
    for (;;) {
        if (result.status == OpenStatus::Busy) {
            if (!busyShown)
                state.Host.BeginBusyWait(FileNameOfPath(path));
            busyShown = true;
            if (!state.Host.ContinueBusyWait())
                break;
            std::this_thread::sleep_for(Jittered(step));
            step = std::min(2 * step, LongestBusyPause);
        } else if (result.status != OpenStatus::Unsettled ||
                   !PauseWhileUnreachable(state, path, result.error)) {
            break;
        }
        result = attempt();
    }
    if (busyShown)
        state.Host.EndBusyWait();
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

bool PauseWhileUnreachable(AppState& state, const std::string& path, int error) {
    const auto now = std::chrono::steady_clock::now();
    if (!UnreachableWaitBegun(state)) {
        state.Unreachable.Since = now;
        state.Unreachable.Noted = 0;
        state.Host.BeginUnreachableWait(path, error);
    }
    const auto waited = now - state.Unreachable.Since;
    if (waited >= state.Unreachable.Wait || !state.Host.ContinueBusyWait())
        return false;
    const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(waited).count();
    if (seconds >= state.Unreachable.Noted + UnreachableNoteEvery_s) {
        state.Unreachable.Noted = seconds - seconds % UnreachableNoteEvery_s;
        state.Host.NoteUnreachableWait(path, error, static_cast<int>(seconds));
    }
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        state.Unreachable.Since + state.Unreachable.Wait - now);
    std::this_thread::sleep_for(std::min(UnreachablePause(waited), left));
    return true;
}

void EndUnreachableWait(AppState& state) {
    if (!UnreachableWaitBegun(state))
        return;
    state.Unreachable.Since = {};
    state.Host.EndBusyWait();
}

UnreachableWaitSpan::UnreachableWaitSpan(AppState& state) : state_(state) {
    ++state_.Unreachable.Spans;
}

UnreachableWaitSpan::~UnreachableWaitSpan() {
    if (--state_.Unreachable.Spans == 0)
        EndUnreachableWait(state_);
}

void UiHost::BeginUnreachableWait(std::string_view path, int) {
    BeginBusyWait(FileNameOfPath(path));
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
