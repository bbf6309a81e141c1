// The small filters and sums shared by the subframe stages. Values are stored as
// floats; every sum of products accumulates in double. InverseFilter,
// SynthesisFilterChannels and FilterResidualAndRinging run on the process's
// choice of path, for tests and benchmarks; the encoder and the decoder call
// their stage table (stage_table.h).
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

// Synthesis filter from a zero memory: the terms of the memory are left out
// (the sums are SynthesisFilter's but for the sign of an output of zero).
void ZeroStateSynthesis(std::span<const float> in, std::span<float> out, const Coefficients& a);

// The most channels the channel filters take at once.
inline constexpr size_t MaxFilterChannels = 16;

// The synthesis filter over several 40-sample subframe signals at once, each
// with its own memory (oldest first, left holding its last 10 outputs), each
// output the one SynthesisFilter gives. The channels are independent; running
// them side by side keeps the processor busy while each output waits for the
// one before it.
void SynthesisFilterChannels(size_t channels, const float* const* in, float* const* out,
                             const Coefficients& a, FilterMemory* memory);

template <size_t Channels>
void SynthesisFilterChannels(const std::array<SubframeVector, Channels>& in,
                             std::array<SubframeVector, Channels>& out, const Coefficients& a,
                             std::array<FilterMemory, Channels>& memory) {
    static_assert(Channels <= MaxFilterChannels);
    const float* inputs[Channels];
    float* outputs[Channels];
    for (size_t c = 0; c < Channels; ++c) {
        inputs[c] = in[c].data();
        outputs[c] = out[c].data();
    }
    SynthesisFilterChannels(Channels, inputs, outputs, a, memory.data());
}

// The inverse filter A(z) (coefficients a, memory residualMemory) on the 40
// samples of speech, then the synthesis filter 1/A(z/gamma) (coefficients wa)
// on that residual and, beside it, on zeros: out[0] the filtered residual
// (memory[0] its memory), out[1] the ringing of memory[1]. Every output and
// memory is the one InverseFilter and then SynthesisFilterChannels give; the
// wide path runs both in one pass, the inverse filter four outputs at a time
// while the synthesis filter waits on each of its outputs.
void FilterResidualAndRinging(std::span<const float> speech, const Coefficients& a,
                              FilterMemory& residualMemory, const Coefficients& wa,
                              std::array<FilterMemory, 2>& memory,
                              std::array<SubframeVector, 2>& out);

}  // namespace qv::codec
