#include "platform/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "platform/file_calls.h"
#include "platform/file_errors.h"
#include "platform/paths.h"
#include "platform/stream_file.h"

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

// What a new file at target must keep of the one it replaces.
struct Replaced {
    bool regular = false;  // a regular file (no link) is there
    struct stat info {};
};

// Whether target may be replaced; 0, with what the new file keeps, or why not.
int ExamineTarget(const std::string& target, Replaced& replaced) {
    replaced = {};
    struct stat entry {};
    if (::lstat(target.c_str(), &entry) != 0)
        return 0;  // a new name (or a folder the creation will refuse)
    if (S_ISLNK(entry.st_mode)) {
        struct stat named {};
        return ::stat(target.c_str(), &named) != 0 ? 0 : ErrorOfFileType(named.st_mode);
    }
    if (const int error = ErrorOfFileType(entry.st_mode))
        return error;
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return errno == EACCES ? ReadOnlyFile : errno;
    replaced.regular = true;
    replaced.info = entry;
    return 0;
}

// Gives the new file the owner, group and mode of the replaced one: the owner
// first, because a change of owner clears the set-user and set-group bits.
int KeepAttributes(BufferedFile& file, const Replaced& replaced) {
    if (!replaced.regular)
        return 0;
    struct stat created {};
    if (::fstat(file.descriptor(), &created) != 0)
        return errno;
    const uid_t owner = replaced.info.st_uid;
    const gid_t group = replaced.info.st_gid;
    if ((created.st_uid != owner || created.st_gid != group) &&
        ::fchown(file.descriptor(), owner, group) != 0)
        return errno == EPERM ? OwnerNotKept : errno;
    if (::fchmod(file.descriptor(), replaced.info.st_mode & 07777) != 0)
        return errno;
    return 0;
}

// The folder for unnamed temporary files.
std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

// An unnamed file open for reading and writing, gone once it is closed; -1
// with errno on failure.
int CreateUnnamed() {
    const std::string folder = TemporaryFolder();
    const int descriptor = sys::Open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return descriptor;
    // A file system without unnamed files: a named one, removed at once.
    std::string name = folder + "/qv-stream.XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.c_str());
    return named;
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
    Replaced replaced;
    int error = ExamineTarget(target, replaced);
    if (error != 0)
        return FailedPending(OpenStatus::Failed, error);
    error = EEXIST;
    for (int attempt = 0; attempt < ClaimAttempts; ++attempt) {
        SharedOpen created = CreateLocked(temporaryPath);
        if (created.status == OpenStatus::Opened) {
            PendingOpen result;
            result.file = std::unique_ptr<PendingFile>(
                new PendingFile(target, temporaryPath, std::move(created.file)));
            if (const int kept = KeepAttributes(result.file->file(), replaced)) {
                result.file->Abandon();
                return FailedPending(OpenStatus::Failed, kept);
            }
            result.status = OpenStatus::Opened;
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
    Replaced replaced;
    int lastError = ExamineTarget(target, replaced);
    std::unique_ptr<PendingFile> pending;
    for (int attempt = 0; lastError == 0 && !pending && attempt < UniqueNameAttempts; ++attempt) {
        std::string temporaryPath = target + "." + RandomSuffix();
        SharedOpen created = CreateLocked(temporaryPath);
        if (created.status == OpenStatus::Opened) {
            pending.reset(
                new PendingFile(target, std::move(temporaryPath), std::move(created.file)));
            lastError = KeepAttributes(pending->file(), replaced);
        } else if (created.status != OpenStatus::Busy && created.error != EEXIST) {
            lastError = created.error;
        }
    }
    if (!pending && lastError == 0)
        lastError = EEXIST;  // every name tried was taken
    if (lastError != 0)
        pending.reset();
    if (error)
        *error = lastError;
    return pending;
}

std::unique_ptr<PendingFile> PendingFile::ForStream(const std::string& target, int* error) {
    int lastError = 0;
    std::unique_ptr<OutputStream> stream = OutputStream::Open(target, lastError);
    const int descriptor = stream ? CreateUnnamed() : -1;
    if (stream && descriptor < 0)
        lastError = errno;
    if (error)
        *error = lastError;
    if (descriptor < 0)
        return nullptr;
    std::unique_ptr<PendingFile> pending(
        new PendingFile(target, {}, std::make_unique<BufferedFile>(descriptor)));
    pending->stream_ = std::move(stream);
    return pending;
}

int PendingFile::CopyToStream() {
    BufferedFile& file = *file_;
    StreamFile stream(stream_->descriptor());
    if (file.Seek(0, SeekOrigin::Begin) != 0)
        return file.lastError() != 0 ? file.lastError() : EIO;
    std::vector<uint8_t> piece(64 * 1024);
    for (;;) {
        const int32_t got = file.Read(piece.data(), static_cast<int32_t>(piece.size()));
        if (got < 0)
            return file.lastError() != 0 ? file.lastError() : EIO;
        if (got == 0)
            return 0;
        if (stream.Write(piece.data(), got) != got)
            return stream.lastError() != 0 ? stream.lastError() : EIO;
    }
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
    if (stream_) {
        const int error = file_ && file_->Flush() ? CopyToStream() : EIO;
        if (error != 0)
            return {CommitResult::Step::Write, error};
        file_.reset();
        stream_.reset();
        return {};
    }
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
    stream_.reset();
    if (!file_)
        return;
    // Removed while still held, so no other process can have taken the name.
    if (!temporaryPath_.empty())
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
