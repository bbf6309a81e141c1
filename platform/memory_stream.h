// A byte stream over memory, for tests and for parsing data already in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/byte_stream.h"

namespace qv {

class MemoryStream final : public ByteStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    bool Flush() override { return true; }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace qv
