// A seekable byte stream with the results of the multimedia file functions:
// read gives the bytes read, 0 at the end and -1 on an error; write gives the
// bytes written; seek gives the new position or -1.
#pragma once

#include <cstdint>

namespace qv {

enum class SeekOrigin { Begin, Current, End };

class ByteStream {
public:
    virtual ~ByteStream() = default;

    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
    // Pushes buffered writes to the underlying file; false when that fails.
    virtual bool Flush() = 0;

    // The current position, or -1.
    int64_t Position() { return Seek(0, SeekOrigin::Current); }

    // errno of the last failed operation, 0 when none failed or the stream does not tell.
    virtual int lastError() const { return 0; }
};

}  // namespace qv
