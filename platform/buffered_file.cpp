#include "platform/buffered_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_calls.h"
#include "platform/file_system.h"

namespace qv {

std::unique_ptr<BufferedFile> BufferedFile::Open(const std::string& path, FileMode mode,
                                                 int* errorCode, FollowLinks follow) {
    int flags = O_CLOEXEC;
    switch (mode) {
        case FileMode::Read:
            flags |= O_RDONLY;
            break;
        case FileMode::ReadWrite:
            flags |= O_RDWR;
            break;
        case FileMode::Create:
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            break;
    }
    if (follow == FollowLinks::No)
        flags |= O_NOFOLLOW;
    int error = 0;
    const int descriptor = OpenRegularFile(path, flags, 0666, error);
    if (errorCode)
        *errorCode = error;
    if (descriptor < 0)
        return nullptr;
    return std::make_unique<BufferedFile>(descriptor);
}

BufferedFile::BufferedFile(int descriptor)
    : descriptor_(descriptor), buffer_(std::make_unique_for_overwrite<uint8_t[]>(BufferSize)) {}

BufferedFile::~BufferedFile() {
    Close();
}

bool BufferedFile::Fail(int errorCode) {
    lastError_ = errorCode;
    return false;
}

bool BufferedFile::WriteAll(const uint8_t* bytes, std::size_t count, int64_t offset) {
    while (count > 0) {
        const ssize_t written = sys::Pwrite(descriptor_, bytes, count, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return Fail(errno);
        if (written == 0)
            return Fail(ENOSPC);
        unsynced_ = true;
        bytes += written;
        offset += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

int64_t BufferedFile::ReadAt(uint8_t* bytes, std::size_t count, int64_t offset) {
    for (;;) {
        const ssize_t got = sys::Pread(descriptor_, bytes, count, offset);
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            Fail(errno);
            return -1;
        }
    }
}

void BufferedFile::DropReadBuffer() {
    bufferStart_ = LogicalPosition();
    bufferFill_ = 0;
    bufferPos_ = 0;
}

bool BufferedFile::Flush() {
    if (!dirty_)
        return true;
    const bool written = WriteAll(buffer_.get(), bufferFill_, bufferStart_);
    // Bytes that failed to be written are dropped with the failure reported
    // here, so that a later flush (at close) cannot write them after all.
    dirty_ = false;
    DropReadBuffer();
    writeFailed_ = writeFailed_ || !written;
    return written;
}

int32_t BufferedFile::Read(void* buffer, int32_t count) {
    if (descriptor_ < 0 || count < 0 || !Flush())
        return -1;
    auto* out = static_cast<uint8_t*>(buffer);
    std::size_t wanted = static_cast<std::size_t>(count);
    std::size_t done = 0;
    while (done < wanted) {
        if (bufferPos_ < bufferFill_) {
            const std::size_t taken = std::min(wanted - done, bufferFill_ - bufferPos_);
            std::memcpy(out + done, buffer_.get() + bufferPos_, taken);
            bufferPos_ += taken;
            done += taken;
            continue;
        }
        DropReadBuffer();
        const bool direct = wanted - done >= BufferSize;
        uint8_t* target = direct ? out + done : buffer_.get();
        const int64_t got = ReadAt(target, direct ? wanted - done : BufferSize, bufferStart_);
        if (got < 0)
            return done > 0 ? static_cast<int32_t>(done) : -1;
        if (got == 0)
            break;
        if (direct) {
            bufferStart_ += got;
            done += static_cast<std::size_t>(got);
        } else {
            bufferFill_ = static_cast<std::size_t>(got);
        }
    }
    return static_cast<int32_t>(done);
}

int32_t BufferedFile::Write(const void* buffer, int32_t count) {
    if (descriptor_ < 0 || count < 0)
        return -1;
    if (!dirty_)
        DropReadBuffer();
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const std::size_t size = static_cast<std::size_t>(count);
    if (bufferFill_ + size > BufferSize && !Flush())
        return -1;
    if (size >= BufferSize) {
        if (!WriteAll(bytes, size, bufferStart_)) {
            writeFailed_ = true;
            return -1;
        }
        bufferStart_ += static_cast<int64_t>(size);
        return count;
    }
    std::memcpy(buffer_.get() + bufferFill_, bytes, size);
    bufferFill_ += size;
    bufferPos_ = bufferFill_;
    dirty_ = dirty_ || size > 0;
    return count;
}

int64_t BufferedFile::Seek(int64_t offset, SeekOrigin origin) {
    if (descriptor_ < 0 || !Flush())
        return -1;
    int64_t base = 0;
    if (origin == SeekOrigin::Current)
        base = LogicalPosition();
    if (origin == SeekOrigin::End) {
        base = Length();
        if (base < 0)
            return -1;
    }
    const int64_t target = base + offset;
    if (target < 0) {
        Fail(EINVAL);
        return -1;
    }
    // A seek inside the read buffer keeps it.
    if (target >= bufferStart_ && target <= bufferStart_ + static_cast<int64_t>(bufferFill_)) {
        bufferPos_ = static_cast<std::size_t>(target - bufferStart_);
    } else {
        bufferStart_ = target;
        bufferFill_ = 0;
        bufferPos_ = 0;
    }
    return target;
}

int64_t BufferedFile::Length() {
    if (descriptor_ < 0)
        return -1;
    const int64_t size =
        lockDescriptor_ >= 0 ? sys::FreshSize(descriptor_) : sys::Size(descriptor_);
    if (size < 0) {
        Fail(errno);
        return -1;
    }
    const int64_t pendingEnd = dirty_ ? bufferStart_ + static_cast<int64_t>(bufferFill_) : 0;
    return std::max<int64_t>(size, pendingEnd);
}

bool BufferedFile::SyncToDisk() {
    if (descriptor_ < 0 || !Flush() || writeFailed_)
        return false;
    if (sys::Fsync(descriptor_) != 0)
        return Fail(errno);
    return true;
}

bool BufferedFile::SyncData() {
    if (descriptor_ < 0 || !Flush())
        return false;
    if (!unsynced_)
        return true;
    if (sys::Fdatasync(descriptor_) != 0)
        return Fail(errno);
    unsynced_ = false;
    return true;
}

bool BufferedFile::ShareWrites() {
    return lockDescriptor_ >= 0 ? SyncData() : Flush();
}

bool BufferedFile::Truncate(int64_t length) {
    if (descriptor_ < 0 || !Flush())
        return false;
    DropReadBuffer();
    if (::ftruncate(descriptor_, length) != 0)
        return Fail(errno);
    unsynced_ = true;
    return true;
}

void BufferedFile::HoldLocksUntilClosed(int lockDescriptor) {
    lockDescriptor_ = lockDescriptor;
}

bool BufferedFile::Close() {
    if (descriptor_ < 0)
        return true;
    // A write that failed earlier still makes the close fail: the file is not
    // what the writer meant it to be.
    const bool flushed = ShareWrites() && !writeFailed_;
    const bool closed = ::close(descriptor_) == 0 || Fail(errno);
    descriptor_ = -1;
    if (lockDescriptor_ >= 0) {
        ::close(lockDescriptor_);  // lets go of the locks; nothing was written through it
        lockDescriptor_ = -1;
    }
    return flushed && closed;
}

}  // namespace qv
