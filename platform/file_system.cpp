#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file_calls.h"
#include "platform/paths.h"
#include "platform/pending_file.h"

namespace qv {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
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
    const int descriptor = sys::Open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
