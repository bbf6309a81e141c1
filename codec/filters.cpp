#include "codec/filters.h"

#include <algorithm>
#include <cassert>

namespace qv::codec {

namespace {

// Samples of one filter call: the 10-value memory followed by the call's values.
constexpr int MaxFilterSpan = Order + SubframeLength;

}  // namespace

double Dot(std::span<const float> x, std::span<const float> y) {
    const size_t n = std::min(x.size(), y.size());
    // Four partial sums keep the additions independent of one another.
    double sum[4] = {0.0, 0.0, 0.0, 0.0};
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        for (size_t lane = 0; lane < 4; ++lane) {
            sum[lane] += static_cast<double>(x[i + lane]) * y[i + lane];
        }
    }
    for (; i < n; ++i)
        sum[0] += static_cast<double>(x[i]) * y[i];
    return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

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
        // The older terms first, so that only the newest output waits on the
        // previous sample.
        double older = in[i], odd = 0.0;
        for (int j = Order; j >= 3; j -= 2) {
            older -= static_cast<double>(a[j - 1]) * y[-j];
            odd -= static_cast<double>(a[j - 2]) * y[-j + 1];
        }
        older += odd - static_cast<double>(a[1]) * y[-2];
        y[0] = static_cast<float>(older - static_cast<double>(a[0]) * y[-1]);
        out[i] = y[0];
    }
    std::copy(past + n, past + n + Order, memory.begin());
}

void ZeroStateSynthesis(std::span<const float> in, std::span<float> out, const Coefficients& a) {
    FilterMemory memory{};
    SynthesisFilter(in, out, a, memory);
}

}  // namespace qv::codec
