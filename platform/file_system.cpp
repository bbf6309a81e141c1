#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file_calls.h"
#include "platform/paths.h"

namespace qv {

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

bool WriteAll(int descriptor, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = sys::Write(descriptor, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool CopyToNewFile(const std::string& source, const std::string& target) {
    std::string text;
    if (!ReadWholeFile(source, text))
        return false;
    std::string temporary = target + ".XXXXXX";
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return false;
    bool done = WriteAll(descriptor, text) && ::fchmod(descriptor, NewFileMode()) == 0;
    done = ::close(descriptor) == 0 && done;
    done = done && (::link(temporary.c_str(), target.c_str()) == 0 || errno == EEXIST);
    ::unlink(temporary.c_str());
    return done;
}

}  // namespace qv
