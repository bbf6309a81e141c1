// The small filters and sums shared by the subframe stages. Values are stored as
// floats; every sum of products accumulates in double.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "codec/codec_state.h"
#include "codec/vector_path.h"
#include "codec/wide_vectors.h"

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
void SynthesisFilterChannelsBaseline(const std::array<SubframeVector, Channels>& in,
                                     std::array<SubframeVector, Channels>& out,
                                     const Coefficients& a,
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

namespace wide {

// Four samples of four channels: in rows[r], lane c is sample n + r of channel
// 4g + c (zero for a channel past the last).
template <size_t Channels>
QV_WIDE_INLINE void SamplesAcross(const float* const* in, size_t g, int n, Doubles* rows) {
    __m128 v[4];
    for (size_t c = 0; c < 4; ++c)
        v[c] = 4 * g + c < Channels ? _mm_loadu_ps(in[4 * g + c] + n) : _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
    for (int r = 0; r < 4; ++r)
        rows[r] = _mm256_cvtps_pd(v[r]);
}

// The inverse: rows[r] lane c goes to sample n + r of channel 4g + c.
template <size_t Channels>
QV_WIDE_INLINE void StoreAcross(const Doubles* rows, size_t g, int n, float* const* out) {
    __m128 v[4];
    for (int r = 0; r < 4; ++r)
        v[r] = _mm256_cvtpd_ps(rows[r]);
    _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
    for (size_t c = 0; c < 4 && 4 * g + c < Channels; ++c)
        _mm_storeu_ps(out[4 * g + c] + n, v[c]);
}

// The filter's recursion over y[t][g] (t < 10 the memory, then the sums of the
// outputs, which start as the inputs) runs over blocks of eight outputs. Sum n
// takes a_10 y(n - 10) first and a_1 y(n - 1) last, as the baseline's does, but
// the terms of a block's outputs are taken off the ten sums after the block as
// soon as the block is done, so each output waits only on the terms of its own
// block, and the sums go to memory once a block rather than once an output.
constexpr int OutputBlock = 8;

// The outputs from..from + count - 1, oldest first, taken off each later sum
// they reach.
template <size_t Groups>
QV_WIDE_INLINE void TakeOffOutputs(Doubles (*y)[Groups], const Doubles* taps, int from, int count) {
    constexpr int End = Order + SubframeLength;
    const int last = from + count - 1 + Order < End - 1 ? from + count - 1 + Order : End - 1;
    QV_UNROLL(16)
    for (int n = from + count; n <= last; ++n) {
        const int oldest = n - Order > from ? n - Order : from;
        for (size_t g = 0; g < Groups; ++g) {
            Doubles sum = y[n][g];
            QV_UNROLL(16)
            for (int t = oldest; t < from + count; ++t)
                sum = _mm256_fnmadd_pd(taps[n - t - 1], y[t][g], sum);
            y[n][g] = sum;
        }
    }
}

// Outputs t..t + 7, whose sums hold every term of the outputs before t: the
// terms of the block's own earlier outputs, then the rounding to float.
template <size_t Groups>
QV_WIDE_INLINE void FinishOutputs(Doubles (*y)[Groups], const Doubles* taps, int t) {
    QV_UNROLL(10)
    for (int n = t; n < t + OutputBlock; ++n) {
        for (size_t g = 0; g < Groups; ++g) {
            Doubles sum = y[n][g];
            QV_UNROLL(10)
            for (int u = t; u < n; ++u)
                sum = _mm256_fnmadd_pd(taps[n - u - 1], y[u][g], sum);
            y[n][g] = RoundToFloat(sum);
        }
    }
}

// The synthesis filter with the channels as the lanes of vectors of four
// doubles, over 40 samples of each channel. Each product multiplies a float
// coefficient by a float output, exact in double, so the fused multiply-adds
// round as the baseline's steps do. memory (one per channel) may be null for a
// zero memory that is not kept.
template <size_t Channels>
QV_WIDE void SynthesisLanes(const float* const* in, float* const* out, const Coefficients& a,
                            FilterMemory* memory) {
    constexpr size_t Groups = (Channels + 3) / 4;
    // y[t][g]: the memory (t < 10), then the inputs, replaced by the outputs.
    Doubles y[Order + SubframeLength][Groups];
    for (size_t g = 0; g < Groups; ++g) {
        // Each lane set once, rather than the block cleared and then filled.
        alignas(32) double lanes[Order][4];
        for (size_t c = 0; c < 4; ++c) {
            const bool kept = memory && 4 * g + c < Channels;
            for (int t = 0; t < Order; ++t)
                lanes[t][c] = kept ? memory[4 * g + c][t] : 0.0;
        }
        for (int t = 0; t < Order; ++t)
            y[t][g] = _mm256_load_pd(lanes[t]);
        for (int n = 0; n < SubframeLength; n += 4) {
            Doubles rows[4];
            SamplesAcross<Channels>(in, g, n, rows);
            for (int r = 0; r < 4; ++r)
                y[Order + n + r][g] = rows[r];
        }
    }
    Doubles taps[Order];
    for (int j = 0; j < Order; ++j)
        taps[j] = _mm256_set1_pd(a[j]);
    TakeOffOutputs<Groups>(y, taps, 0, Order);
    QV_UNROLL(20)
    for (int t = Order; t < Order + SubframeLength; t += OutputBlock) {
        FinishOutputs<Groups>(y, taps, t);
        TakeOffOutputs<Groups>(y, taps, t, OutputBlock);
    }
    for (size_t g = 0; g < Groups; ++g) {
        for (int n = 0; n < SubframeLength; n += 4) {
            const Doubles rows[4] = {y[Order + n][g], y[Order + n + 1][g], y[Order + n + 2][g],
                                     y[Order + n + 3][g]};
            StoreAcross<Channels>(rows, g, n, out);
        }
        if (!memory)
            continue;
        alignas(32) double lanes[Order][4];
        for (int t = 0; t < Order; ++t)
            _mm256_store_pd(lanes[t], y[SubframeLength + t][g]);
        for (size_t c = 0; c < 4 && 4 * g + c < Channels; ++c) {
            for (int t = 0; t < Order; ++t)
                memory[4 * g + c][t] = static_cast<float>(lanes[t][c]);
        }
    }
}

}  // namespace wide

template <size_t Channels>
void SynthesisFilterChannelsWide(const std::array<SubframeVector, Channels>& in,
                                 std::array<SubframeVector, Channels>& out, const Coefficients& a,
                                 std::array<FilterMemory, Channels>& memory) {
    const float* inputs[Channels];
    float* outputs[Channels];
    for (size_t c = 0; c < Channels; ++c) {
        inputs[c] = in[c].data();
        outputs[c] = out[c].data();
    }
    wide::SynthesisLanes<Channels>(inputs, outputs, a, memory.data());
}

template <size_t Channels>
void SynthesisFilterChannels(const std::array<SubframeVector, Channels>& in,
                             std::array<SubframeVector, Channels>& out, const Coefficients& a,
                             std::array<FilterMemory, Channels>& memory) {
    // Two channels wait on each output as long in either path; the baseline's
    // narrower steps are the quicker there.
    if (Channels > 2 && WideVectorsInUse())
        SynthesisFilterChannelsWide(in, out, a, memory);
    else
        SynthesisFilterChannelsBaseline(in, out, a, memory);
}

// Zero-state filtering of several 40-sample signals side by side, each output
// the one ZeroStateSynthesis gives; the signals are reached through pointers,
// so nothing is copied in or out.
template <size_t Channels>
void ZeroStateSynthesisChannels(const std::array<const float*, Channels>& in,
                                const std::array<float*, Channels>& out, const Coefficients& a) {
    if (Channels > 2 && WideVectorsInUse()) {
        wide::SynthesisLanes<Channels>(in.data(), out.data(), a, nullptr);
        return;
    }
    for (size_t c = 0; c < Channels; ++c) {
        ZeroStateSynthesis(std::span<const float>(in[c], SubframeLength),
                           std::span<float>(out[c], SubframeLength), a);
    }
}

}  // namespace qv::codec
