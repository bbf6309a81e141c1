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

}  // namespace

float NormalScale(const SubframeVector& v, float expectedScale) {
    const float energy = static_cast<float>(Dot(v, v));
    if (!(energy > MinimumEnergy))
        return 0.0f;
    return expectedScale / std::sqrt(energy);
}

GainTerms GainTermsOf(const SubframeContributions& parts, const SubframeVector& target,
                      const SubframeVector& filteredCode1, const SubframeVector& filteredCode2) {
    const double beta = parts.lagScale, g1 = parts.code1Scale, g2 = parts.code2Scale;
    const SubframeVector& h1 = filteredCode1;
    const SubframeVector& h2 = filteredCode2;
    GainTerms t{};
    t[1] = Term(Dot(target, h1), g1);
    t[2] = Term(Dot(target, h2), g2);
    t[5] = Term(Dot(h1, h2), g2 * g1);
    t[7] = Term(Dot(h1, h1), g1 * g1);
    t[8] = Term(Dot(h2, h2), g2 * g2);
    if (parts.hasLag) {
        const SubframeVector& lag = parts.weightedLag;
        t[0] = Term(Dot(target, lag), beta);
        t[3] = Term(Dot(lag, h1), g1 * beta);
        t[4] = Term(Dot(lag, h2), g2 * beta);
        t[6] = Term(Dot(lag, lag), beta * beta);
    }
    return t;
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

void ScoresBaseline(const GainTerms& terms, float (&scores)[GainRows]) {
    // The scores of all rows together, column by column (each row's sum still
    // runs over i = 0..8 in order).
    double sums[GainRows] = {};
    for (int i = 0; i < GainColumns; ++i) {
        const double term = terms[i];
        const std::array<float, GainRows>& column = GainTableByColumn[i];
        for (int r = 0; r < GainRows; ++r)
            sums[r] += term * column[r];
    }
    for (int r = 0; r < GainRows; ++r)
        scores[r] = static_cast<float>(sums[r]);
}

// The gain table by column as doubles (each exactly its float entry), so the
// wide scores only load and multiply-add.
struct GainColumnsAsDoubles {
    alignas(32) double column[GainColumns][GainRows];
};

const GainColumnsAsDoubles& GainColumnsWide() {
    static const GainColumnsAsDoubles table = [] {
        GainColumnsAsDoubles t;
        for (int i = 0; i < GainColumns; ++i) {
            for (int r = 0; r < GainRows; ++r)
                t.column[i][r] = GainTableByColumn[i][r];
        }
        return t;
    }();
    return table;
}

// Four rows at a time, each row's sum over i = 0..8 in order; every product is
// a float term times a float table entry, exact in double.
QV_WIDE void ScoresWide(const GainTerms& terms, float (&scores)[GainRows]) {
    const GainColumnsAsDoubles& table = GainColumnsWide();
    wide::Doubles term[GainColumns];
    for (int i = 0; i < GainColumns; ++i)
        term[i] = _mm256_set1_pd(terms[i]);
    for (int r = 0; r < GainRows; r += 4) {
        wide::Doubles sum = _mm256_setzero_pd();
        for (int i = 0; i < GainColumns; ++i)
            sum = _mm256_fmadd_pd(term[i], _mm256_load_pd(table.column[i] + r), sum);
        wide::Store(scores + r, sum);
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

int QuantizeGains(const GainTerms& terms) {
    alignas(32) float scores[GainRows];
    if (WideVectorsInUse())
        ScoresWide(terms, scores);
    else
        ScoresBaseline(terms, scores);
    return WideVectorsInUse() ? BestRowWide(scores) : BestRow(scores);
}

SubframeVector BuildExcitation(int gainCode, const SubframeContributions& parts) {
    return BuildExcitation(GainTable[gainCode], parts);
}

ExcitationGains ExcitationGainsOf(const GainRow& row, const SubframeContributions& parts) {
    return {parts.hasLag ? 0.5f * row[0] * parts.lagScale : 0.0f, 0.5f * row[1] * parts.code1Scale,
            0.5f * row[2] * parts.code2Scale};
}

SubframeVector BuildExcitation(const GainRow& row, const SubframeContributions& parts) {
    const ExcitationGains gains = ExcitationGainsOf(row, parts);
    SubframeVector ex;
    for (int n = 0; n < SubframeLength; ++n) {
        ex[n] = parts.hasLag ? gains.lag * parts.lagVector[n] : 0.0f;
        ex[n] = static_cast<float>(ex[n] + static_cast<double>(gains.code1) * parts.code1[n]);
        ex[n] = static_cast<float>(ex[n] + static_cast<double>(gains.code2) * parts.code2[n]);
    }
    return ex;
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
