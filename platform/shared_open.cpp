#include "platform/shared_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_calls.h"

namespace qv {

namespace {

int OpenFlags(FileAccess access) {
    // Files are opened for reading too whenever they are written, because the
    // exclusive and shared locks need both directions.
    switch (access) {
        case FileAccess::Read:
            return O_RDONLY;
        case FileAccess::ReadWrite:
            return O_RDWR;
        case FileAccess::AppendCreate:
        case FileAccess::CreateTruncate:
            return O_RDWR | O_CREAT;
        case FileAccess::CreateNew:
            return O_RDWR | O_CREAT | O_EXCL;
    }
    return O_RDONLY;
}

// Takes one lock; false with errno set when it cannot be had.
bool LockByte(int descriptor, off_t byte, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return ::fcntl(descriptor, F_OFD_SETLK, &lock) == 0;
}

bool TakeSharingLocks(int descriptor, FileAccess access, FileSharing sharing) {
    switch (sharing) {
        case FileSharing::DenyNone:
            return LockByte(descriptor, 0, F_RDLCK);
        case FileSharing::DenyWrite:
            return LockByte(descriptor, 0, F_RDLCK) &&
                   LockByte(descriptor, 1, access == FileAccess::Read ? F_RDLCK : F_WRLCK);
        case FileSharing::DenyAll:
            return LockByte(descriptor, 0, F_WRLCK);
    }
    return false;
}

SharedOpen Failure(int error) {
    SharedOpen result;
    result.status = (error == EAGAIN || error == EACCES) ? OpenStatus::Busy : OpenStatus::Failed;
    result.error = error;
    return result;
}

SharedOpen FailedOpen(int error) {
    SharedOpen result;
    result.error = error;
    return result;
}

// Whether path still names the file open on descriptor.
bool StillNamedBy(int descriptor, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(descriptor, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Attempts to open path again when it was replaced between the open and the locks.
constexpr int ReplacedRetries = 8;

}  // namespace

SharedOpen TryOpenShared(const std::string& path, FileAccess access, FileSharing sharing,
                         FollowLinks follow) {
    const int flags = OpenFlags(access) | O_CLOEXEC | (follow == FollowLinks::No ? O_NOFOLLOW : 0);
    for (int attempt = 0;; ++attempt) {
        const int descriptor = sys::Open(path.c_str(), flags, 0666);
        if (descriptor < 0)
            return FailedOpen(errno);  // a refused open is a failure, not a busy file
        struct stat info {};
        if (::fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(descriptor);
            return FailedOpen(EISDIR);
        }
        if (!TakeSharingLocks(descriptor, access, sharing)) {
            const int error = errno;
            ::close(descriptor);
            return Failure(error);
        }
        if (!StillNamedBy(descriptor, path)) {
            ::close(descriptor);
            if (attempt < ReplacedRetries)
                continue;
            return Failure(EAGAIN);  // replaced again and again: busy
        }
        if (access == FileAccess::CreateTruncate && ::ftruncate(descriptor, 0) != 0) {
            const int error = errno;
            ::close(descriptor);
            return FailedOpen(error);
        }
        SharedOpen result;
        result.status = OpenStatus::Opened;
        result.file = std::make_unique<BufferedFile>(descriptor);
        if (access == FileAccess::AppendCreate)
            result.file->Seek(0, SeekOrigin::End);
        return result;
    }
}

}  // namespace qv
