// Milliseconds since an arbitrary start, as a 32-bit count that wraps.
#pragma once

#include <cstdint>

namespace qv {

// A 32-bit millisecond count from the monotonic clock; it wraps after about 49.7 days,
// so differences between two counts are taken in unsigned 32-bit arithmetic.
uint32_t TickCount();

}  // namespace qv
