#include <array>
#include <limits>

#include "codec/gain_update_forms.h"
#include "codec/tables.h"
#include "codec/wide_vectors.h"

namespace qv::codec {

namespace {

constexpr int Vectors = SubframeLength / 4;
static_assert(SubframeLength % 4 == 0, "the vectors are whole vectors of four");
static_assert(GainRows % 8 == 0, "the rows are scored by four and searched by eight");

// Four rows at a time, with the baseline's two partial sums; every product is
// a float term times a float table entry, exact in double. The table is read as
// floats: half the bytes of a table of doubles, which keeps it in the cache.
void ScoresWide(const GainTerms& terms, float (&scores)[GainRows]) {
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
int BestRowWide(const float (&scores)[GainRows]) {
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

// The twelve dot products (the nine of the terms and the energies of b, u1 and
// u2) side by side, each lane summing in the order Dot's partial sums take.
GainTerms NormalizedGainTermsWide(SubframeContributions& parts, const SubframeVector& target,
                                  const SubframeVector& h1, const SubframeVector& h2,
                                  float expectedScale) {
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

int QuantizeGainsWide(const GainTerms& terms, const std::array<GainRow, GainRows>& rows) {
    if (&rows != &GainTable)
        return QuantizeGainsBaseline(terms, rows);  // candidate rows in training
    alignas(32) float scores[GainRows];
    ScoresWide(terms, scores);
    return BestRowWide(scores);
}

// Four samples at a time; each multiply-add adds an exact product of two floats
// to a float, rounded once to double as the baseline's sum is.
SubframeVector BuildExcitationWide(const ExcitationGains& gains,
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

}  // namespace qv::codec
