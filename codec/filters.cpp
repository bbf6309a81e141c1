#include "codec/filters.h"

#include <algorithm>
#include <cassert>

#include "codec/filters_forms.h"
#include "codec/stage_table.h"

namespace qv::codec {

namespace {

// Samples of one filter call: the 10-value memory followed by the call's values.
constexpr int MaxFilterSpan = Order + SubframeLength;

}  // namespace

void InverseFilterBaseline(const float* in, float* out, const Coefficients& a, FilterMemory& memory,
                           int n) {
    float past[MaxFilterSpan];
    std::copy(memory.begin(), memory.end(), past);
    std::copy(in, in + n, past + Order);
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

void InverseFilter(std::span<const float> in, std::span<float> out, const Coefficients& a,
                   FilterMemory& memory) {
    const int n = static_cast<int>(in.size());
    assert(n <= SubframeLength && out.size() >= in.size() && n >= Order);
    ChosenStages().inverseFilter(in.data(), out.data(), a, memory, n);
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
    const int n = static_cast<int>(in.size());
    assert(n <= SubframeLength && out.size() >= in.size());
    for (int i = 0; i < n; ++i) {
        // As SynthesisFilter, the oldest term first, without the zeros before the signal.
        double sum = in[i];
        for (int j = std::min(i, Order); j >= 1; --j)
            sum -= static_cast<double>(a[j - 1]) * out[i - j];
        out[i] = static_cast<float>(sum);
    }
}

void SynthesisFilterChannelsBaseline(size_t channels, const float* const* in, float* const* out,
                                     const Coefficients& a, FilterMemory* memory) {
    assert(channels <= MaxFilterChannels);
    // y[t][c]: the memory (t < 10), then the outputs of channel c.
    float y[Order + SubframeLength][MaxFilterChannels];
    for (int t = 0; t < Order; ++t) {
        for (size_t c = 0; c < channels; ++c)
            y[t][c] = memory[c][t];
    }
    for (int n = 0; n < SubframeLength; ++n) {
        double sum[MaxFilterChannels];
        for (size_t c = 0; c < channels; ++c)
            sum[c] = in[c][n];
        for (int j = Order; j >= 1; --j) {
            const double aj = a[j - 1];
            const float* past = y[Order + n - j];
            for (size_t c = 0; c < channels; ++c)
                sum[c] -= aj * past[c];
        }
        for (size_t c = 0; c < channels; ++c)
            y[Order + n][c] = static_cast<float>(sum[c]);
    }
    for (size_t c = 0; c < channels; ++c) {
        for (int n = 0; n < SubframeLength; ++n)
            out[c][n] = y[Order + n][c];
        for (int t = 0; t < Order; ++t)
            memory[c][t] = y[SubframeLength + t][c];
    }
}

void SynthesisFilterChannels(size_t channels, const float* const* in, float* const* out,
                             const Coefficients& a, FilterMemory* memory) {
    ChosenStages().synthesisFilterChannels(channels, in, out, a, memory);
}

void FilterResidualAndRingingBaseline(const float* speech, const Coefficients& a,
                                      FilterMemory& residualMemory, const Coefficients& wa,
                                      std::array<FilterMemory, 2>& memory,
                                      std::array<SubframeVector, 2>& out) {
    std::array<SubframeVector, 2> in{};
    InverseFilterBaseline(speech, in[0].data(), a, residualMemory, SubframeLength);
    const float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    SynthesisFilterChannelsBaseline(2, inputs, outputs, wa, memory.data());
}

void FilterResidualAndRinging(std::span<const float> speech, const Coefficients& a,
                              FilterMemory& residualMemory, const Coefficients& wa,
                              std::array<FilterMemory, 2>& memory,
                              std::array<SubframeVector, 2>& out) {
    assert(speech.size() == SubframeLength);
    ChosenStages().filterResidualAndRinging(speech.data(), a, residualMemory, wa, memory, out);
}

}  // namespace qv::codec
