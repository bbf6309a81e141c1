#include <array>
#include <bit>
#include <cstdint>

#include "codec/codebook_search_forms.h"
#include "codec/filters_wide.h"
#include "codec/ratio_choice_forms.h"
#include "codec/wide_vectors.h"

namespace qv::codec {

namespace {

constexpr int Vectors = SubframeLength / 4;
static_assert(SubframeLength % 4 == 0, "the vectors are whole vectors of four");

// The four lane sums of a dot product of ten vectors.
QV_WIDE_INLINE wide::Doubles DotLanes(const wide::Doubles* x, const wide::Doubles* y) {
    wide::Doubles sum = _mm256_setzero_pd();
    for (int i = 0; i < Vectors; ++i)
        sum = _mm256_fmadd_pd(x[i], y[i], sum);
    return sum;
}

QV_WIDE_INLINE float DotOfDoubles(const wide::Doubles* x, const wide::Doubles* y) {
    return static_cast<float>(wide::Join(DotLanes(x, y)));
}

// The same dot products with the vectors converted to double once.
WalkTerms WalkTermsWide(const SubframeVector& target, const Basis& q) {
    wide::Doubles p[Vectors], v[BasisCount][Vectors];
    for (int i = 0; i < Vectors; ++i) {
        p[i] = wide::Load(target.data() + 4 * i);
        for (int m = 0; m < BasisCount; ++m)
            v[m][i] = wide::Load(q[m].data() + 4 * i);
    }
    // The 35 sums as lanes first, then joined four at a time.
    constexpr int Sums = BasisCount + BasisCount * (BasisCount + 1) / 2;
    static_assert((Sums + 1) % 4 == 0, "the sums and one zero are joined four at a time");
    wide::Doubles sums[Sums + 1];
    int at = 0;
    for (int m = 0; m < BasisCount; ++m) {
        sums[at++] = DotLanes(p, v[m]);
        for (int j = m; j < BasisCount; ++j)
            sums[at++] = DotLanes(v[m], v[j]);
    }
    sums[Sums] = _mm256_setzero_pd();
    alignas(32) double joined[Sums + 1];
    for (int k = 0; k < Sums; k += 4)
        _mm256_store_pd(joined + k, wide::JoinFour(sums + k));
    float pq[BasisCount], qq[BasisCount][BasisCount];
    at = 0;
    for (int m = 0; m < BasisCount; ++m) {
        pq[m] = static_cast<float>(joined[at++]);
        for (int j = m; j < BasisCount; ++j)
            qq[m][j] = static_cast<float>(joined[at++]);
    }
    return WalkTermsOf(pq, qq);
}

// Four steps that change the same basis vector, and their signs as the lanes of
// vectors: signs[j][lane] is theta_j at steps[lane].
struct StepBatch {
    int changedBit;
    int steps[4];
    alignas(32) double signs[BasisCount][4];
};

// The 60 steps that change vectors 1..4 (row r changes the vector of its lowest
// set bit) in 15 batches; the three that change vectors 5 and 6 stay single.
constexpr int StepBatches = 15;
// Row r changes vector m for 2^(5 - m) of the 63 rows: 32 + 16 + 8 + 4 for
// vectors 1..4, whose rows fill the batches exactly.
static_assert(BasisCount == 7 && SignWalkSteps == 63 && 4 * StepBatches == 32 + 16 + 8 + 4,
              "the batches do not hold the steps that change vectors 1..4");
constexpr std::array<StepBatch, StepBatches> WalkBatches = [] {
    std::array<StepBatch, StepBatches> batches{};
    int b = 0, lane = 0;
    for (int m = 0; b < StepBatches; ++m) {
        for (int i = 0; i < SignWalkSteps && b < StepBatches; ++i) {
            // Row i + 1 changes the vector of its lowest set bit, as in SignWalk.
            if (std::countr_zero(static_cast<unsigned>(i + 1)) != m)
                continue;
            batches[b].changedBit = m;
            batches[b].steps[lane] = i;
            for (int j = 0; j < BasisCount; ++j)
                batches[b].signs[j][lane] = WalkSigns[i][j];
            if (++lane == 4) {
                lane = 0;
                ++b;
            }
        }
    }
    return batches;
}();

// The three steps no batch holds, which change vectors 5 and 6.
constexpr std::array<int, SignWalkSteps - 4 * StepBatches> SingleSteps = [] {
    std::array<int, SignWalkSteps - 4 * StepBatches> steps{};
    int k = 0;
    for (int i = 0; i < SignWalkSteps; ++i) {
        if (std::countr_zero(static_cast<unsigned>(i + 1)) >= 4)
            steps[k++] = i;
    }
    return steps;
}();

// Lane l of v to changes[steps[l]].
QV_WIDE_INLINE void StoreLanes(wide::Doubles v, const int (&steps)[4], double* changes) {
    const __m128d low = _mm256_castpd256_pd128(v), high = _mm256_extractf128_pd(v, 1);
    _mm_storel_pd(changes + steps[0], low);
    _mm_storeh_pd(changes + steps[1], low);
    _mm_storel_pd(changes + steps[2], high);
    _mm_storeh_pd(changes + steps[3], high);
}

// StepChange of four steps at once: a lane takes the products of its step in
// the same order, each a sign times a float, exact before the one rounding. The
// batches come in order of the vector they change, so each row of D is
// broadcast once.
void WalkChangesWide(const WalkTerms& terms, double (&changes)[SignWalkSteps]) {
    int b = 0;
    for (int m = 0; b < StepBatches; ++m) {
        wide::Doubles row[BasisCount];
        for (int j = 0; j < BasisCount; ++j)
            row[j] = _mm256_set1_pd(terms.cross[m][j]);
        for (; b < StepBatches && WalkBatches[b].changedBit == m; ++b) {
            const StepBatch& batch = WalkBatches[b];
            wide::Doubles change = _mm256_setzero_pd();
            for (int j = 0; j < BasisCount; ++j)
                change = _mm256_fmadd_pd(_mm256_load_pd(batch.signs[j]), row[j], change);
            StoreLanes(_mm256_mul_pd(_mm256_load_pd(batch.signs[m]), change), batch.steps, changes);
        }
    }
    for (int i : SingleSteps)
        changes[i] = StepChange(terms, i);
}

// Channels 0..11 of FilterSubframeVectors (the seven vectors of codebook 1, then
// the first five of codebook 2) laid out once as the lanes of the wide filter:
// the bases never change.
const std::array<wide::LaneRows, 3>& BasisLanes() {
    static const std::array<wide::LaneRows, 3> lanes = [] {
        constexpr size_t Channels = 12;
        static_assert(Channels == 4 * 3 && Channels > BasisCount && Channels < 2 * BasisCount);
        const float* in[Channels];
        for (int m = 0; m < BasisCount; ++m)
            in[m] = Codebook1Basis[m].data();
        for (int m = 0; m + BasisCount < static_cast<int>(Channels); ++m)
            in[BasisCount + m] = Codebook2Basis[m].data();
        std::array<wide::LaneRows, 3> laidOut;
        for (size_t g = 0; g < laidOut.size(); ++g)
            wide::LayOutLanes(Channels, in, g, laidOut[g]);
        return laidOut;
    }();
    return lanes;
}

}  // namespace

FilteredSubframeVectors FilterSubframeVectorsWide(const SubframeVector* lagVector,
                                                  const Coefficients& wa,
                                                  const SearchTables& tables) {
    FilteredSubframeVectors filtered;
    const SubframeChannels channels = SubframeChannelsOf(lagVector, tables, filtered);
    // The built-in bases are laid out as lanes once; other tables (the trainer's)
    // are laid out on every call.
    const wide::LaneRows* laidOut[4] = {};
    if (tables.book1 == &Codebook1Basis && tables.book2 == &Codebook2Basis) {
        const std::array<wide::LaneRows, 3>& bases = BasisLanes();
        for (size_t g = 0; g < bases.size(); ++g)
            laidOut[g] = &bases[g];
    }
    SynthesisChannelLanes(SubframeChannelCount, channels.in.data(), laidOut, channels.out.data(),
                          wa, nullptr);
    return filtered;
}

// q_m <- q_m - mu ref with mu = <ref, q_m> / <ref, ref>, the reference
// converted to double once. Every vector's dot product first, side by side,
// then every update, so the vectors' chains overlap.
void OrthogonalizeWide(const SubframeVector& ref, Basis& q) {
    wide::Doubles r[Vectors];
    for (int i = 0; i < Vectors; ++i)
        r[i] = wide::Load(ref.data() + 4 * i);
    const float energy = DotOfDoubles(r, r);
    if (energy == 0.0f)
        return;
    wide::Doubles v[BasisCount][Vectors];
    wide::Doubles sums[BasisCount + 1];
    for (int m = 0; m < BasisCount; ++m)
        sums[m] = _mm256_setzero_pd();
    sums[BasisCount] = _mm256_setzero_pd();
    for (int i = 0; i < Vectors; ++i) {
        for (int m = 0; m < BasisCount; ++m) {
            v[m][i] = wide::Load(q[m].data() + 4 * i);
            sums[m] = _mm256_fmadd_pd(r[i], v[m][i], sums[m]);
        }
    }
    alignas(32) double dots[BasisCount + 1];
    _mm256_store_pd(dots, wide::JoinFour(sums));
    _mm256_store_pd(dots + 4, wide::JoinFour(sums + 4));
    for (int m = 0; m < BasisCount; ++m) {
        const float mu = static_cast<float>(dots[m]) / energy;
        const wide::Doubles scale = _mm256_set1_pd(mu);
        for (int i = 0; i < Vectors; ++i)
            wide::Store(q[m].data() + 4 * i, _mm256_fnmadd_pd(scale, r[i], v[m][i]));
    }
}

int SearchCodebookWide(const SubframeVector& target, const Basis& q) {
    const WalkTerms terms = WalkTermsWide(target, q);
    double changes[SignWalkSteps];
    WalkChangesWide(terms, changes);
    return CodeOfWalk(terms, changes, FirstLargestRatioWide);
}

// Eight samples at a time with the same float additions; a sign times a float
// is exact, so the products are the baseline's.
SubframeVector CombineBasisWide(const Basis& vectors, const Signs& signs) {
    __m256 sign[BasisCount];
    for (int m = 0; m < BasisCount; ++m)
        sign[m] = _mm256_set1_ps(static_cast<float>(signs[m]));
    SubframeVector u;
    for (int n = 0; n < SubframeLength; n += 8) {
        __m256 sum = _mm256_mul_ps(sign[0], _mm256_loadu_ps(vectors[0].data() + n));
        for (int m = 1; m < BasisCount; ++m)
            sum =
                _mm256_add_ps(sum, _mm256_mul_ps(sign[m], _mm256_loadu_ps(vectors[m].data() + n)));
        _mm256_storeu_ps(u.data() + n, sum);
    }
    return u;
}

SubframeVector CombineFilteredWide(const Basis& filtered, const Signs& signs) {
    wide::Doubles sign[BasisCount];
    for (int m = 0; m < BasisCount; ++m)
        sign[m] = _mm256_set1_pd(signs[m]);
    SubframeVector h;
    for (int i = 0; i < Vectors; ++i) {
        wide::Doubles sum = _mm256_setzero_pd();
        for (int m = 0; m < BasisCount; ++m)
            sum = _mm256_fmadd_pd(sign[m], wide::Load(filtered[m].data() + 4 * i), sum);
        wide::Store(h.data() + 4 * i, sum);
    }
    return h;
}

}  // namespace qv::codec
