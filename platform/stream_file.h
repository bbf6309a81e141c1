// Sequential reading or writing of a descriptor that cannot seek, such as
// standard input or output on a pipe, with the results of ByteStream.
#pragma once

#include <cstdint>

#include "platform/byte_stream.h"

namespace qv {

class StreamFile final : public ByteStream {
public:
    // Uses the descriptor without taking it: the caller closes it.
    explicit StreamFile(int descriptor) : descriptor_(descriptor) {}

    // Reads until count bytes came or the stream ended, so that a short read
    // means the end as it does for a file.
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    // A stream is only where it is: seeking to its position (from any origin,
    // its end included, which it does not know ahead) gives that position;
    // anything else fails.
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    bool Flush() override { return lastError_ == 0; }
    int lastError() const override { return lastError_; }

private:
    int descriptor_;
    int64_t position_ = 0;
    int lastError_ = 0;
};

}  // namespace qv
