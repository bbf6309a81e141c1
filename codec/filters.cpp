#include "codec/filters.h"

#include <algorithm>
#include <cassert>

namespace qv::codec {

namespace {

// Samples of one filter call: the 10-value memory followed by the call's values.
constexpr int MaxFilterSpan = Order + SubframeLength;

}  // namespace

// Four outputs at a time, each with the baseline's two partial sums in its
// order; every product is a float coefficient times a float input, exact in
// double. n is a multiple of 4.
QV_WIDE void InverseFilterWide(const float* past, float* out, const Coefficients& a, int n) {
    for (int i = 0; i < n; i += 4) {
        const float* x = past + Order + i;  // x[0..3] are in(i..i+3)
        wide::Doubles even = wide::Load(x), odd = _mm256_setzero_pd();
        for (int j = 1; j <= Order; j += 2) {
            odd = _mm256_fmadd_pd(_mm256_set1_pd(a[j - 1]), wide::Load(x - j), odd);
            even = _mm256_fmadd_pd(_mm256_set1_pd(a[j]), wide::Load(x - j - 1), even);
        }
        wide::Store(out + i, _mm256_add_pd(even, odd));
    }
}

void InverseFilter(std::span<const float> in, std::span<float> out, const Coefficients& a,
                   FilterMemory& memory) {
    const int n = static_cast<int>(in.size());
    assert(n <= SubframeLength && out.size() >= in.size() && n >= Order);
    float past[MaxFilterSpan];
    std::copy(memory.begin(), memory.end(), past);
    std::copy(in.begin(), in.end(), past + Order);
    if (n % 4 == 0 && WideVectorsInUse()) {
        InverseFilterWide(past, out.data(), a, n);
        std::copy(past + n, past + n + Order, memory.begin());
        return;
    }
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
    // The last ten outputs as doubles, oldest first, kept in registers: each
    // step shifts the window rather than reading the output back from memory.
    double window[Order], taps[Order];
    for (int j = 0; j < Order; ++j) {
        window[j] = memory[j];
        taps[j] = a[Order - 1 - j];  // taps[j] multiplies window[j], out(i - 10 + j)
    }
    for (int i = 0; i < n; ++i) {
        // The oldest term first, so only the last product waits on the newest output.
        double sum = in[i];
        for (int j = 0; j < Order; ++j)
            sum -= taps[j] * window[j];
        const float y = static_cast<float>(sum);
        out[i] = y;
        for (int j = 0; j + 1 < Order; ++j)
            window[j] = window[j + 1];
        window[Order - 1] = y;
    }
    for (int j = 0; j < Order; ++j)
        memory[j] = static_cast<float>(window[j]);
}

void ZeroStateSynthesis(std::span<const float> in, std::span<float> out, const Coefficients& a) {
    FilterMemory memory{};
    SynthesisFilter(in, out, a, memory);
}

}  // namespace qv::codec
