/*
 * Sorts an output path into file, stream or refused, and opens the streams. ExamineOutput decides
 * from file types and identities without opening anything; OutputStream::Open relies on that
 * decision and does not check the type again. Standard output and error are borrowed, so the
 * destructor closes only a descriptor opened here.
 */
#include "platform/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_calls.h"
#include "platform/file_errors.h"

namespace qv {

namespace {

// The standard descriptor (output, then error) that writes to the file of
// this identity; -1 when neither does.
int StandardDescriptorOf(const FileIdentity& identity) {
    for (const int descriptor : {STDOUT_FILENO, STDERR_FILENO}) {
        // A closed standard descriptor has no identity and so matches nothing.
        if (IdentityOfDescriptor(descriptor) == identity)
            return descriptor;
    }
    return -1;
}

}  // namespace

OutputTarget ExamineOutput(const std::string& path) {
    if (path == StandardOutputName)
        return {OutputKind::Stream};
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0)
        return {};  // missing, or unreachable: the pending file tells why
    struct stat named = entry;
    if (S_ISLNK(entry.st_mode) && ::stat(path.c_str(), &named) != 0)
        return {};  // a dangling link: replaced like a file
    if (S_ISCHR(named.st_mode) || S_ISFIFO(named.st_mode))
        return {OutputKind::Stream};
    // Only a link counts here: a plain name of the file that standard output is redirected to
    // remains a File.
    if (S_ISREG(named.st_mode) && S_ISLNK(entry.st_mode) &&
        StandardDescriptorOf({named.st_dev, named.st_ino}) >= 0)
        return {OutputKind::Stream};
    if (S_ISREG(named.st_mode))
        return {};
    return {OutputKind::Refused, ErrorOfFileType(named.st_mode)};
}

std::optional<FileIdentity> IdentityOfOutput(const std::string& path) {
    return path == StandardOutputName ? IdentityOfDescriptor(STDOUT_FILENO) : IdentityOf(path);
}

std::unique_ptr<OutputStream> OutputStream::Open(const std::string& path, int& error) {
    error = 0;
    if (path == StandardOutputName)
        return std::unique_ptr<OutputStream>(new OutputStream(STDOUT_FILENO, false));
    if (const std::optional<FileIdentity> identity = IdentityOf(path)) {
        // Sharing the descriptor keeps its offset; a second open of a redirected file would start
        // writing at offset 0, over earlier output.
        if (const int descriptor = StandardDescriptorOf(*identity); descriptor >= 0)
            return std::unique_ptr<OutputStream>(new OutputStream(descriptor, false));
    }
    // Without O_CREAT, a device or fifo that has vanished is an error and no regular file appears
    // in its place.
    const int descriptor = sys::Open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        error = errno;
        return nullptr;
    }
    return std::unique_ptr<OutputStream>(new OutputStream(descriptor, true));
}

OutputStream::~OutputStream() {
    if (owned_)
        ::close(descriptor_);
}

}  // namespace qv
