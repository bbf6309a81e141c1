// Byte streams that fail on purpose, for the error paths of readers and writers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/memory_stream.h"

namespace qv::test {

// A memory stream whose writes stop after a byte budget and whose reads fail
// from a given position on.
class FaultyStream final : public ByteStream {
public:
    explicit FaultyStream(std::vector<uint8_t> bytes = {}) : memory_(std::move(bytes)) {}

    // Writes past this many bytes in total are cut short.
    void LimitWrites(int64_t budget) { writeBudget_ = budget; }
    // A read that starts at or after this position returns -1.
    void FailReadsFrom(int64_t position) { failReadsFrom_ = position; }
    // Flush returns false.
    void FailFlush() { failFlush_ = true; }

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override {
        return memory_.Seek(offset, origin);
    }
    bool Flush() override { return !failFlush_; }

    const std::vector<uint8_t>& bytes() const { return memory_.bytes(); }

private:
    MemoryStream memory_;
    int64_t writeBudget_ = INT64_MAX;
    int64_t failReadsFrom_ = INT64_MAX;
    bool failFlush_ = false;
};

}  // namespace qv::test
