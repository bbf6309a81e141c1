#include "tests/support/test_streams.h"

#include <algorithm>

namespace qv::test {

int32_t FaultyStream::Read(void* buffer, int32_t count) {
    if (memory_.Position() >= failReadsFrom_)
        return -1;
    return memory_.Read(buffer, count);
}

int32_t FaultyStream::Write(const void* buffer, int32_t count) {
    const auto allowed = static_cast<int32_t>(std::clamp<int64_t>(writeBudget_, 0, count));
    writeBudget_ -= allowed;
    return allowed > 0 ? memory_.Write(buffer, allowed) : 0;
}

}  // namespace qv::test
