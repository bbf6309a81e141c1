#include "platform/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <thread>

#include "platform/file_calls.h"
#include "platform/paths.h"

namespace qv {

namespace {

// Renaming retries while the source is still there, for at most this long.
constexpr int RenameAttempts = 40;
constexpr auto RenamePause = std::chrono::milliseconds(25);
// Leftovers removed, or entries gone meanwhile, before a name counts as taken.
constexpr int ClaimAttempts = 8;
// New names tried beside a target before giving up.
constexpr int UniqueNameAttempts = 100;
constexpr int UniqueSuffixLength = 6;

SharedOpen CreateLocked(const std::string& path) {
    return TryOpenShared(path, FileAccess::CreateNew, FileSharing::DenyAll, FollowLinks::No);
}

bool IsRegular(BufferedFile& file) {
    struct stat info {};
    return ::fstat(file.descriptor(), &info) == 0 && S_ISREG(info.st_mode);
}

// What to do about an entry found at the pending name.
enum class Leftover { Removed, Gone, Busy, Refused };

// Holds the entry under the deny-all lock and removes it when it is a regular
// file that no process holds: a live writer keeps its lock until the file is
// renamed or removed. Links are refused, never followed.
Leftover RemoveLeftover(const std::string& path, int& error) {
    SharedOpen existing =
        TryOpenShared(path, FileAccess::ReadWrite, FileSharing::DenyAll, FollowLinks::No);
    error = existing.error;
    if (existing.status == OpenStatus::Busy)
        return Leftover::Busy;
    if (existing.status == OpenStatus::Failed)
        return existing.error == ENOENT ? Leftover::Gone : Leftover::Refused;
    if (!IsRegular(*existing.file)) {
        error = EEXIST;
        return Leftover::Refused;
    }
    // Removed while still held, so no other process can take it meanwhile.
    if (::unlink(path.c_str()) != 0) {
        error = errno;
        return Leftover::Refused;
    }
    return Leftover::Removed;
}

std::string RandomSuffix() {
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof Letters - 2);
    std::string suffix(UniqueSuffixLength, ' ');
    for (char& letter : suffix)
        letter = Letters[pick(source)];
    return suffix;
}

PendingOpen FailedPending(OpenStatus status, int error) {
    PendingOpen result;
    result.status = status;
    result.error = error;
    return result;
}

}  // namespace

PendingFile::PendingFile(std::string target, std::string temporaryPath,
                         std::unique_ptr<BufferedFile> file)
    : target_(std::move(target)),
      temporaryPath_(std::move(temporaryPath)),
      file_(std::move(file)) {}

PendingFile::~PendingFile() {
    Abandon();
}

PendingOpen PendingFile::TryCreate(const std::string& target, const std::string& temporaryPath) {
    int error = EEXIST;
    for (int attempt = 0; attempt < ClaimAttempts; ++attempt) {
        SharedOpen created = CreateLocked(temporaryPath);
        if (created.status == OpenStatus::Opened) {
            PendingOpen result;
            result.status = OpenStatus::Opened;
            result.file = std::unique_ptr<PendingFile>(
                new PendingFile(target, temporaryPath, std::move(created.file)));
            return result;
        }
        if (created.status == OpenStatus::Busy || created.error != EEXIST)
            return FailedPending(created.status, created.error);
        switch (RemoveLeftover(temporaryPath, error)) {
            case Leftover::Removed:
            case Leftover::Gone:
                continue;
            case Leftover::Busy:
                return FailedPending(OpenStatus::Busy, error);
            case Leftover::Refused:
                return FailedPending(OpenStatus::Failed, error);
        }
    }
    return FailedPending(OpenStatus::Failed, error);
}

std::unique_ptr<PendingFile> PendingFile::CreateBeside(const std::string& target, int* error) {
    int lastError = EEXIST;
    for (int attempt = 0; attempt < UniqueNameAttempts; ++attempt) {
        std::string temporaryPath = target + "." + RandomSuffix();
        SharedOpen created = CreateLocked(temporaryPath);
        if (created.status == OpenStatus::Opened) {
            if (error)
                *error = 0;
            return std::unique_ptr<PendingFile>(
                new PendingFile(target, std::move(temporaryPath), std::move(created.file)));
        }
        lastError = created.status == OpenStatus::Busy ? EEXIST : created.error;
        if (lastError != EEXIST)
            break;
    }
    if (error)
        *error = lastError;
    return nullptr;
}

bool PendingFile::SetMode(mode_t mode) {
    return file_ && ::fchmod(file_->descriptor(), mode) == 0;
}

int PendingFile::SyncContents(CommitSync sync) {
    if (!file_)
        return EBADF;
    const bool written =
        sync == CommitSync::ToDisk ? file_->SyncToDisk() : file_->Flush() && !file_->writeFailed();
    if (written)
        return 0;
    return file_->lastError() != 0 ? file_->lastError() : EIO;
}

CommitResult PendingFile::Commit(CommitSync sync) {
    if (const int error = SyncContents(sync))
        return {CommitResult::Step::Write, error};
    if (const RenameResult renamed = RenameIntoPlace(temporaryPath_, target_, sync); !renamed.ok())
        return {CommitResult::Step::Rename,
                renamed.outcome == RenameOutcome::SourceMissing ? ENOENT : renamed.error};
    // Closed only now: the lock kept every other process off the file until it
    // had its final name.
    file_.reset();
    return {};
}

CommitResult PendingFile::CommitAsNew() {
    CommitResult result;
    if (const int error = SyncContents(CommitSync::ToDisk))
        result = {CommitResult::Step::Write, error};
    else if (::link(temporaryPath_.c_str(), target_.c_str()) != 0)
        result = {CommitResult::Step::Rename, errno};
    else
        SyncFolderOf(target_);
    Abandon();
    return result;
}

void PendingFile::Abandon() {
    if (!file_)
        return;
    // Removed while still held, so no other process can have taken the name.
    ::unlink(temporaryPath_.c_str());
    file_.reset();
}

RenameResult RenameIntoPlace(const std::string& from, const std::string& to, CommitSync sync) {
    int lastError = 0;
    for (int attempt = 0; attempt < RenameAttempts; ++attempt) {
        if (sys::Rename(from.c_str(), to.c_str()) == 0) {
            if (sync == CommitSync::ToDisk)
                SyncFolderOf(to);
            return {};
        }
        lastError = errno;
        struct stat info {};
        if (::lstat(from.c_str(), &info) != 0 && errno == ENOENT)
            return {RenameOutcome::SourceMissing, lastError};
        std::this_thread::sleep_for(RenamePause);
    }
    return {RenameOutcome::Failed, lastError};
}

void SyncFolderOf(const std::string& path) {
    const std::string folder = DirectoryOf(path);
    const int descriptor =
        sys::Open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    sys::Fsync(descriptor);
    ::close(descriptor);
}

}  // namespace qv
