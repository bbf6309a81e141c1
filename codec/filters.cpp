#include "codec/filters.h"

#include <algorithm>
#include <cassert>

namespace qv::codec {

namespace {

// Samples of one filter call: the 10-value memory followed by the call's values.
constexpr int MaxFilterSpan = Order + SubframeLength;

}  // namespace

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

// Four outputs at a time. n is a multiple of 4.
QV_WIDE void InverseFilterWide(const float* in, float* out, const Coefficients& a,
                               FilterMemory& memory, int n) {
    alignas(32) double past[MaxFilterSpan];
    WidenInverseInput(in, memory, n, past);  // before out is written: it may be in
    wide::Doubles taps[Order];
    for (int j = 0; j < Order; ++j)
        taps[j] = _mm256_set1_pd(a[j]);
    for (int i = 0; i < n; i += 4)
        _mm_storeu_ps(out + i, InverseOutputs(past, taps, i));
}

void InverseFilter(std::span<const float> in, std::span<float> out, const Coefficients& a,
                   FilterMemory& memory) {
    const int n = static_cast<int>(in.size());
    assert(n <= SubframeLength && out.size() >= in.size() && n >= Order);
    if (n % 4 == 0 && WideVectorsInUse()) {
        InverseFilterWide(in.data(), out.data(), a, memory, n);
        return;
    }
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

// The two-channel synthesis filter with the channels as the lanes of vectors
// of two doubles. Each sum is the baseline's, the input then a_10 y(n - 10)
// first to a_1 y(n - 1) last, and each product multiplies two floats, exact in
// double, so the fused multiply-adds round as the baseline's multiplies and
// subtracts. Each output waits on the one before, so the filter is as quick as
// that chain allows, whatever else fills the time.

// y[t] (t < 10) and taps from the memory and the coefficients.
QV_WIDE_INLINE void StartPair(const Coefficients& a, const std::array<FilterMemory, 2>& memory,
                              __m128d* y, __m128d* taps) {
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
QV_WIDE_INLINE void FinishPair(const float (*f)[2], std::array<SubframeVector, 2>& out,
                               std::array<FilterMemory, 2>& memory) {
    for (int n = 0; n < SubframeLength; n += 4) {
        const __m128 low = _mm_load_ps(f[n]), high = _mm_load_ps(f[n + 2]);
        _mm_storeu_ps(out[0].data() + n, _mm_shuffle_ps(low, high, 0x88));
        _mm_storeu_ps(out[1].data() + n, _mm_shuffle_ps(low, high, 0xdd));
    }
    for (int t = 0; t < Order; ++t) {
        memory[0][t] = f[SubframeLength - Order + t][0];
        memory[1][t] = f[SubframeLength - Order + t][1];
    }
}

QV_WIDE void SynthesisFilterPairWide(const std::array<SubframeVector, 2>& in,
                                     std::array<SubframeVector, 2>& out, const Coefficients& a,
                                     std::array<FilterMemory, 2>& memory) {
    alignas(16) __m128d y[MaxFilterSpan];   // y[t]: output t - 10 (t < 10 the memory)
    alignas(16) __m128d x[SubframeLength];  // input n of both channels
    alignas(16) float f[SubframeLength][2];
    __m128d taps[Order];
    StartPair(a, memory, y, taps);
    for (int n = 0; n < SubframeLength; n += 4) {
        const __m128 first = _mm_loadu_ps(in[0].data() + n),
                     second = _mm_loadu_ps(in[1].data() + n);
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

// Both filters in one pass: the inverse filter's sums, four outputs at a
// time, fill the time the synthesis filter spends waiting on its outputs.
QV_WIDE void FilterResidualAndRingingWide(const float* speech, const Coefficients& a,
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
    StartPair(wa, memory, y, taps);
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
    FinishPair(f, out, memory);
}

void FilterResidualAndRinging(std::span<const float> speech, const Coefficients& a,
                              FilterMemory& residualMemory, const Coefficients& wa,
                              std::array<FilterMemory, 2>& memory,
                              std::array<SubframeVector, 2>& out) {
    assert(speech.size() == SubframeLength);
    if (WideVectorsInUse()) {
        FilterResidualAndRingingWide(speech.data(), a, residualMemory, wa, memory, out);
        return;
    }
    std::array<SubframeVector, 2> in{};
    InverseFilter(speech, in[0], a, residualMemory);
    SynthesisFilterChannelsBaseline(in, out, wa, memory);
}

}  // namespace qv::codec
