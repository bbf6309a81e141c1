#include "codec/gain_update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "codec/filters.h"
#include "codec/lpc_analysis.h"
#include "codec/tables.h"

namespace qv::codec {
namespace {

SubframeVector Impulse(int at, float height = 1.0f) {
    SubframeVector v{};
    v[at] = height;
    return v;
}

TEST(CodecNormalScale, ScalesToTheExpectedExcitationOrGivesZero) {
    SubframeVector v{};
    v[0] = 1.0f;
    v[1] = std::sqrt(3.0f);  // energy 4
    EXPECT_FLOAT_EQ(NormalScale(v, 2.0f), 1.0f);
    EXPECT_EQ(NormalScale(v, 0.0f), 0.0f);
    EXPECT_EQ(NormalScale(Impulse(3, 1e-6f), 1.0f), 0.0f);  // energy 1e-12
    EXPECT_EQ(NormalScale(SubframeVector{}, 1.0f), 0.0f);
}

// Orthonormal weighted vectors: b' and H1, H2 are impulses at samples 0, 1, 2.
SubframeContributions OrthonormalParts(bool hasLag) {
    SubframeContributions parts{};
    parts.hasLag = hasLag;
    parts.weightedLag = Impulse(0);
    parts.lagVector = Impulse(0);
    parts.lagScale = hasLag ? 1.0f : 0.0f;
    parts.code1Scale = 1.0f;
    parts.code2Scale = 1.0f;
    return parts;
}

// A target the gains of row r rebuild exactly.
SubframeVector TargetOfRow(int r, bool hasLag) {
    SubframeVector p{};
    p[0] = hasLag ? GainTable[r][0] / 2 : 0.0f;
    p[1] = GainTable[r][1] / 2;
    p[2] = GainTable[r][2] / 2;
    return p;
}

class CodecQuantizeGainsRow : public ::testing::TestWithParam<int> {};

TEST_P(CodecQuantizeGainsRow, ChoosesTheRowThatRebuildsTheTarget) {
    const int row = GetParam();
    const SubframeContributions parts = OrthonormalParts(true);
    const GainTerms terms = GainTermsOf(parts, TargetOfRow(row, true), Impulse(1), Impulse(2));
    EXPECT_EQ(QuantizeGains(terms), row);
}

INSTANTIATE_TEST_SUITE_P(Rows, CodecQuantizeGainsRow,
                         ::testing::Values(0, 5, 64, 127, 200, 237, 255));

TEST(CodecQuantizeGains, WithoutALagTheLagTermsAreZero) {
    const SubframeContributions parts = OrthonormalParts(false);
    const GainTerms terms = GainTermsOf(parts, TargetOfRow(64, false), Impulse(1), Impulse(2));
    for (int i : {0, 3, 4, 6})
        EXPECT_EQ(terms[i], 0.0f) << i;
    EXPECT_EQ(QuantizeGains(terms), 64);
}

TEST(CodecQuantizeGains, ZeroTermsTakeRowZero) {
    // RS = 0 makes every factor and term 0; every row scores 0 and the first stays.
    EXPECT_EQ(QuantizeGains(GainTerms{}), 0);
}

TEST(CodecQuantizeGains, ScoresNotAboveMinusFiftyFallBackToRowZero) {
    GainTerms heavy{};
    heavy[6] = heavy[7] = heavy[8] = 1e6f;  // every row scores below -1000
    EXPECT_EQ(QuantizeGains(heavy), 0);
    GainTerms invalid;
    invalid.fill(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(QuantizeGains(invalid), 0);
}

TEST(CodecBuildExcitation, AddsTheThreeScaledVectors) {
    SubframeContributions parts = OrthonormalParts(true);
    parts.lagVector.fill(1.0f);
    parts.code1.fill(2.0f);
    parts.code2.fill(-1.0f);
    parts.lagScale = 0.5f;
    parts.code1Scale = 0.25f;
    parts.code2Scale = 2.0f;
    const GainRow& row = GainTable[200];
    const float expected = (0.5f * row[0] * 0.5f) * 1.0f + (0.5f * row[1] * 0.25f) * 2.0f +
                           (0.5f * row[2] * 2.0f) * -1.0f;
    for (float sample : BuildExcitation(200, parts))
        EXPECT_FLOAT_EQ(sample, expected);

    parts.hasLag = false;  // the lag vector's gain is 0 whatever the row
    const float withoutLag = (0.5f * row[1] * 0.25f) * 2.0f + (0.5f * row[2] * 2.0f) * -1.0f;
    for (float sample : BuildExcitation(200, parts))
        EXPECT_FLOAT_EQ(sample, withoutLag);

    parts.code1Scale = parts.code2Scale = 0.0f;  // RS = 0
    for (float sample : BuildExcitation(200, parts))
        EXPECT_EQ(sample, 0.0f);
}

TEST(CodecAdvanceExcitationState, AppendsTheExcitationAndKeepsTheMemoryItIsGiven) {
    CodecState state;
    for (int i = 0; i < LagMax; ++i)
        state.excitation[i] = static_cast<float>(i);
    SubframeVector excitation{};
    excitation[0] = 1.0f;
    FilterMemory memory{};
    memory[3] = 0.25f;
    AdvanceExcitationState(state, excitation, memory);
    for (int i = 0; i < LagMax - SubframeLength; ++i)
        EXPECT_EQ(state.excitation[i], i + SubframeLength);
    for (int n = 0; n < SubframeLength; ++n)
        EXPECT_EQ(state.excitation[LagMax - SubframeLength + n], excitation[n]);
    EXPECT_EQ(state.synthesisMemory, memory);
}

// The memory from the filter's linearity is the one the weighted synthesis
// filter is left with when it runs over the excitation from the old memory.
TEST(CodecSynthesisMemoryAfter, MatchesFilteringTheExcitation) {
    const Coefficients wa = ExpandBandwidth(StepUp({0.7f, -0.4f, 0.3f, -0.2f, 0.1f}), Gamma);
    FilterMemory before;
    for (int t = 0; t < Order; ++t)
        before[t] = 0.3f * std::sin(1.0f + t);
    for (bool hasLag : {true, false}) {
        SubframeContributions parts{};
        parts.hasLag = hasLag;
        for (int n = 0; n < SubframeLength; ++n) {
            parts.lagVector[n] = std::cos(0.3f * n);
            parts.code1[n] = n % 3 == 0 ? 1.0f : -0.5f;
            parts.code2[n] = n % 5 == 1 ? -1.0f : 0.25f;
        }
        parts.lagScale = hasLag ? 0.8f : 0.0f;
        parts.code1Scale = 0.6f;
        parts.code2Scale = 1.3f;
        SubframeVector h1, h2, ringing;
        ZeroStateSynthesis(parts.lagVector, parts.weightedLag, wa);
        ZeroStateSynthesis(parts.code1, h1, wa);
        ZeroStateSynthesis(parts.code2, h2, wa);
        FilterMemory ringingTail = before;
        SynthesisFilter(SubframeVector{}, ringing, wa, ringingTail);

        const GainRow& row = GainTable[237];
        const FilterMemory memory =
            SynthesisMemoryAfter(ringingTail, ExcitationGainsOf(row, parts), parts, h1, h2);
        FilterMemory expected = before;
        SubframeVector unused;
        SynthesisFilter(BuildExcitation(row, parts), unused, wa, expected);
        for (int t = 0; t < Order; ++t)
            EXPECT_NEAR(memory[t], expected[t], 1e-5f * (1.0f + std::fabs(expected[t])))
                << "hasLag " << hasLag << " t " << t;
    }
}

}  // namespace
}  // namespace qv::codec
