// File operations for files that several processes share: opening with a wait
// while another process holds the file, and deleting with retries.
#pragma once

#include <memory>
#include <string>

#include "platform/pending_file.h"
#include "platform/shared_open.h"

namespace qv {

struct AppState;

// Opens path; while another process holds it, shows the busy wait through the
// host and retries, paced, until the file opens, the user cancels or the
// application quits; while it cannot be reached, waits as
// PauseWhileUnreachable says. nullptr on failure, with the errno in error.
std::unique_ptr<BufferedFile> OpenShared(AppState& state, const std::string& path,
                                         FileAccess access, FileSharing sharing,
                                         int* error = nullptr,
                                         FollowLinks follow = FollowLinks::Yes);

// Creates the pending file at temporaryPath that will replace target; while
// another process holds a file of that name, waits as OpenShared does. nullptr
// on failure, with the errno in error.
std::unique_ptr<PendingFile> CreatePending(AppState& state, const std::string& target,
                                           const std::string& temporaryPath, int* error = nullptr);

// One step of the wait for the file at path, which an attempt could not reach
// for error (IsUnsettledError): begins the wait when none is under way (the
// host is told), tells the host how long it has lasted every ten seconds,
// pauses, and says whether to try again: false once state.Unreachable.Wait has
// passed since the wait began or the user stopped it. The wait goes on over
// every attempt until EndUnreachableWait, so an operation retried as a whole
// and the opens it makes share one bound.
bool PauseWhileUnreachable(AppState& state, const std::string& path, int error);
// Ends the wait, when one is under way: an attempt got through, or the caller
// gives up.
void EndUnreachableWait(AppState& state);

// While one lives, the waits of every attempt made meanwhile (an operation
// retried as a whole, and the opens it makes) are one wait with one bound:
// only EndUnreachableWait, or the end of the outermost span, ends it.
class UnreachableWaitSpan {
public:
    explicit UnreachableWaitSpan(AppState& state);
    ~UnreachableWaitSpan();
    UnreachableWaitSpan(const UnreachableWaitSpan&) = delete;
    UnreachableWaitSpan& operator=(const UnreachableWaitSpan&) = delete;

private:
    AppState& state_;
};

// True when the file exists, also when another process holds it.
bool FileExists(const std::string& path);

enum class DeleteOutcome {
    Gone = 0,    // deleted now, or not there to begin with
    StillThere,  // every attempt failed while the file stayed
};

struct DeleteResult {
    DeleteOutcome outcome = DeleteOutcome::Gone;
    int error = 0;  // errno of the last failed delete

    bool ok() const { return outcome == DeleteOutcome::Gone; }
};

// Deletes the file, retrying while it is still there.
DeleteResult DeleteFileRetry(const std::string& path);

}  // namespace qv
