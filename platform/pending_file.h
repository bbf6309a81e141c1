// Writing a file safely. The new contents go into a pending file created beside
// the target, exclusively and without following links, and held under the
// deny-all lock while it is written; on commit it is put on the disk and
// renamed over the target in one step, so the target is old or new, never
// torn. A pending file that is not committed is removed.
//
// An entry already at the pending name is never written through: a link or
// anything but a regular file is refused, one that a live writer holds is
// busy, and one that no process holds (left by a run that died) is removed and
// created afresh.
//
// A regular file at the target is replaced only where it could have been
// written (a read-only one is refused, ReadOnlyFile), and the new file takes
// its mode, owner and group, or is refused (OwnerNotKept): a replacement never
// widens who may read or change it. A link at the target is replaced by the
// file; one to anything but a regular file is refused, like any target that is
// not a regular file. A writer that must change the file a link names resolves
// it first (FileNamedBy).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/buffered_file.h"
#include "platform/output_target.h"
#include "platform/shared_open.h"

namespace qv {

class PendingFile;

// How a commit ended: the step that failed, if any, and its errno.
struct CommitResult {
    enum class Step { None, Write, Rename };
    Step failed = Step::None;
    int error = 0;

    bool ok() const { return failed == Step::None; }
};

enum class CommitSync {
    ToDisk,  // the contents and the rename are on the disk before the commit returns
    None,    // left to the system, for files that many are written of, like clips
};

struct PendingOpen {
    OpenStatus status = OpenStatus::Failed;
    std::unique_ptr<PendingFile> file;
    int error = 0;  // errno of a failure
};

class PendingFile {
public:
    // One attempt to create the pending file at temporaryPath for target; never
    // blocks. Busy while another process holds a file of that name.
    static PendingOpen TryCreate(const std::string& target, const std::string& temporaryPath);
    // A pending file under a new name of its own beside target (target + "."
    // and six random characters); nullptr on failure with the errno in error.
    static std::unique_ptr<PendingFile> CreateBeside(const std::string& target,
                                                     int* error = nullptr);
    // A pending file for an output stream (ExamineOutput): unnamed, in the
    // folder for temporary files, and copied to the stream on commit, for
    // contents that are rewritten before they are complete. The stream is
    // opened now; target names it in messages. nullptr with the errno in error.
    static std::unique_ptr<PendingFile> ForStream(const std::string& target, int* error = nullptr);

    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    BufferedFile& file() { return *file_; }
    const std::string& temporaryPath() const { return temporaryPath_; }
    const std::string& target() const { return target_; }

    // Puts the contents on the disk (unless sync is None), renames the file
    // over the target and closes it. On failure the file is still pending.
    CommitResult Commit(CommitSync sync = CommitSync::ToDisk);
    // Like Commit, but only when the target does not exist yet (a rename
    // failure with EEXIST when it does). The pending file is gone afterwards.
    CommitResult CommitAsNew();
    // Closes and removes the file; the target is left as it was.
    void Abandon();

private:
    PendingFile(std::string target, std::string temporaryPath, std::unique_ptr<BufferedFile> file);
    // Copies the contents to the stream; 0 or the errno of the failure.
    int CopyToStream();
    // Writes out everything written, and puts it on the disk unless sync is
    // None; 0 or the errno of the failure.
    int SyncContents(CommitSync sync);

    std::string target_;
    std::string temporaryPath_;
    std::unique_ptr<BufferedFile> file_;    // empty once committed or abandoned
    std::unique_ptr<OutputStream> stream_;  // the stream a commit copies to, if any
};

// How a rename into place ended. The values are those the replace operation
// has always answered with (an errno stood in for Failed).
enum class RenameOutcome {
    Renamed = 0,
    SourceMissing = -1,  // from no longer exists: nothing was renamed
    Failed = 1,          // from is still there after the last attempt
};

struct RenameResult {
    RenameOutcome outcome = RenameOutcome::Renamed;
    int error = 0;  // errno of the last failed rename

    bool ok() const { return outcome == RenameOutcome::Renamed; }
};

// Renames from over to in one step, so to is never missing, retrying while
// from still exists, and puts the rename on the disk unless sync is None.
RenameResult RenameIntoPlace(const std::string& from, const std::string& to,
                             CommitSync sync = CommitSync::ToDisk);

// Puts the entries of the folder holding path on the disk.
void SyncFolderOf(const std::string& path);

}  // namespace qv
