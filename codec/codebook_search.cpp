#include "codec/codebook_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "codec/codebook_search_forms.h"
#include "codec/filters.h"
#include "codec/ratio_choice.h"
#include "codec/ratio_choice_forms.h"
#include "codec/stage_table.h"

namespace qv::codec {

namespace {

constexpr int AllCodeBits = CodebookSize - 1;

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

WalkTerms WalkTermsBaseline(const SubframeVector& target, const Basis& q) {
    float pq[BasisCount], qq[BasisCount][BasisCount];
    for (int m = 0; m < BasisCount; ++m) {
        pq[m] = static_cast<float>(Dot(target, q[m]));
        for (int j = m; j < BasisCount; ++j)
            qq[m][j] = static_cast<float>(Dot(q[m], q[j]));
    }
    return WalkTermsOf(pq, qq);
}

}  // namespace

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

double StepChange(const WalkTerms& terms, int i) {
    const int m = SignWalk[i].changedBit;
    const double* signs = WalkSigns[i].data();
    double change = 0.0;
    for (int j = 0; j < BasisCount; ++j)
        change += signs[j] * terms.cross[m][j];
    return signs[m] * change;
}

int CodeOfWalk(const WalkTerms& terms, const double (&changes)[SignWalkSteps],
               RatioChoice firstLargestRatio) {
    // The running correlation and energy of every code from code 0 (every sign
    // minus), each change rounded to float and added to a float.
    WalkValues walk;
    float correlation = terms.correlation, energy = terms.energy;
    walk.correlation[0] = correlation;
    walk.energy[0] = energy;
    for (int i = 0; i < SignWalkSteps; ++i) {
        const float r = terms.twiceCorrelation[SignWalk[i].changedBit];
        // Negating is exact, so adding -R_m subtracts R_m.
        correlation += std::bit_cast<float>(std::bit_cast<uint32_t>(r) ^ WalkSignBits[i]);
        energy += static_cast<float>(changes[i]);
        walk.correlation[i + 1] = correlation;
        walk.energy[i + 1] = energy;
    }
    const int best = 1 + firstLargestRatio(walk.correlation + 1, walk.energy + 1, SignWalkSteps,
                                           {walk.correlation[0], walk.energy[0]}, false);
    const int bestCode = best == 0 ? 0 : SignWalk[best - 1].code;
    // A negative correlation is made positive by inverting every sign.
    return walk.correlation[best] < 0.0f ? bestCode ^ AllCodeBits : bestCode;
}

SubframeChannels SubframeChannelsOf(const SubframeVector* lagVector, const SearchTables& tables,
                                    FilteredSubframeVectors& filtered) {
    static const SubframeVector silence{};
    SubframeChannels channels;
    for (int m = 0; m < BasisCount; ++m) {
        channels.in[m] = (*tables.book1)[m].data();
        channels.in[BasisCount + m] = (*tables.book2)[m].data();
        channels.out[m] = filtered.codebook1[m].data();
        channels.out[BasisCount + m] = filtered.codebook2[m].data();
    }
    channels.in[SubframeChannelCount - 1] = (lagVector ? *lagVector : silence).data();
    channels.out[SubframeChannelCount - 1] = filtered.weightedLag.data();
    return channels;
}

FilteredSubframeVectors FilterSubframeVectorsBaseline(const SubframeVector* lagVector,
                                                      const Coefficients& wa,
                                                      const SearchTables& tables) {
    FilteredSubframeVectors filtered;
    const SubframeChannels channels = SubframeChannelsOf(lagVector, tables, filtered);
    for (size_t c = 0; c < SubframeChannelCount; ++c) {
        ZeroStateSynthesis(std::span<const float>(channels.in[c], SubframeLength),
                           std::span<float>(channels.out[c], SubframeLength), wa);
    }
    return filtered;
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

// The energy change of every step first: the signs at each step are those of
// its code, known in advance, so the 63 sums are independent of one another.
int SearchCodebookBaseline(const SubframeVector& target, const Basis& q) {
    const WalkTerms terms = WalkTermsBaseline(target, q);
    double changes[SignWalkSteps];
    for (int i = 0; i < SignWalkSteps; ++i)
        changes[i] = StepChange(terms, i);
    return CodeOfWalk(terms, changes, FirstLargestRatioBaseline);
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

// Each sample's sum over m = 1..7 in double; a sign times a float is exact, so
// the wide path's multiply-adds round as these additions do.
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

Basis FilterBasis(const Basis& basis, const Coefficients& wa) {
    Basis q;
    std::array<FilterMemory, BasisCount> memory{};
    SynthesisFilterChannels(basis, q, wa, memory);
    return q;
}

FilteredSubframeVectors FilterSubframeVectors(const SubframeVector* lagVector,
                                              const Coefficients& wa, const SearchTables& tables) {
    return ChosenStages().filterSubframeVectors(lagVector, wa, tables);
}

void Orthogonalize(const SubframeVector& ref, Basis& q) {
    ChosenStages().orthogonalize(ref, q);
}

int SearchCodebook(const SubframeVector& target, const Basis& q) {
    return ChosenStages().searchCodebook(target, q);
}

Signs SignsOfCode(int code) {
    Signs signs;
    for (int m = 0; m < BasisCount; ++m)
        signs[m] = (code >> m) & 1 ? 1 : -1;
    return signs;
}

SubframeVector CombineBasis(const Basis& vectors, const Signs& signs) {
    return ChosenStages().combineBasis(vectors, signs);
}

SubframeVector CombineFiltered(const Basis& filtered, const Signs& signs) {
    return ChosenStages().combineFiltered(filtered, signs);
}

}  // namespace qv::codec
