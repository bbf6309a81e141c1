#include "codec/filters.h"

#include <algorithm>
#include <cassert>

namespace qv::codec {

namespace {

// Samples of one filter call: the 10-value memory followed by the call's values.
constexpr int MaxFilterSpan = Order + SubframeLength;

}  // namespace

void InverseFilter(std::span<const float> in, std::span<float> out, const Coefficients& a,
                   FilterMemory& memory) {
    const int n = static_cast<int>(in.size());
    assert(n <= SubframeLength && out.size() >= in.size() && n >= Order);
    float past[MaxFilterSpan];
    std::copy(memory.begin(), memory.end(), past);
    std::copy(in.begin(), in.end(), past + Order);
    for (int i = 0; i < n; ++i) {
        const float* x = past + Order + i;  // x[0] is in(i), x[-j] is in(i - j)
        double even = x[0], odd = 0.0;
        for (int j = 1; j <= Order; j += 2) {
            odd += static_cast<double>(a[j - 1]) * x[-j];
            even += static_cast<double>(a[j]) * x[-j - 1];
        }
        out[i] = static_cast<float>(even + odd);
    }
    std::copy(past + n, past + n + Order, memory.begin());
}

void SynthesisFilter(std::span<const float> in, std::span<float> out, const Coefficients& a,
                     FilterMemory& memory) {
    const int n = static_cast<int>(in.size());
    assert(n <= SubframeLength && out.size() >= in.size() && n >= Order);
    float past[MaxFilterSpan];
    std::copy(memory.begin(), memory.end(), past);
    for (int i = 0; i < n; ++i) {
        float* y = past + Order + i;  // y[-j] is out(i - j)
        // The oldest term first, so only the last product waits on the newest output.
        double sum = in[i];
        for (int j = Order; j >= 1; --j)
            sum -= static_cast<double>(a[j - 1]) * y[-j];
        y[0] = static_cast<float>(sum);
        out[i] = y[0];
    }
    std::copy(past + n, past + n + Order, memory.begin());
}

void ZeroStateSynthesis(std::span<const float> in, std::span<float> out, const Coefficients& a) {
    FilterMemory memory{};
    SynthesisFilter(in, out, a, memory);
}

}  // namespace qv::codec
