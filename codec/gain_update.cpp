#include "codec/gain_update.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "codec/filters.h"
#include "codec/gain_update_forms.h"
#include "codec/stage_table.h"
#include "codec/tables.h"

namespace qv::codec {

namespace {

constexpr float MinimumEnergy = 1e-10f;

float Term(double product, double scale) {
    return static_cast<float>(product * scale);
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

}  // namespace

float ScaleOfEnergy(float energy, float expectedScale) {
    if (!(energy > MinimumEnergy))
        return 0.0f;
    return expectedScale / std::sqrt(energy);
}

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

GainTerms NormalizedGainTermsBaseline(SubframeContributions& parts, const SubframeVector& target,
                                      const SubframeVector& h1, const SubframeVector& h2,
                                      float expectedScale) {
    parts.lagScale = parts.hasLag ? NormalScale(parts.lagVector, expectedScale) : 0.0f;
    parts.code1Scale = NormalScale(parts.code1, expectedScale);
    parts.code2Scale = NormalScale(parts.code2, expectedScale);
    return GainTermsOf(parts, target, h1, h2);
}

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
    return ChosenStages().normalizedGainTerms(parts, target, filteredCode1, filteredCode2,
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

}  // namespace

int QuantizeGainsBaseline(const GainTerms& terms, const std::array<GainRow, GainRows>& rows) {
    float scores[GainRows];
    if (&rows == &GainTable) {
        ScoresBaseline(terms, GainTableByColumn, scores);
        return BestRow(scores);
    }
    // Candidate rows, laid out by column and scored as the table is.
    GainColumnTable columns;
    for (int r = 0; r < GainRows; ++r) {
        for (int i = 0; i < GainColumns; ++i)
            columns[i][r] = rows[r][i];
    }
    ScoresBaseline(terms, columns, scores);
    return BestRow(scores);
}

int QuantizeGains(const GainTerms& terms, const std::array<GainRow, GainRows>& rows) {
    return ChosenStages().quantizeGains(terms, rows);
}

int QuantizeGains(const GainTerms& terms) {
    return QuantizeGains(terms, GainTable);
}

SubframeVector BuildExcitation(int gainCode, const SubframeContributions& parts) {
    return BuildExcitation(GainTable[gainCode], parts);
}

ExcitationGains ExcitationGainsOf(const GainRow& row, const SubframeContributions& parts) {
    return {parts.hasLag ? 0.5f * row[0] * parts.lagScale : 0.0f, 0.5f * row[1] * parts.code1Scale,
            0.5f * row[2] * parts.code2Scale};
}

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

SubframeVector BuildExcitation(const GainRow& row, const SubframeContributions& parts) {
    return ChosenStages().buildExcitation(ExcitationGainsOf(row, parts), parts);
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
