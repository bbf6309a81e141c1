#include "codec/input_conditioning.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "codec/tables.h"
#include "codec/vector_path.h"
#include "codec/wide_vectors.h"

namespace qv::codec {

namespace {

constexpr int UpsampledBlockLength = DecimationFactor * FrameLength;  // 1760 at every rate
constexpr int MaxUpFactor = 8;  // the interpolation filter is designed for L = 8

const std::array<RateConversion, 4> Conversions = {{
    {8000, 160, {}, 1, 0},
    {11025, 220, FirstFilter11025, 8, 65},
    {22050, 440, FirstFilter22050, 4, 33},
    {44100, 880, FirstFilter44100, 2, 17},
}};

// At 8000 Hz: a one-sample delay and the scale.
void DelayAndScale(CodecState& state, const int16_t* samples, float* out) {
    const int last = static_cast<int>(state.inputHistory.size()) - 1;
    out[0] = InputScale * state.inputHistory[last];
    for (int n = 1; n < FrameLength; ++n)
        out[n] = InputScale * samples[n - 1];
    // The history keeps the last three input samples, the newest last.
    std::copy(samples + FrameLength - 3, samples + FrameLength, state.inputHistory.end() - 3);
}

// Zeros after the block, so the wide filter's last lane may run past the block
// to a whole block of rows (220 samples at 11025 Hz are not a multiple of 16).
constexpr int FirstFilterSlack = 32;

// The block after the first filter's history, as floats, and the history kept
// for the next block: the block's last T1 input samples.
int FirstFilterInput(CodecState& state, const RateConversion& conversion, const int16_t* samples,
                     float* input) {
    const int taps = static_cast<int>(conversion.firstFilter.size());
    const int n = conversion.blockSamples;
    std::copy(state.inputHistory.end() - taps, state.inputHistory.end(), input);
    std::copy(samples, samples + n, input + taps);
    std::fill(input + taps + n, input + taps + n + FirstFilterSlack, 0.0f);
    std::copy(samples + n - taps, samples + n, state.inputHistory.end() - taps);
    return taps;
}

// First filter over the block: v(n) = scale * sum h1(k) x(n - k). The taps are
// symmetric, so each pair of samples shares one product.
void FirstFilterBaseline(const RateConversion& conversion, const float* input, float* filtered) {
    const int taps = static_cast<int>(conversion.firstFilter.size());
    const int n = conversion.blockSamples;
    double sum[MaxInputBlockSamples] = {};
    const float* h = conversion.firstFilter.data();
    for (int k = 0; k < taps / 2; ++k) {
        const float* newer = input + taps - k;  // x(n - k)
        const float* older = input + 1 + k;     // x(n - (taps - 1 - k))
        const double tap = h[k];
        for (int i = 0; i < n; ++i)
            sum[i] += tap * (static_cast<double>(newer[i]) + older[i]);
    }
    if (taps % 2 == 1) {
        const float* middle = input + taps - taps / 2;
        const double tap = h[taps / 2];
        for (int i = 0; i < n; ++i)
            sum[i] += tap * middle[i];
    }
    for (int i = 0; i < n; ++i)
        filtered[i] = static_cast<float>(InputScale * sum[i]);
}

// The wide first filter splits the block into four stretches of Stretch(n)
// outputs, one per lane: row t of the layout holds input t of each stretch (as
// doubles), so the inputs of consecutive taps are consecutive rows. A block of
// eight output rows and two tap pairs then shares its rows in registers: a row
// loaded once serves every output and tap it meets, and the eight sums keep the
// multiply-adds busy while each waits on its last.
constexpr int BlockRows = 8;
constexpr int MaxPairsPerBlock = 2;

// Outputs per lane: a quarter of the block, rounded up to whole blocks of rows.
// The last lane's outputs past the block read the zeros after it and are dropped.
constexpr int Stretch(int blockSamples) {
    return (blockSamples + 4 * BlockRows - 1) / (4 * BlockRows) * BlockRows;
}

constexpr int MaxLaneRows = Stretch(MaxInputBlockSamples) + MaxFirstFilterTaps + 3;
static_assert(4 * Stretch(MaxInputBlockSamples) + MaxFirstFilterTaps + 3 <=
                  MaxFirstFilterTaps + MaxInputBlockSamples + FirstFilterSlack,
              "the layout reads only the input and the zeros after it");

// rows[t][c] = input[c * stretch + t] for t < count, four rows at a time.
QV_WIDE_INLINE void LayOutStretches(const float* input, int stretch, int count, double (*rows)[4]) {
    for (int t = 0; t < count; t += 4) {
        __m128 v[4];
        for (int c = 0; c < 4; ++c)
            v[c] = _mm_loadu_ps(input + c * stretch + t);
        wide::StoreAsRows(v, rows + t);
    }
}

// Tap pairs k0..k0 + Pairs - 1 added to the sums of output rows t0..t0 + 7, each
// sum taking its taps in increasing order as the baseline's does. For output
// row t and pair k the newer input is row t + taps - k and the older row
// t + 1 + k, so output v of the block and pair s meet newer[v - s] and older[v + s].
template <int Pairs>
QV_WIDE_INLINE void AddTapPairs(const double (*rows)[4], const float* h, int taps, int t0, int k0,
                                wide::Doubles (&sum)[BlockRows]) {
    const double(*newer)[4] = rows + t0 + taps - k0 - (Pairs - 1);  // newer[d + Pairs - 1]
    const double(*older)[4] = rows + t0 + 1 + k0;
    wide::Doubles tap[Pairs];
    for (int s = 0; s < Pairs; ++s)
        tap[s] = _mm256_set1_pd(h[k0 + s]);
    // Output by output, so only the rows of the current one are live.
    for (int v = 0; v < BlockRows; ++v) {
        for (int s = 0; s < Pairs; ++s) {
            const wide::Doubles pair = _mm256_add_pd(_mm256_load_pd(newer[v - s + Pairs - 1]),
                                                     _mm256_load_pd(older[v + s]));
            sum[v] = _mm256_fmadd_pd(tap[s], pair, sum[v]);
        }
    }
}

// The four lanes of output rows t0..t0 + 7 back to their stretches.
QV_WIDE_INLINE void StoreStretches(const wide::Doubles (&sum)[BlockRows], wide::Doubles scale,
                                   int stretch, int t0, float* filtered) {
    for (int half = 0; half < BlockRows; half += 4) {
        __m128 v[4];
        for (int r = 0; r < 4; ++r)
            v[r] = _mm256_cvtpd_ps(_mm256_mul_pd(scale, sum[half + r]));
        _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
        for (int c = 0; c < 4; ++c)
            _mm_storeu_ps(filtered + c * stretch + t0 + half, v[c]);
    }
}

// The baseline's sums: every sample pair is a sum of two 16-bit values and
// every product a float tap times it, both exact in double.
QV_WIDE void FirstFilterWide(const RateConversion& conversion, const float* input,
                             float* filtered) {
    const int taps = static_cast<int>(conversion.firstFilter.size());
    const int pairs = taps / 2;
    const int stretch = Stretch(conversion.blockSamples);
    const float* h = conversion.firstFilter.data();
    assert(4 * stretch + taps + 3 <= taps + conversion.blockSamples + FirstFilterSlack);
    alignas(32) double rows[MaxLaneRows][4];
    LayOutStretches(input, stretch, stretch + taps, rows);
    const wide::Doubles scale = _mm256_set1_pd(InputScale);
    for (int t0 = 0; t0 < stretch; t0 += BlockRows) {
        wide::Doubles sum[BlockRows];
        for (wide::Doubles& v : sum)
            v = _mm256_setzero_pd();
        int k0 = 0;
        // Each block loads its own rows: carried from block to block, they would
        // crowd the sums out of the registers.
        for (; k0 + MaxPairsPerBlock <= pairs; k0 += MaxPairsPerBlock)
            AddTapPairs<MaxPairsPerBlock>(wide::Opaque(rows), h, taps, t0, k0, sum);
        if (k0 < pairs)  // an odd number of pairs
            AddTapPairs<1>(rows, h, taps, t0, k0, sum);
        if (taps % 2 == 1) {
            const wide::Doubles tap = _mm256_set1_pd(h[pairs]);
            for (int v = 0; v < BlockRows; ++v)
                sum[v] = _mm256_fmadd_pd(tap, _mm256_load_pd(rows[t0 + v + taps - pairs]), sum[v]);
        }
        StoreStretches(sum, scale, stretch, t0, filtered);
    }
}

void FirstFilter(CodecState& state, const RateConversion& conversion, const int16_t* samples,
                 float* filtered) {
    // The history, then the block, then zeros.
    float input[MaxFirstFilterTaps + MaxInputBlockSamples + FirstFilterSlack];
    FirstFilterInput(state, conversion, samples, input);
    if (WideVectorsInUse())
        FirstFilterWide(conversion, input, filtered);
    else
        FirstFilterBaseline(conversion, input, filtered);
}

// Zero stuffing by L, the interpolation filter and keeping every 11th output, in
// polyphase form: output i sees only the taps that meet non-zero upsampled
// values, u(L n) = v(n). With T2 = 8 L + 1 taps, output i = 11 i / L whole
// steps of v in, at phase 11 i mod L, meets the nine values v(newest - j),
// j = 0..8, through taps phase + j L; a phase above 0 has only eight.
constexpr int InterpolationReach = 9;

// block[n] = v(n) for the block and block[-j] for the values before it.
void InterpolateBaseline(const RateConversion& conversion, const float* block, float* out) {
    const int up = conversion.upFactor;
    const int taps = conversion.secondFilterTaps;
    const int tapStride = MaxUpFactor / up;  // the filter for L uses every (8 / L)-th tap
    for (int i = 0; i < FrameLength; ++i) {
        const int m = DecimationFactor * i;
        const int phase = m % up, newest = m / up;
        double sum = 0.0;
        for (int k = phase, j = 0; k < taps; k += up, ++j) {
            sum += static_cast<double>(InterpolationFilter[k * tapStride]) * block[newest - j];
        }
        out[i] = static_cast<float>(sum);
    }
}

// The taps of four outputs side by side: taps[p][j] lane c is the tap output
// 4 q + c meets at v(newest - j), for q = p modulo the patterns, zero past the
// last tap of its phase. Adding a zero product leaves a sum that started at
// +0 as it was, so the padded lanes give the baseline's sums. The phases of
// four outputs repeat every four outputs for L = 2 and 4, every eight for L = 8.
struct InterpolationLanes {
    int patterns;
    alignas(32) double taps[2][InterpolationReach][4];
};

InterpolationLanes LaneTaps(int up) {
    InterpolationLanes lanes{};
    lanes.patterns = up == MaxUpFactor ? 2 : 1;
    const int taps = MaxUpFactor * up + 1, tapStride = MaxUpFactor / up;
    for (int p = 0; p < lanes.patterns; ++p) {
        for (int c = 0; c < 4; ++c) {
            const int phase = DecimationFactor * (4 * p + c) % up;
            for (int j = 0; j < InterpolationReach; ++j) {
                const int k = phase + j * up;
                lanes.taps[p][j][c] = k < taps ? InterpolationFilter[k * tapStride] : 0.0;
            }
        }
    }
    return lanes;
}

const InterpolationLanes& LaneTapsFor(int up) {
    static const std::array<InterpolationLanes, 3> lanes = {LaneTaps(2), LaneTaps(4), LaneTaps(8)};
    return lanes[up == 2 ? 0 : up == 4 ? 1 : 2];
}

// Four outputs at a time, each sum in the baseline's order. The values each
// output meets are consecutive in v, so lane by lane they load as two vectors
// of four (j = 8..1) and one value (j = 0), transposed into rows.
QV_WIDE void InterpolateWide(const RateConversion& conversion, const float* block, float* out) {
    const int up = conversion.upFactor;
    const InterpolationLanes& lanes = LaneTapsFor(up);
    for (int i = 0; i < FrameLength; i += 4) {
        const float* newest[4];
        for (int c = 0; c < 4; ++c)
            newest[c] = block + DecimationFactor * (i + c) / up;
        __m128 rows[InterpolationReach];  // rows[8 - j] lane c: v(newest_c - j)
        for (int half = 0; half < 2; ++half) {
            __m128* r = rows + 4 * half;
            for (int c = 0; c < 4; ++c)
                r[c] = _mm_loadu_ps(newest[c] - 8 + 4 * half);
            _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
        }
        rows[8] = _mm_setr_ps(*newest[0], *newest[1], *newest[2], *newest[3]);
        const double(*taps)[4] = lanes.taps[(i / 4) % lanes.patterns];
        wide::Doubles sum = _mm256_setzero_pd();
        for (int j = 0; j < InterpolationReach; ++j)
            sum = _mm256_fmadd_pd(_mm256_load_pd(taps[j]), _mm256_cvtps_pd(rows[8 - j]), sum);
        wide::Store(out + i, sum);
    }
}

void Interpolate(CodecState& state, const RateConversion& conversion, const float* filtered,
                 float* out) {
    const int up = conversion.upFactor;
    const int taps = conversion.secondFilterTaps;
    assert(taps == MaxUpFactor * up + 1);
    const int historyValues = InterpolationReach - 1;  // v values before the block in reach
    float v[InterpolationReach + MaxInputBlockSamples];
    float* block = v + historyValues;  // block[n] = v(n), block[-j] = v(-j)
    for (int j = 0; j < historyValues; ++j) {
        v[j] = state.upsampledHistory[taps - up * (historyValues - j)];  // u(-L (count - j))
    }
    std::copy(filtered, filtered + conversion.blockSamples, block);
    if (WideVectorsInUse())
        InterpolateWide(conversion, block, out);
    else
        InterpolateBaseline(conversion, block, out);
    // Keep the last T2 upsampled values u(1760 - T2 .. 1759), zeros included.
    for (int t = 0; t < taps; ++t) {
        const int m = UpsampledBlockLength - taps + t;
        state.upsampledHistory[t] = m % up == 0 ? block[m / up] : 0.0f;
    }
}

void HighPass(CodecState& state, float* x) {
    HighPassMemory& memory = state.highPassMemory;
    if (state.firstFrame)
        memory = HighPassMemory{};
    std::array<float, 4> in = memory.inputs, out = memory.outputs;  // most recent first
    for (int n = 0; n < FrameLength; ++n) {
        // The newest output enters last, so the sum waits on it only at the end.
        double y = static_cast<double>(HighPassB[0]) * x[n];
        for (int i = 3; i >= 0; --i)
            y += static_cast<double>(HighPassB[i + 1]) * in[i];
        for (int i = 3; i >= 0; --i)
            y -= static_cast<double>(HighPassA[i + 1]) * out[i];
        in = {x[n], in[0], in[1], in[2]};
        out = {static_cast<float>(y), out[0], out[1], out[2]};
        x[n] = out[0];
    }
    memory.inputs = in;
    memory.outputs = out;
}

}  // namespace

const RateConversion* FindRateConversion(int32_t inputRateHz) {
    for (const RateConversion& conversion : Conversions) {
        if (conversion.inputRateHz == inputRateHz)
            return &conversion;
    }
    return nullptr;
}

void ConvertRate(CodecState& state, const int16_t* samples, float* out) {
    const RateConversion* conversion = FindRateConversion(state.sampleRate);
    if (conversion->upFactor == 1) {
        DelayAndScale(state, samples, out);
    } else {
        float filtered[MaxInputBlockSamples + FirstFilterSlack];
        FirstFilter(state, *conversion, samples, filtered);
        Interpolate(state, *conversion, filtered, out);
    }
}

void ConditionInput(CodecState& state, const int16_t* samples) {
    float* out = state.speech.data() + SpeechHistoryLength;
    ConvertRate(state, samples, out);
    HighPass(state, out);
}

}  // namespace qv::codec
