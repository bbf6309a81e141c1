#include "codec/filters_wide.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <utility>

#include "codec/filters.h"
#include "codec/filters_forms.h"
#include "codec/wide_vectors.h"

namespace qv::codec {

namespace {

// Samples of one filter call: the 10-value memory followed by the call's values.
constexpr int MaxFilterSpan = Order + SubframeLength;
// The filters run four inputs, two outputs (the memory's ten among them) and
// eight stored outputs at a time, over at most four groups of four channels.
static_assert(SubframeLength % 8 == 0 && Order % 2 == 0, "the subframe is not whole steps");
static_assert(MaxFilterChannels == 4 * 4, "the channels are not four groups of four lanes");

// The inverse filter's input as doubles: its memory, then n inputs; memory is
// left holding the last ten inputs.
QV_WIDE_INLINE void WidenInverseInput(const float* in, FilterMemory& memory, int n,
                                      double (&past)[MaxFilterSpan]) {
    for (int t = 0; t < Order; ++t)
        past[t] = memory[t];
    for (int i = 0; i < n; i += 4)
        _mm256_storeu_pd(past + Order + i, wide::Load(in + i));
    std::copy(in + n - Order, in + n, memory.begin());
}

// Inverse filter outputs i..i+3, each with the baseline's two partial sums in
// its order; every product is a float coefficient times a float input, exact
// in double. past holds the memory then the inputs as doubles, so each term
// reads its four inputs straight into the multiply-add.
QV_WIDE_INLINE __m128 InverseOutputs(const double* past, const wide::Doubles* taps, int i) {
    const double* x = past + Order + i;  // x[0..3] are in(i..i+3)
    wide::Doubles even = _mm256_loadu_pd(x), odd = _mm256_setzero_pd();
    for (int j = 1; j <= Order; j += 2) {
        odd = _mm256_fmadd_pd(taps[j - 1], _mm256_loadu_pd(x - j), odd);
        even = _mm256_fmadd_pd(taps[j], _mm256_loadu_pd(x - j - 1), even);
    }
    return _mm256_cvtpd_ps(_mm256_add_pd(even, odd));
}

}  // namespace

// Four outputs at a time; any other count of outputs on the baseline.
void InverseFilterWide(const float* in, float* out, const Coefficients& a, FilterMemory& memory,
                       int n) {
    if (n % 4 != 0) {
        InverseFilterBaseline(in, out, a, memory, n);
        return;
    }
    alignas(32) double past[MaxFilterSpan];
    WidenInverseInput(in, memory, n, past);  // before out is written: it may be in
    wide::Doubles taps[Order];
    for (int j = 0; j < Order; ++j)
        taps[j] = _mm256_set1_pd(a[j]);
    for (int i = 0; i < n; i += 4)
        _mm_storeu_ps(out + i, InverseOutputs(past, taps, i));
}

namespace {

// The two-channel synthesis filter with the channels as the lanes of vectors
// of two doubles. Each sum is the baseline's, the input then a_10 y(n - 10)
// first to a_1 y(n - 1) last, and each product multiplies two floats, exact in
// double, so the fused multiply-adds round as the baseline's multiplies and
// subtracts. Each output waits on the one before, so the filter is as quick as
// that chain allows, whatever else fills the time.

// y[t] (t < 10) and taps from the memory and the coefficients.
QV_WIDE_INLINE void StartPair(const Coefficients& a, const FilterMemory* memory, __m128d* y,
                              __m128d* taps) {
    for (int t = 0; t < Order; ++t)
        y[t] = _mm_set_pd(memory[1][t], memory[0][t]);
    for (int j = 0; j < Order; ++j)
        taps[j] = _mm_set1_pd(a[j]);
}

// Output n of both channels from their inputs x: y[t] holds output t - 10,
// previous and last outputs n - 2 and n - 1, which stay in registers. The
// output goes to f[n] as floats and to y[n + 10], and moves previous and last on.
QV_WIDE_INLINE void PairOutput(__m128d* y, __m128d x, const __m128d* taps, int n, __m128d& previous,
                               __m128d& last, float (*f)[2]) {
    const __m128d* h = wide::Opaque(&y[n]);  // h[t]: output n - 10 + t
    __m128d sum = x;
    for (int t = 0; t < Order - 2; ++t)
        sum = _mm_fnmadd_pd(taps[Order - 1 - t], h[t], sum);
    sum = _mm_fnmadd_pd(taps[1], previous, sum);
    sum = _mm_fnmadd_pd(taps[0], last, sum);
    const __m128 rounded = _mm_cvtpd_ps(sum);
    _mm_storel_pi(reinterpret_cast<__m64*>(f[n]), rounded);
    previous = last;
    last = _mm_cvtps_pd(rounded);
    y[Order + n] = last;
}

// The 40 float outputs f of both channels to out, the last ten to memory.
QV_WIDE_INLINE void FinishPair(const float (*f)[2], float* const* out, FilterMemory* memory) {
    for (int n = 0; n < SubframeLength; n += 4) {
        const __m128 low = _mm_load_ps(f[n]), high = _mm_load_ps(f[n + 2]);
        _mm_storeu_ps(out[0] + n, _mm_shuffle_ps(low, high, 0x88));
        _mm_storeu_ps(out[1] + n, _mm_shuffle_ps(low, high, 0xdd));
    }
    for (int t = 0; t < Order; ++t) {
        memory[0][t] = f[SubframeLength - Order + t][0];
        memory[1][t] = f[SubframeLength - Order + t][1];
    }
}

void SynthesisFilterPair(const float* const* in, float* const* out, const Coefficients& a,
                         FilterMemory* memory) {
    alignas(16) __m128d y[MaxFilterSpan];   // y[t]: output t - 10 (t < 10 the memory)
    alignas(16) __m128d x[SubframeLength];  // input n of both channels
    alignas(16) float f[SubframeLength][2];
    __m128d taps[Order];
    StartPair(a, memory, y, taps);
    for (int n = 0; n < SubframeLength; n += 4) {
        const __m128 first = _mm_loadu_ps(in[0] + n), second = _mm_loadu_ps(in[1] + n);
        const __m128 low = _mm_unpacklo_ps(first, second), high = _mm_unpackhi_ps(first, second);
        x[n] = _mm_cvtps_pd(low);
        x[n + 1] = _mm_cvtps_pd(_mm_movehl_ps(low, low));
        x[n + 2] = _mm_cvtps_pd(high);
        x[n + 3] = _mm_cvtps_pd(_mm_movehl_ps(high, high));
    }
    __m128d previous = y[Order - 2], last = y[Order - 1];
    QV_UNROLL(1)
    for (int n = 0; n < SubframeLength; ++n)
        PairOutput(y, x[n], taps, n, previous, last, f);
    FinishPair(f, out, memory);
}

// Residual i..i+3 as the first lane of the synthesis filter's inputs x, zero
// the second.
QV_WIDE_INLINE void ResidualInputs(const double* past, const wide::Doubles* taps, int i,
                                   __m128d* x) {
    const __m128 residual = InverseOutputs(past, taps, i);
    const __m128 low = _mm_unpacklo_ps(residual, _mm_setzero_ps());
    const __m128 high = _mm_unpackhi_ps(residual, _mm_setzero_ps());
    x[i] = _mm_cvtps_pd(low);
    x[i + 1] = _mm_cvtps_pd(_mm_movehl_ps(low, low));
    x[i + 2] = _mm_cvtps_pd(high);
    x[i + 3] = _mm_cvtps_pd(_mm_movehl_ps(high, high));
}

}  // namespace

// Both filters in one pass: the inverse filter's sums, four outputs at a
// time, fill the time the synthesis filter spends waiting on its outputs.
void FilterResidualAndRingingWide(const float* speech, const Coefficients& a,
                                  FilterMemory& residualMemory, const Coefficients& wa,
                                  std::array<FilterMemory, 2>& memory,
                                  std::array<SubframeVector, 2>& out) {
    alignas(32) double past[MaxFilterSpan];
    WidenInverseInput(speech, residualMemory, SubframeLength, past);
    alignas(32) wide::Doubles inverseTaps[Order];
    for (int j = 0; j < Order; ++j)
        inverseTaps[j] = _mm256_set1_pd(a[j]);
    alignas(16) __m128d y[MaxFilterSpan];   // y[t]: output t - 10 (t < 10 the memory)
    alignas(16) __m128d x[SubframeLength];  // input n: the residual and zero
    alignas(16) float f[SubframeLength][2];
    __m128d taps[Order];
    StartPair(wa, memory.data(), y, taps);
    __m128d previous = y[Order - 2], last = y[Order - 1];
    // The residual runs eight samples ahead of the outputs that take it, so
    // that its sums are done by the time the synthesis filter needs them.
    constexpr int Ahead = 8;
    for (int i = 0; i < Ahead; i += 4)
        ResidualInputs(past, inverseTaps, i, x);
    QV_UNROLL(1)
    for (int i = 0; i < SubframeLength; i += 4) {
        if (i + Ahead < SubframeLength)
            ResidualInputs(past, wide::Opaque(inverseTaps), i + Ahead, x);
        for (int n = i; n < i + 4; ++n)
            PairOutput(y, x[n], taps, n, previous, last, f);
    }
    float* const outputs[2] = {out[0].data(), out[1].data()};
    FinishPair(f, outputs, memory.data());
}

namespace wide {
namespace {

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
void SynthesisLanes(const LaneRows* const* x, float* const* out, const Coefficients& a,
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
void SynthesisLanesFrom(const float* const* in, const LaneRows* const* laidOut, float* const* out,
                        const Coefficients& a, FilterMemory* memory) {
    constexpr size_t Groups = (Channels + 3) / 4;
    LaneRows lanes[Groups];
    const LaneRows* x[Groups];
    for (size_t g = 0; g < Groups; ++g) {
        x[g] = laidOut ? laidOut[g] : nullptr;
        if (!x[g]) {
            LayOutLanes(Channels, in, g, lanes[g]);
            x[g] = &lanes[g];
        }
    }
    SynthesisLanes<Channels>(x, out, a, memory);
}

// SynthesisLanesFrom of every count of channels, one to MaxFilterChannels: the
// count fixed when each is built, so that its loops over the channels unroll.
template <size_t... Counts>
constexpr auto ChannelFiltersOf(std::index_sequence<Counts...>) {
    return std::array{&SynthesisLanesFrom<Counts + 1>...};
}
constexpr auto ChannelFilters = ChannelFiltersOf(std::make_index_sequence<MaxFilterChannels>());

}  // namespace
}  // namespace wide

void SynthesisChannelLanes(size_t channels, const float* const* in,
                           const wide::LaneRows* const* laidOut, float* const* out,
                           const Coefficients& a, FilterMemory* memory) {
    assert(channels >= 1 && channels <= MaxFilterChannels);
    wide::ChannelFilters[channels - 1](in, laidOut, out, a, memory);
}

void SynthesisFilterChannelsWide(size_t channels, const float* const* in, float* const* out,
                                 const Coefficients& a, FilterMemory* memory) {
    if (channels == 2)
        SynthesisFilterPair(in, out, a, memory);  // half a vector of four: vectors of two
    else
        SynthesisChannelLanes(channels, in, nullptr, out, a, memory);
}

}  // namespace qv::codec
