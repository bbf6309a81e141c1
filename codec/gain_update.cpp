#include "codec/gain_update.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "codec/filters.h"
#include "codec/tables.h"
#include "codec/vector_path.h"
#include "codec/wide_vectors.h"

namespace qv::codec {

namespace {

constexpr float MinimumEnergy = 1e-10f;
constexpr float InitialBestScore = -50.0f;

float Term(double product, double scale) {
    return static_cast<float>(product * scale);
}

float ScaleOfEnergy(float energy, float expectedScale) {
    if (!(energy > MinimumEnergy))
        return 0.0f;
    return expectedScale / std::sqrt(energy);
}

// The terms from the dot products: pb = <p, b'>, p1 = <p, H1>, and so on.
struct GainDots {
    double pb, p1, p2, b1, b2, h12, bb, h11, h22;
};

GainTerms TermsOfDots(const GainDots& d, bool hasLag, double beta, double g1, double g2) {
    GainTerms t{};
    t[1] = Term(d.p1, g1);
    t[2] = Term(d.p2, g2);
    t[5] = Term(d.h12, g2 * g1);
    t[7] = Term(d.h11, g1 * g1);
    t[8] = Term(d.h22, g2 * g2);
    if (hasLag) {
        t[0] = Term(d.pb, beta);
        t[3] = Term(d.b1, g1 * beta);
        t[4] = Term(d.b2, g2 * beta);
        t[6] = Term(d.bb, beta * beta);
    }
    return t;
}

GainDots DotsOf(const SubframeContributions& parts, const SubframeVector& target,
                const SubframeVector& h1, const SubframeVector& h2) {
    GainDots d{};
    d.p1 = Dot(target, h1);
    d.p2 = Dot(target, h2);
    d.h12 = Dot(h1, h2);
    d.h11 = Dot(h1, h1);
    d.h22 = Dot(h2, h2);
    if (parts.hasLag) {
        const SubframeVector& lag = parts.weightedLag;
        d.pb = Dot(target, lag);
        d.b1 = Dot(lag, h1);
        d.b2 = Dot(lag, h2);
        d.bb = Dot(lag, lag);
    }
    return d;
}

GainTerms NormalizedGainTermsBaseline(SubframeContributions& parts, const SubframeVector& target,
                                      const SubframeVector& h1, const SubframeVector& h2,
                                      float expectedScale) {
    parts.lagScale = parts.hasLag ? NormalScale(parts.lagVector, expectedScale) : 0.0f;
    parts.code1Scale = NormalScale(parts.code1, expectedScale);
    parts.code2Scale = NormalScale(parts.code2, expectedScale);
    return GainTermsOf(parts, target, h1, h2);
}

constexpr int Vectors = SubframeLength / 4;

// The twelve dot products (the nine of the terms and the energies of b, u1 and
// u2) side by side, each lane summing in the order Dot's partial sums take.
QV_WIDE GainTerms NormalizedGainTermsWide(SubframeContributions& parts,
                                          const SubframeVector& target, const SubframeVector& h1,
                                          const SubframeVector& h2, float expectedScale) {
    enum { P, B, H1, H2, Lag, U1, U2, VectorCount };
    const float* vectors[VectorCount] = {
        target.data(),          parts.weightedLag.data(), h1.data(),         h2.data(),
        parts.lagVector.data(), parts.code1.data(),       parts.code2.data()};
    // The pairs in the order of GainDots, then the three energies.
    constexpr int Pairs[12][2] = {{P, B}, {P, H1},  {P, H2},  {B, H1},    {B, H2},  {H1, H2},
                                  {B, B}, {H1, H1}, {H2, H2}, {Lag, Lag}, {U1, U1}, {U2, U2}};
    wide::Doubles sums[12];
    for (wide::Doubles& sum : sums)
        sum = _mm256_setzero_pd();
    for (int i = 0; i < Vectors; ++i) {
        wide::Doubles v[VectorCount];
        for (int k = 0; k < VectorCount; ++k)
            v[k] = wide::Load(vectors[k] + 4 * i);
        for (int k = 0; k < 12; ++k)
            sums[k] = _mm256_fmadd_pd(v[Pairs[k][0]], v[Pairs[k][1]], sums[k]);
    }
    alignas(32) double joined[12];
    for (int k = 0; k < 12; k += 4)
        _mm256_store_pd(joined + k, wide::JoinFour(sums + k));
    const double* dot = joined;
    parts.lagScale = parts.hasLag ? ScaleOfEnergy(static_cast<float>(dot[9]), expectedScale) : 0.0f;
    parts.code1Scale = ScaleOfEnergy(static_cast<float>(dot[10]), expectedScale);
    parts.code2Scale = ScaleOfEnergy(static_cast<float>(dot[11]), expectedScale);
    const GainDots d{dot[0], dot[1], dot[2], dot[3], dot[4], dot[5], dot[6], dot[7], dot[8]};
    return TermsOfDots(d, parts.hasLag, parts.lagScale, parts.code1Scale, parts.code2Scale);
}

}  // namespace

float NormalScale(const SubframeVector& v, float expectedScale) {
    return ScaleOfEnergy(static_cast<float>(Dot(v, v)), expectedScale);
}

GainTerms GainTermsOf(const SubframeContributions& parts, const SubframeVector& target,
                      const SubframeVector& filteredCode1, const SubframeVector& filteredCode2) {
    return TermsOfDots(DotsOf(parts, target, filteredCode1, filteredCode2), parts.hasLag,
                       parts.lagScale, parts.code1Scale, parts.code2Scale);
}

GainTerms NormalizedGainTerms(SubframeContributions& parts, const SubframeVector& target,
                              const SubframeVector& filteredCode1,
                              const SubframeVector& filteredCode2, float expectedScale) {
    return WideVectorsInUse()
               ? NormalizedGainTermsWide(parts, target, filteredCode1, filteredCode2, expectedScale)
               : NormalizedGainTermsBaseline(parts, target, filteredCode1, filteredCode2,
                                             expectedScale);
}

namespace {

// The first row with the largest score above -50.0.
int BestRow(const float (&scores)[GainRows]) {
    float best = InitialBestScore;
    int code = 0;
    for (int r = 0; r < GainRows; ++r) {
        if (scores[r] > best) {
            best = scores[r];
            code = r;
        }
    }
    return code;
}

using GainColumnTable = std::array<std::array<float, GainRows>, GainColumns>;

// Each row's score as two partial sums, the even columns and the odd ones, each
// taken in order and joined at the end: two short chains rather than one long.
void ScoresBaseline(const GainTerms& terms, const GainColumnTable& columns,
                    float (&scores)[GainRows]) {
    double even[GainRows] = {}, odd[GainRows] = {};
    for (int i = 0; i < GainColumns; ++i) {
        const double term = terms[i];
        const std::array<float, GainRows>& column = columns[i];
        double* sums = i % 2 == 0 ? even : odd;
        for (int r = 0; r < GainRows; ++r)
            sums[r] += term * column[r];
    }
    for (int r = 0; r < GainRows; ++r)
        scores[r] = static_cast<float>(even[r] + odd[r]);
}

// Four rows at a time, with the baseline's two partial sums; every product is
// a float term times a float table entry, exact in double. The table is read as
// floats: half the bytes of a table of doubles, which keeps it in the cache.
QV_WIDE void ScoresWide(const GainTerms& terms, float (&scores)[GainRows]) {
    wide::Doubles term[GainColumns];
    for (int i = 0; i < GainColumns; ++i)
        term[i] = _mm256_set1_pd(terms[i]);
    for (int r = 0; r < GainRows; r += 4) {
        wide::Doubles even = _mm256_setzero_pd(), odd = _mm256_setzero_pd();
        for (int i = 0; i < GainColumns; i += 2)
            even = _mm256_fmadd_pd(term[i], wide::Load(GainTableByColumn[i].data() + r), even);
        for (int i = 1; i < GainColumns; i += 2)
            odd = _mm256_fmadd_pd(term[i], wide::Load(GainTableByColumn[i].data() + r), odd);
        wide::Store(scores + r, _mm256_add_pd(even, odd));
    }
}

// BestRow with vectors: the largest score (scores that are not numbers never
// win), then the first row that has it, if it is above -50.0.
QV_WIDE int BestRowWide(const float (&scores)[GainRows]) {
    __m256 largest = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
    for (int r = 0; r < GainRows; r += 8) {
        const __m256 v = _mm256_loadu_ps(scores + r);
        // max(v, largest) keeps largest where v is not a number.
        largest = _mm256_max_ps(v, largest);
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, largest);
    float best = lanes[0];
    for (float lane : lanes)
        best = lane > best ? lane : best;
    if (!(best > InitialBestScore))
        return 0;
    const __m256 target = _mm256_set1_ps(best);
    for (int r = 0; r < GainRows; r += 8) {
        const int equal =
            _mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(scores + r), target, _CMP_EQ_OQ));
        if (equal)
            return r + __builtin_ctz(static_cast<unsigned>(equal));
    }
    return 0;
}

}  // namespace

int QuantizeGains(const GainTerms& terms, const std::array<GainRow, GainRows>& rows) {
    if (&rows == &GainTable)
        return QuantizeGains(terms);
    // Candidate rows, laid out by column and scored as the table is.
    GainColumnTable columns;
    for (int r = 0; r < GainRows; ++r) {
        for (int i = 0; i < GainColumns; ++i)
            columns[i][r] = rows[r][i];
    }
    float scores[GainRows];
    ScoresBaseline(terms, columns, scores);
    return BestRow(scores);
}

int QuantizeGains(const GainTerms& terms) {
    alignas(32) float scores[GainRows];
    if (WideVectorsInUse())
        ScoresWide(terms, scores);
    else
        ScoresBaseline(terms, GainTableByColumn, scores);
    return WideVectorsInUse() ? BestRowWide(scores) : BestRow(scores);
}

SubframeVector BuildExcitation(int gainCode, const SubframeContributions& parts) {
    return BuildExcitation(GainTable[gainCode], parts);
}

ExcitationGains ExcitationGainsOf(const GainRow& row, const SubframeContributions& parts) {
    return {parts.hasLag ? 0.5f * row[0] * parts.lagScale : 0.0f, 0.5f * row[1] * parts.code1Scale,
            0.5f * row[2] * parts.code2Scale};
}

namespace {

SubframeVector BuildExcitationBaseline(const ExcitationGains& gains,
                                       const SubframeContributions& parts) {
    SubframeVector ex;
    for (int n = 0; n < SubframeLength; ++n) {
        ex[n] = parts.hasLag ? gains.lag * parts.lagVector[n] : 0.0f;
        ex[n] = static_cast<float>(ex[n] + static_cast<double>(gains.code1) * parts.code1[n]);
        ex[n] = static_cast<float>(ex[n] + static_cast<double>(gains.code2) * parts.code2[n]);
    }
    return ex;
}

// Four samples at a time; each multiply-add adds an exact product of two floats
// to a float, rounded once to double as the baseline's sum is.
QV_WIDE SubframeVector BuildExcitationWide(const ExcitationGains& gains,
                                           const SubframeContributions& parts) {
    const __m128 lagGain = _mm_set1_ps(parts.hasLag ? gains.lag : 0.0f);
    const wide::Doubles code1Gain = _mm256_set1_pd(gains.code1);
    const wide::Doubles code2Gain = _mm256_set1_pd(gains.code2);
    SubframeVector ex;
    for (int n = 0; n < SubframeLength; n += 4) {
        const __m128 lagPart = parts.hasLag
                                   ? _mm_mul_ps(lagGain, _mm_loadu_ps(parts.lagVector.data() + n))
                                   : _mm_setzero_ps();
        const wide::Doubles withCode1 = wide::RoundToFloat(_mm256_fmadd_pd(
            code1Gain, wide::Load(parts.code1.data() + n), _mm256_cvtps_pd(lagPart)));
        wide::Store(ex.data() + n,
                    _mm256_fmadd_pd(code2Gain, wide::Load(parts.code2.data() + n), withCode1));
    }
    return ex;
}

}  // namespace

SubframeVector BuildExcitation(const GainRow& row, const SubframeContributions& parts) {
    const ExcitationGains gains = ExcitationGainsOf(row, parts);
    return WideVectorsInUse() ? BuildExcitationWide(gains, parts)
                              : BuildExcitationBaseline(gains, parts);
}

FilterMemory SynthesisMemoryAfter(const FilterMemory& ringingTail, const ExcitationGains& gains,
                                  const SubframeContributions& parts,
                                  const SubframeVector& filteredCode1,
                                  const SubframeVector& filteredCode2) {
    constexpr int Tail = SubframeLength - Order;
    FilterMemory memory;
    for (int t = 0; t < Order; ++t) {
        double sum = ringingTail[t];
        if (parts.hasLag)
            sum += static_cast<double>(gains.lag) * parts.weightedLag[Tail + t];
        sum += static_cast<double>(gains.code1) * filteredCode1[Tail + t];
        sum += static_cast<double>(gains.code2) * filteredCode2[Tail + t];
        memory[t] = static_cast<float>(sum);
    }
    return memory;
}

void AdvanceExcitationState(CodecState& state, const SubframeVector& excitation,
                            const FilterMemory& synthesisMemory) {
    std::copy(state.excitation.begin() + SubframeLength, state.excitation.end(),
              state.excitation.begin());
    std::copy(excitation.begin(), excitation.end(), state.excitation.end() - SubframeLength);
    state.synthesisMemory = synthesisMemory;
}

}  // namespace qv::codec
