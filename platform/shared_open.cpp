#include "platform/shared_open.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_calls.h"
#include "platform/file_system.h"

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
    result.status = (error == EAGAIN || error == EACCES) ? OpenStatus::Busy
                    : IsUnsettledError(error)            ? OpenStatus::Unsettled
                                                         : OpenStatus::Failed;
    result.error = error;
    return result;
}

SharedOpen FailedOpen(int error) {
    SharedOpen result;
    result.status = IsUnsettledError(error) ? OpenStatus::Unsettled : OpenStatus::Failed;
    result.error = error;
    return result;
}

}  // namespace

bool IsUnsettledError(int error) {
    switch (error) {
        case ESTALE:
        case ENOTCONN:
        case EIO:
        case ETIMEDOUT:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENETUNREACH:
        case ECONNRESET:
        case ECONNABORTED:
            return true;
        default:
            return false;
    }
}

bool OnSharedFileSystem(int descriptor) {
    struct statfs info {};
    if (::fstatfs(descriptor, &info) != 0)
        return false;
    switch (static_cast<uint32_t>(info.f_type)) {
        case NFS_SUPER_MAGIC:
        case SMB_SUPER_MAGIC:
        case CIFS_SUPER_MAGIC:
        case SMB2_SUPER_MAGIC:
        case FUSE_SUPER_MAGIC:
        case CEPH_SUPER_MAGIC:
        case V9FS_MAGIC:
        case AFS_SUPER_MAGIC:
        case OCFS2_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

namespace {

bool SameFile(int first, int second) {
    struct stat a {};
    struct stat b {};
    return ::fstat(first, &a) == 0 && ::fstat(second, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Makes the client of a shared file system drop any copy of the file's contents
// it keeps beyond the page cache (GlusterFS's quick-read keeps whole small
// files, taken when the name was looked up): an allocation that keeps the size
// changes neither the size nor a byte, but counts as a change. Needs a
// descriptor open for writing; file systems that cannot allocate have no such
// copy to drop, so a failure is of no matter.
void DropClientCopy(int descriptor) {
    ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, 1);
}

// A descriptor of the file locked on lockDescriptor, opened after the locks
// were taken, for a file on a shared file system: the pages this machine kept
// of the file are dropped, and a sync through it makes the client fetch the
// file's attributes, its size above all, from the server (GlusterFS's
// metadata cache answers from memory otherwise). A file held so that others
// may not write (a master file, never a source) is opened for writing where
// that is allowed, so that the client's own copy of its contents goes too.
// -1 with errno on failure; EAGAIN when the path names another file by now.
int OpenFreshDescriptor(const std::string& path, int flags, FileSharing sharing,
                        int lockDescriptor) {
    flags &= ~O_CREAT;  // it exists: it is locked
    const bool dropCopy = sharing != FileSharing::DenyNone;
    int descriptor = -1;
    if (dropCopy && (flags & O_ACCMODE) == O_RDONLY)
        descriptor = sys::Open(path.c_str(), (flags & ~O_ACCMODE) | O_RDWR);
    if (descriptor < 0)
        descriptor = sys::Open(path.c_str(), flags);
    if (descriptor < 0)
        return -1;
    if (!SameFile(descriptor, lockDescriptor)) {
        ::close(descriptor);
        errno = EAGAIN;
        return -1;
    }
    // Pages of the file this machine kept from earlier reads may be stale.
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    if (dropCopy)
        DropClientCopy(descriptor);
    if (::fsync(descriptor) != 0 && errno != EINVAL) {
        const int error = errno;
        ::close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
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
        int openError = 0;
        const int descriptor = OpenRegularFile(path, flags, 0666, openError);
        if (descriptor < 0)
            return FailedOpen(openError);  // a refused open is a failure, not a busy file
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
        int dataDescriptor = descriptor;
        const bool shared = OnSharedFileSystem(descriptor);
        if (shared) {
            dataDescriptor =
                OpenFreshDescriptor(path, OpenFlags(access) | O_CLOEXEC, sharing, descriptor);
            if (dataDescriptor < 0) {
                const int error = errno;
                ::close(descriptor);
                if (error == EAGAIN && attempt < ReplacedRetries)
                    continue;
                return Failure(error);
            }
        }
        if (access == FileAccess::CreateTruncate && ::ftruncate(dataDescriptor, 0) != 0) {
            const int error = errno;
            if (shared)
                ::close(dataDescriptor);
            ::close(descriptor);
            return FailedOpen(error);
        }
        SharedOpen result;
        result.status = OpenStatus::Opened;
        result.file = std::make_unique<BufferedFile>(dataDescriptor);
        if (shared)
            result.file->HoldLocksUntilClosed(descriptor);
        if (access == FileAccess::AppendCreate)
            result.file->Seek(0, SeekOrigin::End);
        return result;
    }
}

}  // namespace qv
