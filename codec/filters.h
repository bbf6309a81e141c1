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

// Synthesis filter from a zero memory: the terms of the memory are left out
// (the sums are SynthesisFilter's but for the sign of an output of zero).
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

// Four channels side by side, as the wide filter reads its inputs: row n holds
// sample n of each channel as a double (zero in a lane past the last channel).
struct alignas(32) LaneRows {
    double rows[SubframeLength][4];
};

// Lays out channels 4g..4g+3 of in (those below Channels) as lanes. Plain code,
// for tables laid out once whichever path runs.
template <size_t Channels>
void LayOutLanes(const float* const* in, size_t g, LaneRows& lanes) {
    for (int n = 0; n < SubframeLength; ++n) {
        for (size_t c = 0; c < 4; ++c)
            lanes.rows[n][c] = 4 * g + c < Channels ? in[4 * g + c][n] : 0.0;
    }
}

// The same, four samples at a time through a transpose.
template <size_t Channels>
QV_WIDE_INLINE void LayOutLanesWide(const float* const* in, size_t g, LaneRows& lanes) {
    for (int n = 0; n < SubframeLength; n += 4) {
        __m128 v[4];
        for (size_t c = 0; c < 4; ++c)
            v[c] = 4 * g + c < Channels ? _mm_loadu_ps(in[4 * g + c] + n) : _mm_setzero_ps();
        StoreAsRows(v, lanes.rows + n);
    }
}

// The float outputs of every group, kept so that eight samples of a channel
// leave in one store: output n of group g is at [n / 8][n % 4][g][n % 8 / 4],
// so one 256-bit load takes the outputs n and n + 4 of a group.
template <size_t Groups>
struct alignas(32) FloatOutputs {
    __m128 slots[SubframeLength / 8][4][Groups][2];

    // Output n of the channels of group g.
    __m128& Of(int n, size_t g) { return slots[n / 8][n % 4][g][n % 8 / 4]; }
    // Output n of channel c.
    float Sample(int n, size_t c) const {
        return reinterpret_cast<const float*>(&slots[n / 8][n % 4][c / 4][n % 8 / 4])[c % 4];
    }
};

// Samples 8b..8b+7 of the channels of group g to out, each channel's in one
// store: a transpose of four rows within each half of the 256-bit vectors.
template <size_t Channels, size_t Groups>
QV_WIDE_INLINE void StoreEight(const FloatOutputs<Groups>& f, int b, size_t g, float* const* out) {
    __m256 r[4];
    for (int k = 0; k < 4; ++k)
        r[k] = _mm256_load_ps(reinterpret_cast<const float*>(f.slots[b][k][g]));
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 v[4] = {_mm256_shuffle_ps(t0, t2, 0x44), _mm256_shuffle_ps(t0, t2, 0xee),
                         _mm256_shuffle_ps(t1, t3, 0x44), _mm256_shuffle_ps(t1, t3, 0xee)};
    for (size_t c = 0; c < 4 && 4 * g + c < Channels; ++c)
        _mm256_storeu_ps(out[4 * g + c] + 8 * b, v[c]);
}

// Outputs m and m + 1 of every group. y[t][g] holds output t - 10 of group g
// (t < 10 the memory, which with Zero is zero and never read), last[g] output
// m - 1, taps[j] a_(j + 1) in every lane; the outputs go to f and to y. Each
// sum is the baseline's: the input, then a_10 y(n - 10) first to a_1 y(n - 1)
// last, each product of two floats exact in double, so a fused multiply-add
// rounds as a multiply and a subtract. The two sums of a group take the same
// history row one after the other, so it is loaded once, and the eight sums of
// a row advance together, so eight chains keep both multiply-add pipes busy
// while only the last two terms of each output wait on the output before it.
// With Zero the terms of the zero memory are left out, as ZeroStateSynthesis
// leaves them out.
template <size_t Groups, bool Zero>
QV_WIDE_INLINE void TwoOutputs(Doubles (*y)[Groups], const LaneRows* const* x,
                               FloatOutputs<Groups>& f, const Doubles* taps, Doubles* last, int m) {
    Doubles(*h)[Groups] = Opaque(&y[m]);  // h[t][g]: output m - 10 + t
    const Doubles* tap = Opaque(taps);
    Doubles first[Groups], second[Groups];  // the sums of outputs m and m + 1
    for (size_t g = 0; g < Groups; ++g) {
        first[g] = _mm256_load_pd(x[g]->rows[m]);
        second[g] = _mm256_load_pd(x[g]->rows[m + 1]);
    }
    // Row t takes a_(10 - t) off output m and a_(11 - t) off output m + 1.
    for (int t = 0; t < Order - 1; ++t) {
        if (Zero && m + t < Order)
            continue;
        for (size_t g = 0; g < Groups; ++g) {
            const Doubles past = t > 0 ? InRegister(h[t][g]) : h[t][g];
            first[g] = _mm256_fnmadd_pd(tap[Order - 1 - t], past, first[g]);
            if (t > 0)
                second[g] = _mm256_fnmadd_pd(tap[Order - t], past, second[g]);
        }
    }
    if (!(Zero && m == 0)) {
        for (size_t g = 0; g < Groups; ++g)
            first[g] = _mm256_fnmadd_pd(tap[0], last[g], first[g]);
        for (size_t g = 0; g < Groups; ++g)
            second[g] = _mm256_fnmadd_pd(tap[1], last[g], second[g]);
    }
    for (size_t g = 0; g < Groups; ++g) {
        f.Of(m, g) = _mm256_cvtpd_ps(first[g]);
        first[g] = _mm256_cvtps_pd(f.Of(m, g));
        h[Order][g] = first[g];
    }
    for (size_t g = 0; g < Groups; ++g)
        second[g] = _mm256_fnmadd_pd(tap[0], first[g], second[g]);
    for (size_t g = 0; g < Groups; ++g) {
        f.Of(m + 1, g) = _mm256_cvtpd_ps(second[g]);
        last[g] = _mm256_cvtps_pd(f.Of(m + 1, g));
        h[Order + 1][g] = last[g];
    }
}

// The synthesis filter with the channels as the lanes of vectors of four
// doubles, over 40 samples of each channel: x[g] holds channels 4g..4g+3 laid
// out as lanes, and out one pointer per channel. memory (one per channel) may
// be null for a zero memory that is not kept.
template <size_t Channels>
QV_WIDE void SynthesisLanes(const LaneRows* const* x, float* const* out, const Coefficients& a,
                            FilterMemory* memory) {
    constexpr size_t Groups = (Channels + 3) / 4;
    Doubles y[Order + SubframeLength][Groups];
    FloatOutputs<Groups> f;
    alignas(32) Doubles taps[Order];
    for (int j = 0; j < Order; ++j)
        taps[j] = _mm256_set1_pd(a[j]);
    Doubles last[Groups];
    if (memory) {
        for (size_t g = 0; g < Groups; ++g) {
            alignas(32) double lanes[Order][4];
            for (size_t c = 0; c < 4; ++c) {
                const bool kept = 4 * g + c < Channels;
                for (int t = 0; t < Order; ++t)
                    lanes[t][c] = kept ? memory[4 * g + c][t] : 0.0;
            }
            for (int t = 0; t < Order; ++t)
                y[t][g] = _mm256_load_pd(lanes[t]);
            last[g] = y[Order - 1][g];
        }
        QV_UNROLL(1)
        for (int m = 0; m < SubframeLength; m += 2)
            TwoOutputs<Groups, false>(y, x, f, taps, last, m);
    } else {
        QV_UNROLL(5)
        for (int m = 0; m < Order; m += 2)
            TwoOutputs<Groups, true>(y, x, f, taps, last, m);
        QV_UNROLL(1)
        for (int m = Order; m < SubframeLength; m += 2)
            TwoOutputs<Groups, false>(y, x, f, taps, last, m);
    }
    for (int b = 0; b < SubframeLength / 8; ++b) {
        for (size_t g = 0; g < Groups; ++g)
            StoreEight<Channels, Groups>(f, b, g, out);
    }
    if (!memory)
        return;
    for (size_t c = 0; c < Channels; ++c) {
        for (int t = 0; t < Order; ++t)
            memory[c][t] = f.Sample(SubframeLength - Order + t, c);
    }
}

// SynthesisLanes with every group of channels laid out from in, except those
// given laid out already in laidOut (null where not).
template <size_t Channels>
QV_WIDE void SynthesisLanesFrom(const float* const* in, const LaneRows* const* laidOut,
                                float* const* out, const Coefficients& a, FilterMemory* memory) {
    constexpr size_t Groups = (Channels + 3) / 4;
    LaneRows lanes[Groups];
    const LaneRows* x[Groups];
    for (size_t g = 0; g < Groups; ++g) {
        x[g] = laidOut ? laidOut[g] : nullptr;
        if (!x[g]) {
            LayOutLanesWide<Channels>(in, g, lanes[g]);
            x[g] = &lanes[g];
        }
    }
    SynthesisLanes<Channels>(x, out, a, memory);
}

}  // namespace wide

// The two-channel filter with the channels as the lanes of vectors of two
// doubles (filters.cpp).
void SynthesisFilterPairWide(const std::array<SubframeVector, 2>& in,
                             std::array<SubframeVector, 2>& out, const Coefficients& a,
                             std::array<FilterMemory, 2>& memory);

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
    wide::SynthesisLanesFrom<Channels>(inputs, nullptr, outputs, a, memory.data());
}

template <size_t Channels>
void SynthesisFilterChannels(const std::array<SubframeVector, Channels>& in,
                             std::array<SubframeVector, Channels>& out, const Coefficients& a,
                             std::array<FilterMemory, Channels>& memory) {
    if (!WideVectorsInUse())
        SynthesisFilterChannelsBaseline(in, out, a, memory);
    else if constexpr (Channels == 2)
        SynthesisFilterPairWide(in, out, a, memory);  // half a vector of four: vectors of two
    else
        SynthesisFilterChannelsWide(in, out, a, memory);
}

// Zero-state filtering of several 40-sample signals side by side, each output
// the one ZeroStateSynthesis gives; the signals are reached through pointers,
// so nothing is copied in or out. laidOut may give groups of four channels
// (4g..4g+3) already laid out as lanes for the wide path, null where not: the
// same values as in, laid out once for channels that never change.
template <size_t Channels>
void ZeroStateSynthesisChannels(
    const std::array<const float*, Channels>& in, const std::array<float*, Channels>& out,
    const Coefficients& a,
    const std::array<const wide::LaneRows*, (Channels + 3) / 4>& laidOut = {}) {
    if (Channels > 2 && WideVectorsInUse()) {
        wide::SynthesisLanesFrom<Channels>(in.data(), laidOut.data(), out.data(), a, nullptr);
        return;
    }
    for (size_t c = 0; c < Channels; ++c) {
        ZeroStateSynthesis(std::span<const float>(in[c], SubframeLength),
                           std::span<float>(out[c], SubframeLength), a);
    }
}

}  // namespace qv::codec
