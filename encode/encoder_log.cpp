#include "encode/encoder_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "encode/shared_file.h"
#include "platform/buffered_file.h"
#include "platform/file_calls.h"
#include "platform/file_system.h"

namespace qv {

std::string LogRecord(std::string_view text) {
    std::string record(LogRecordSize, ' ');
    record.replace(0, std::min(text.size(), LogTextWidth), text.substr(0, LogTextWidth));
    record[LogTextWidth] = '\r';
    record[LogTextWidth + 1] = '\n';
    return record;
}

bool LogFile::Create(int* error) const {
    return static_cast<bool>(BufferedFile::Open(path_, FileMode::Create, error, FollowLinks::No));
}

bool LogFile::Append(std::string_view text, int* error) const {
    // Never a fifo or a device, whose open could wait for ever.
    int failure = 0;
    const int descriptor =
        OpenRegularFile(path_, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0, failure);
    if (descriptor >= 0) {
        const std::string record = LogRecord(text);
        const ssize_t written = sys::Write(descriptor, record.data(), record.size());
        if (written < 0)
            failure = errno;
        else if (written != static_cast<ssize_t>(record.size()))
            failure = ENOSPC;
        if (::close(descriptor) != 0 && failure == 0)
            failure = errno;
    }
    if (error)
        *error = failure;
    return failure == 0;
}

std::vector<std::string> LogFile::ReadLines() const {
    std::vector<std::string> lines;
    auto file = BufferedFile::Open(path_, FileMode::Read, nullptr, FollowLinks::No);
    if (!file)
        return lines;
    char record[LogRecordSize];
    while (file->Read(record, LogRecordSize) == static_cast<int32_t>(LogRecordSize)) {
        std::string_view text(record, LogTextWidth);
        text = text.substr(0, text.find_first_of("\r\n"));
        lines.emplace_back(text);
    }
    return lines;
}

void LogFile::DeleteIfEmpty() const {
    auto file = BufferedFile::Open(path_, FileMode::Read, nullptr, FollowLinks::No);
    if (file && file->Length() == 0) {
        file.reset();
        DeleteFileRetry(path_);
    }
}

std::string PrivateLogFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    if (folder.back() != '/')
        folder.push_back('/');
    folder += "quorvane-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    struct stat info {};
    // Only a real folder of the user's own, which nobody else may write to.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 0077) != 0) {
        return "";
    }
    return folder;
}

std::string CreateOwnLogFile() {
    const std::string folder = PrivateLogFolder();
    if (folder.empty())
        return "";
    constexpr std::string_view Suffix = ".log";
    std::string path = folder + "/inform-XXXXXX" + std::string(Suffix);
    // mkostemps makes the file with O_CREAT | O_EXCL and mode 0600.
    const int descriptor = ::mkostemps(path.data(), static_cast<int>(Suffix.size()), O_CLOEXEC);
    if (descriptor < 0)
        return "";
    ::close(descriptor);
    return path;
}

}  // namespace qv
