#include "platform/stream_file.h"

#include <unistd.h>

#include <cerrno>

#include "platform/stop_signals.h"

namespace qv {

int32_t StreamFile::Read(void* buffer, int32_t count) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    int32_t got = 0;
    while (got < count) {
        if (StopRequested()) {
            lastError_ = EINTR;
            return -1;
        }
        const ssize_t piece =
            ::read(descriptor_, bytes + got, static_cast<std::size_t>(count - got));
        // A stream that waits for data gives up when a stop was asked for.
        if (piece < 0 && errno == EINTR && !StopRequested())
            continue;
        if (piece < 0) {
            lastError_ = errno;
            return -1;
        }
        if (piece == 0)
            break;
        got += static_cast<int32_t>(piece);
    }
    position_ += got;
    return got;
}

int32_t StreamFile::Write(const void* buffer, int32_t count) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    int32_t written = 0;
    while (written < count) {
        const ssize_t piece =
            ::write(descriptor_, bytes + written, static_cast<std::size_t>(count - written));
        if (piece < 0 && errno == EINTR && !StopRequested())
            continue;
        if (piece <= 0) {
            lastError_ = piece < 0 ? errno : EIO;
            break;
        }
        written += static_cast<int32_t>(piece);
    }
    position_ += written;
    return written;
}

int64_t StreamFile::Seek(int64_t offset, SeekOrigin origin) {
    const bool here = origin == SeekOrigin::Begin ? offset == position_ : offset == 0;
    return here ? position_ : -1;
}

}  // namespace qv
