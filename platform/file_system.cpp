#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/file_calls.h"
#include "platform/file_errors.h"
#include "platform/paths.h"
#include "platform/pending_file.h"

namespace qv {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

std::optional<FileIdentity> IdentityOfDescriptor(int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

bool NameTheSameFile(const std::string& a, const std::string& b) {
    const std::optional<FileIdentity> identityA = IdentityOf(a);
    const std::optional<FileIdentity> identityB = IdentityOf(b);
    if (identityA || identityB)
        return identityA == identityB;
    const std::string name = FileNameOfPath(a);
    if (name.empty() || name != FileNameOfPath(b))
        return false;
    const auto folderOf = [](const std::string& path) {
        const std::string folder = DirectoryOf(path);
        return folder.empty() ? std::string(".") : folder;
    };
    const std::optional<FileIdentity> folder = IdentityOf(folderOf(a));
    return folder && folder == IdentityOf(folderOf(b));
}

namespace {

// Why path cannot be opened as a file with flags, found before the open so
// that no device or fifo is opened at all; 0 when nothing speaks against it.
int RefusalBeforeOpen(const std::string& path, int flags) {
    if (flags & O_EXCL)
        return 0;  // nothing that exists is opened
    struct stat info {};
    const bool follows = (flags & O_NOFOLLOW) == 0;
    if ((follows ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) == 0)
        return S_ISLNK(info.st_mode) ? 0 : ErrorOfFileType(info.st_mode);
    if (errno == ENOENT && follows && (flags & O_CREAT) && ::lstat(path.c_str(), &info) == 0 &&
        S_ISLNK(info.st_mode))
        return DanglingLink;
    return 0;
}

}  // namespace

int OpenRegularFile(const std::string& path, int flags, mode_t mode, int& error) {
    error = RefusalBeforeOpen(path, flags);
    if (error != 0)
        return -1;
    // Non-blocking, so that what became a fifo or a device meanwhile opens at
    // once too and is refused below.
    const int descriptor = sys::Open(path.c_str(), flags | O_NONBLOCK, mode);
    if (descriptor < 0) {
        error = errno;
        return -1;
    }
    struct stat info {};
    error = ::fstat(descriptor, &info) != 0 ? errno : ErrorOfFileType(info.st_mode);
    const int status = error == 0 ? ::fcntl(descriptor, F_GETFL) : 0;
    if (error == 0 && (status < 0 || ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) != 0))
        error = errno;
    if (error != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

std::string FileNamedBy(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

int RewriteRefusal(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1
               ? HardLinked
               : 0;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool MakeFolders(const std::string& folder, mode_t mode) {
    if (folder.empty() || IsFolder(folder))
        return !folder.empty();
    const std::string trimmed = folder.substr(0, folder.find_last_not_of(PathSeparator) + 1);
    const std::string parent = DirectoryOf(trimmed);
    if (parent.size() > 1 && !MakeFolders(parent.substr(0, parent.size() - 1), mode))
        return false;
    return ::mkdir(trimmed.c_str(), mode) == 0 || IsFolder(trimmed);
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    int error = 0;
    const int descriptor = OpenRegularFile(path, O_RDONLY | O_CLOEXEC, 0, error);
    if (descriptor < 0)
        return false;
    text.clear();
    char chunk[4096];
    ssize_t got = 0;
    while ((got = sys::Read(descriptor, chunk, sizeof chunk)) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    return got == 0;
}

bool CopyToNewFile(const std::string& source, const std::string& target) {
    std::string text;
    if (!ReadWholeFile(source, text))
        return false;
    auto pending = PendingFile::CreateBeside(target);
    if (!pending)
        return false;
    const auto size = static_cast<int32_t>(text.size());
    if (text.size() > INT32_MAX || pending->file().Write(text.data(), size) != size)
        return false;
    const CommitResult committed = pending->CommitAsNew();
    return committed.ok() ||
           (committed.failed == CommitResult::Step::Rename && committed.error == EEXIST);
}

}  // namespace qv
