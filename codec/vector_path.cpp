#include "codec/vector_path.h"

#include <atomic>

namespace qv::codec {

namespace {

// Only a build with the wide path (QV_WIDE_VECTORS) can take it.
bool ProcessorHasWideVectors() {
#if QV_WIDE_VECTORS
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

std::atomic<bool>& WideFlag() {
    static std::atomic<bool> wide{ProcessorHasWideVectors()};
    return wide;
}

}  // namespace

bool WideVectorsAvailable() {
    static const bool available = ProcessorHasWideVectors();
    return available;
}

bool WideVectorsInUse() {
    return WideFlag().load(std::memory_order_relaxed);
}

bool UseWideVectors(bool wide) {
    WideFlag().store(wide && WideVectorsAvailable(), std::memory_order_relaxed);
    return WideVectorsInUse();
}

}  // namespace qv::codec
