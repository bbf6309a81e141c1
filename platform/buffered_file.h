// Buffered file I/O over a POSIX descriptor, with the results of ByteStream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/byte_stream.h"

namespace qv {

enum class FileMode {
    Read,       // an existing file, read only
    ReadWrite,  // an existing file, read and write
    Create,     // created or truncated, read and write
};

enum class FollowLinks { Yes, No };

class BufferedFile final : public ByteStream {
public:
    // Opens path; nullptr on failure with the cause in errorCode (an errno value).
    static std::unique_ptr<BufferedFile> Open(const std::string& path, FileMode mode,
                                              int* errorCode = nullptr,
                                              FollowLinks follow = FollowLinks::Yes);

    // Takes ownership of an open descriptor.
    explicit BufferedFile(int descriptor);
    ~BufferedFile() override;
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    bool Flush() override;

    // Flushes and asks the system to put the file's data on the disk; false
    // when that or a write (now or earlier) failed.
    bool SyncToDisk();
    // Flushes and puts what was written since the last call on the file's home
    // (fdatasync): its disk, or the server of a network file system.
    bool SyncData();

    // Flushes, and for a file held with HoldLocksUntilClosed also syncs home:
    // what was written is then where the next holder of the locks reads it.
    bool ShareWrites();
    // Flushes and cuts the file to length bytes.
    bool Truncate(int64_t length);

    // For a file that processes on other machines share: lockDescriptor holds
    // the sharing locks of the same file and is closed only by Close, after
    // what was written has been synced home, so that the next holder reads it.
    // The length is then always asked of the file system, never of a cache.
    void HoldLocksUntilClosed(int lockDescriptor);
    // Whether the file is held so: it is on a shared file system.
    bool sharedAcrossMachines() const { return lockDescriptor_ >= 0; }
    // Total length of the file in bytes, including writes not yet flushed; -1 on error.
    int64_t Length();
    // Flushes and closes; false when a write (now or earlier) or the close failed.
    bool Close();

    int descriptor() const { return descriptor_; }
    // Some write (now or earlier) failed: the file is not what was written.
    bool writeFailed() const { return writeFailed_; }
    // errno of the last failed operation, 0 when none failed.
    int lastError() const override { return lastError_; }

private:
    static constexpr std::size_t BufferSize = 64 * 1024;

    int64_t LogicalPosition() const { return bufferStart_ + static_cast<int64_t>(bufferPos_); }
    bool Fail(int errorCode);
    bool WriteAll(const uint8_t* bytes, std::size_t count, int64_t offset);
    int64_t ReadAt(uint8_t* bytes, std::size_t count, int64_t offset);
    void DropReadBuffer();

    int descriptor_;
    // Left uninitialised: only the first bufferFill_ bytes are ever read, and
    // zeroing 64 KiB for every opened file shows in short file operations.
    std::unique_ptr<uint8_t[]> buffer_;
    int64_t bufferStart_ = 0;     // file offset of buffer_[0]
    std::size_t bufferFill_ = 0;  // valid bytes in buffer_
    std::size_t bufferPos_ = 0;   // next byte to read or write within buffer_
    bool dirty_ = false;          // buffer_ holds bytes not yet written
    bool writeFailed_ = false;    // some write failed: Close reports it
    bool unsynced_ = false;       // written since the last SyncData
    int lockDescriptor_ = -1;     // see HoldLocksUntilClosed
    int lastError_ = 0;
};

}  // namespace qv
