#include "codec/codebook_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "codec/filters.h"
#include "codec/ratio_choice.h"
#include "codec/vector_path.h"
#include "codec/wide_vectors.h"

namespace qv::codec {

namespace {

constexpr int AllCodeBits = CodebookSize - 1;

// The signs theta_1..theta_7 of the code at each row of the sign walk, whose
// code is row ^ (row >> 1) for rows 1..63.
constexpr std::array<std::array<double, BasisCount>, SignWalkSteps> WalkSigns = [] {
    std::array<std::array<double, BasisCount>, SignWalkSteps> signs{};
    for (int i = 0; i < SignWalkSteps; ++i) {
        const int row = i + 1, code = row ^ (row >> 1);
        for (int j = 0; j < BasisCount; ++j)
            signs[i][j] = (code >> j) & 1 ? 1.0 : -1.0;
    }
    return signs;
}();

// What the walk needs of the filtered basis: R_m = 2 <p, q_m>, D_ij = 4 <q_i, q_j>
// (0 on the diagonal), and the correlation and energy of code 0.
struct WalkTerms {
    float twiceCorrelation[BasisCount];
    float cross[BasisCount][BasisCount];
    float correlation, energy;
};

// Joins the dot products into the walk's terms; pq[m] = <p, q_m>, qq[i][j] =
// <q_i, q_j> for i <= j.
WalkTerms WalkTermsOf(const float (&pq)[BasisCount], const float (&qq)[BasisCount][BasisCount]) {
    WalkTerms terms;
    double correlationSum = 0.0, energySum = 0.0;
    for (int m = 0; m < BasisCount; ++m) {
        terms.twiceCorrelation[m] = 2.0f * pq[m];
        terms.cross[m][m] = 0.0f;
        correlationSum -= pq[m];
        energySum += qq[m][m];
        for (int j = m + 1; j < BasisCount; ++j) {
            terms.cross[m][j] = terms.cross[j][m] = 4.0f * qq[m][j];
            energySum += 2.0f * qq[m][j];
        }
    }
    terms.correlation = static_cast<float>(correlationSum);
    terms.energy = static_cast<float>(energySum);
    return terms;
}

WalkTerms WalkTermsBaseline(const SubframeVector& target, const Basis& q) {
    float pq[BasisCount], qq[BasisCount][BasisCount];
    for (int m = 0; m < BasisCount; ++m) {
        pq[m] = static_cast<float>(Dot(target, q[m]));
        for (int j = m; j < BasisCount; ++j)
            qq[m][j] = static_cast<float>(Dot(q[m], q[j]));
    }
    return WalkTermsOf(pq, qq);
}

constexpr int Vectors = SubframeLength / 4;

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
QV_WIDE WalkTerms WalkTermsWide(const SubframeVector& target, const Basis& q) {
    wide::Doubles p[Vectors], v[BasisCount][Vectors];
    for (int i = 0; i < Vectors; ++i) {
        p[i] = wide::Load(target.data() + 4 * i);
        for (int m = 0; m < BasisCount; ++m)
            v[m][i] = wide::Load(q[m].data() + 4 * i);
    }
    // The 35 sums as lanes first, then joined four at a time.
    constexpr int Sums = BasisCount + BasisCount * (BasisCount + 1) / 2;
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

// q_m <- q_m - mu ref with mu = <ref, q_m> / <ref, ref>, the reference
// converted to double once. Every vector's dot product first, side by side,
// then every update, so the vectors' chains overlap.
QV_WIDE void OrthogonalizeWide(const SubframeVector& ref, Basis& q) {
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

void OrthogonalizeBaseline(const SubframeVector& ref, Basis& q) {
    const float energy = static_cast<float>(Dot(ref, ref));
    // A zero reference has no direction to remove (and would divide by zero).
    if (energy == 0.0f)
        return;
    for (SubframeVector& vector : q) {
        const float d = static_cast<float>(Dot(ref, vector));
        const float mu = d / energy;
        for (int n = 0; n < SubframeLength; ++n) {
            vector[n] = static_cast<float>(vector[n] - static_cast<double>(mu) * ref[n]);
        }
    }
}

// The energy change of step i: theta_m sum over j of theta_j D_mj, in the
// order j = 1..7 (the diagonal of D is 0), with the signs of the step's code.
double StepChange(const WalkTerms& terms, int i) {
    const int m = SignWalk[i].changedBit;
    const double* signs = WalkSigns[i].data();
    double change = 0.0;
    for (int j = 0; j < BasisCount; ++j)
        change += signs[j] * terms.cross[m][j];
    return signs[m] * change;
}

void WalkChangesBaseline(const WalkTerms& terms, double (&changes)[SignWalkSteps]) {
    for (int i = 0; i < SignWalkSteps; ++i)
        changes[i] = StepChange(terms, i);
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
QV_WIDE void WalkChangesWide(const WalkTerms& terms, double (&changes)[SignWalkSteps]) {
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

SubframeVector CombineBasisBaseline(const Basis& vectors, const Signs& signs) {
    SubframeVector u;
    for (int n = 0; n < SubframeLength; ++n)
        u[n] = static_cast<float>(signs[0]) * vectors[0][n];
    for (int m = 1; m < BasisCount; ++m) {
        for (int n = 0; n < SubframeLength; ++n)
            u[n] += static_cast<float>(signs[m]) * vectors[m][n];
    }
    return u;
}

// Eight samples at a time with the same float additions; a sign times a float
// is exact, so the products are the baseline's.
QV_WIDE SubframeVector CombineBasisWide(const Basis& vectors, const Signs& signs) {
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

// Each sample's sum over m = 1..7 in double; a sign times a float is exact, so
// the wide path's multiply-adds round as the baseline's additions do.
SubframeVector CombineFilteredBaseline(const Basis& filtered, const Signs& signs) {
    double sum[SubframeLength] = {};
    for (int m = 0; m < BasisCount; ++m) {
        const double sign = signs[m];
        for (int n = 0; n < SubframeLength; ++n)
            sum[n] += sign * filtered[m][n];
    }
    SubframeVector h;
    for (int n = 0; n < SubframeLength; ++n)
        h[n] = static_cast<float>(sum[n]);
    return h;
}

QV_WIDE SubframeVector CombineFilteredWide(const Basis& filtered, const Signs& signs) {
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

// The sign bit of R_m at each step: set where the step's changed sign turns
// to minus.
constexpr std::array<uint32_t, SignWalkSteps> WalkSignBits = [] {
    std::array<uint32_t, SignWalkSteps> bits{};
    for (int i = 0; i < SignWalkSteps; ++i) {
        const int row = i + 1, code = row ^ (row >> 1);
        const bool plus = (code >> std::countr_zero(static_cast<unsigned>(row))) & 1;
        bits[i] = plus ? 0u : 0x80000000u;
    }
    return bits;
}();

// The running correlation C and energy G of the walk's codes: position 0 is
// code 0, position i + 1 the code of step i.
constexpr int WalkPositions = SignWalkSteps + 1;
struct WalkValues {
    float correlation[WalkPositions];
    float energy[WalkPositions];
};

// Channels 0..11 of FilterSubframeVectors (the seven vectors of codebook 1, then
// the first five of codebook 2) laid out once as the lanes of the wide filter:
// the bases never change.
const std::array<wide::LaneRows, 3>& BasisLanes() {
    static const std::array<wide::LaneRows, 3> lanes = [] {
        constexpr size_t Channels = 12;
        const float* in[Channels];
        for (int m = 0; m < BasisCount; ++m)
            in[m] = Codebook1Basis[m].data();
        for (int m = 0; m + BasisCount < static_cast<int>(Channels); ++m)
            in[BasisCount + m] = Codebook2Basis[m].data();
        std::array<wide::LaneRows, 3> laidOut;
        for (size_t g = 0; g < laidOut.size(); ++g)
            wide::LayOutLanes<Channels>(in, g, laidOut[g]);
        return laidOut;
    }();
    return lanes;
}

}  // namespace

Basis FilterBasis(const Basis& basis, const Coefficients& wa) {
    Basis q;
    std::array<FilterMemory, BasisCount> memory{};
    SynthesisFilterChannels(basis, q, wa, memory);
    return q;
}

FilteredSubframeVectors FilterSubframeVectors(const SubframeVector* lagVector,
                                              const Coefficients& wa, const SearchTables& tables) {
    constexpr size_t Channels = 2 * BasisCount + 1;
    static const SubframeVector silence{};
    FilteredSubframeVectors filtered;
    std::array<const float*, Channels> in;
    std::array<float*, Channels> out;
    for (int m = 0; m < BasisCount; ++m) {
        in[m] = (*tables.book1)[m].data();
        in[BasisCount + m] = (*tables.book2)[m].data();
        out[m] = filtered.codebook1[m].data();
        out[BasisCount + m] = filtered.codebook2[m].data();
    }
    in[Channels - 1] = (lagVector ? *lagVector : silence).data();
    out[Channels - 1] = filtered.weightedLag.data();
    // The built-in bases are laid out as lanes once; other tables (the trainer's)
    // are laid out on every call.
    if (tables.book1 == &Codebook1Basis && tables.book2 == &Codebook2Basis) {
        const std::array<wide::LaneRows, 3>& bases = BasisLanes();
        ZeroStateSynthesisChannels(in, out, wa, {&bases[0], &bases[1], &bases[2], nullptr});
    } else {
        ZeroStateSynthesisChannels(in, out, wa);
    }
    return filtered;
}

void Orthogonalize(const SubframeVector& ref, Basis& q) {
    if (WideVectorsInUse())
        OrthogonalizeWide(ref, q);
    else
        OrthogonalizeBaseline(ref, q);
}

int SearchCodebook(const SubframeVector& target, const Basis& q) {
    const WalkTerms terms =
        WideVectorsInUse() ? WalkTermsWide(target, q) : WalkTermsBaseline(target, q);
    // The energy change of every step first: the signs at each step are those
    // of its code, known in advance, so the 63 sums are independent of one
    // another.
    double changes[SignWalkSteps];
    if (WideVectorsInUse())
        WalkChangesWide(terms, changes);
    else
        WalkChangesBaseline(terms, changes);
    // Then the walk, from code 0 (every sign minus): the running correlation and
    // energy of every code, each change rounded to float and added to a float.
    // The two run side by side as the lanes of one vector (lanes 0 and 1).
    WalkValues walk;
    __m128 running = _mm_setr_ps(terms.correlation, terms.energy, 0.0f, 0.0f);
    walk.correlation[0] = terms.correlation;
    walk.energy[0] = terms.energy;
    for (int i = 0; i < SignWalkSteps; ++i) {
        const float r = terms.twiceCorrelation[SignWalk[i].changedBit];
        // Negating is exact, so adding -R_m subtracts R_m.
        const float step = std::bit_cast<float>(std::bit_cast<uint32_t>(r) ^ WalkSignBits[i]);
        running = _mm_add_ps(running, _mm_setr_ps(step, static_cast<float>(changes[i]), 0, 0));
        walk.correlation[i + 1] = _mm_cvtss_f32(running);
        walk.energy[i + 1] = _mm_cvtss_f32(_mm_shuffle_ps(running, running, 1));
    }
    const int best = 1 + FirstLargestRatio(walk.correlation + 1, walk.energy + 1, SignWalkSteps,
                                           {walk.correlation[0], walk.energy[0]}, false);
    const int bestCode = best == 0 ? 0 : SignWalk[best - 1].code;
    // A negative correlation is made positive by inverting every sign.
    return walk.correlation[best] < 0.0f ? bestCode ^ AllCodeBits : bestCode;
}

Signs SignsOfCode(int code) {
    Signs signs;
    for (int m = 0; m < BasisCount; ++m)
        signs[m] = (code >> m) & 1 ? 1 : -1;
    return signs;
}

SubframeVector CombineBasis(const Basis& vectors, const Signs& signs) {
    return WideVectorsInUse() ? CombineBasisWide(vectors, signs)
                              : CombineBasisBaseline(vectors, signs);
}

SubframeVector CombineFiltered(const Basis& filtered, const Signs& signs) {
    return WideVectorsInUse() ? CombineFilteredWide(filtered, signs)
                              : CombineFilteredBaseline(filtered, signs);
}

}  // namespace qv::codec
