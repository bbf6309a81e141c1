#include <array>
#include <cassert>

#include "codec/input_conditioning_forms.h"
#include "codec/tables.h"
#include "codec/wide_vectors.h"

namespace qv::codec {

namespace {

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
}  // namespace

void FirstFilterWide(const RateConversion& conversion, const float* input, float* filtered) {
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

namespace {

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

static_assert(FrameLength % 4 == 0 && InterpolationReach == 2 * 4 + 1,
              "the values an output meets are not two vectors of four and one");

// Four outputs at a time, each sum in the baseline's order. The values each
// output meets are consecutive in v, so lane by lane they load as two vectors
// of four (j = 8..1) and one value (j = 0), transposed into rows.
}  // namespace

void InterpolateWide(const RateConversion& conversion, const float* block, float* out) {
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

}  // namespace qv::codec
