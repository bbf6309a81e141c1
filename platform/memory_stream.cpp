#include "platform/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace qv {

int32_t MemoryStream::Read(void* buffer, int32_t count) {
    if (count < 0)
        return -1;
    const std::size_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const std::size_t taken = std::min<std::size_t>(available, static_cast<std::size_t>(count));
    if (taken > 0)
        std::memcpy(buffer, bytes_.data() + position_, taken);
    position_ += taken;
    return static_cast<int32_t>(taken);
}

int32_t MemoryStream::Write(const void* buffer, int32_t count) {
    if (count < 0)
        return -1;
    const std::size_t end = position_ + static_cast<std::size_t>(count);
    if (end > bytes_.size())
        bytes_.resize(end);
    if (count > 0)
        std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    return count;
}

int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    int64_t base = 0;
    if (origin == SeekOrigin::Current)
        base = static_cast<int64_t>(position_);
    if (origin == SeekOrigin::End)
        base = static_cast<int64_t>(bytes_.size());
    const int64_t target = base + offset;
    if (target < 0)
        return -1;
    position_ = static_cast<std::size_t>(target);
    return target;
}

}  // namespace qv
