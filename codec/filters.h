// The small filters and sums shared by the subframe stages. Values are stored as
// floats; every sum of products accumulates in double.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "codec/codec_state.h"

namespace qv::codec {

// Sum of x(n) * y(n) over the common length, in double, in four independent
// partial sums.
inline double Dot(std::span<const float> x, std::span<const float> y) {
    const size_t n = x.size() < y.size() ? x.size() : y.size();
    const size_t whole = n - n % 4;
    double sum[4] = {0.0, 0.0, 0.0, 0.0};
    for (size_t i = 0; i < whole; i += 4) {
        for (size_t lane = 0; lane < 4; ++lane) {
            sum[lane] += static_cast<double>(x[i + lane]) * y[i + lane];
        }
    }
    for (size_t i = whole; i < n; ++i)
        sum[0] += static_cast<double>(x[i]) * y[i];
    return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

// Inverse filter A(z): out(n) = in(n) + sum a_j in(n - j). memory holds the last
// 10 inputs, oldest first, and is left holding the last 10 inputs of this call.
void InverseFilter(std::span<const float> in, std::span<float> out, const Coefficients& a,
                   FilterMemory& memory);

// Synthesis filter 1 / A(z): out(n) = in(n) - sum a_j out(n - j). memory holds
// the last 10 outputs, oldest first, and is left holding the last 10 outputs.
void SynthesisFilter(std::span<const float> in, std::span<float> out, const Coefficients& a,
                     FilterMemory& memory);

// Synthesis filter from a zero memory.
void ZeroStateSynthesis(std::span<const float> in, std::span<float> out, const Coefficients& a);

// The synthesis filter over several subframe signals at once, each with its own
// memory (oldest first, left holding its last 10 outputs). The channels are
// independent; running them side by side keeps the processor busy while each
// output waits for the one before it.
template <size_t Channels>
void SynthesisFilterChannels(const std::array<SubframeVector, Channels>& in,
                             std::array<SubframeVector, Channels>& out, const Coefficients& a,
                             std::array<FilterMemory, Channels>& memory) {
    // y[t][c]: the memory (t < 10), then the outputs of channel c.
    float y[Order + SubframeLength][Channels];
    for (int t = 0; t < Order; ++t) {
        for (size_t c = 0; c < Channels; ++c)
            y[t][c] = memory[c][t];
    }
    for (int n = 0; n < SubframeLength; ++n) {
        double sum[Channels];
        for (size_t c = 0; c < Channels; ++c)
            sum[c] = in[c][n];
        for (int j = Order; j >= 1; --j) {
            const double aj = a[j - 1];
            const float* past = y[Order + n - j];
            for (size_t c = 0; c < Channels; ++c)
                sum[c] -= aj * past[c];
        }
        for (size_t c = 0; c < Channels; ++c)
            y[Order + n][c] = static_cast<float>(sum[c]);
    }
    for (size_t c = 0; c < Channels; ++c) {
        for (int n = 0; n < SubframeLength; ++n)
            out[c][n] = y[Order + n][c];
        for (int t = 0; t < Order; ++t)
            memory[c][t] = y[SubframeLength + t][c];
    }
}

}  // namespace qv::codec
