#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "codec/filters.h"
#include "codec/lag_search.h"
#include "codec/lpc_analysis.h"
#include "codec/perceptual_weighting.h"
#include "codec/subframe_interpolation.h"

namespace qv::codec {
namespace {

LpcSet SetOf(float energy, const Coefficients& k) {
    LpcSet set;
    set.energy = energy;
    set.k = k;
    set.a = StepUp(k);
    set.wa = ExpandBandwidth(set.a, Gamma);
    return set;
}

Coefficients FirstOnly(float k1) {
    Coefficients k{};
    k[0] = k1;
    return k;
}

TEST(CodecInterpolateFrame, WeightsThePreviousAndCurrentSetsBySubframe) {
    CodecState state;
    *state.previous = SetOf(1.0f, FirstOnly(0.5f));
    *state.current = SetOf(4.0f, FirstOnly(-0.5f));
    InterpolateFrame(state);
    const float expectedA1[SubframeCount] = {0.25f, 0.0f, -0.25f, -0.5f};
    for (int s = 0; s < SubframeCount; ++s) {
        EXPECT_FLOAT_EQ(state.subframeA[s][0], expectedA1[s]) << s;
        EXPECT_FLOAT_EQ(state.subframeWa[s][0], 0.8f * expectedA1[s]) << s;
    }
    EXPECT_FLOAT_EQ(state.subframeEnergy[0], 1.0f * std::sqrt(1.0f - 0.0625f));
    EXPECT_FLOAT_EQ(state.subframeEnergy[1], 2.0f);
    EXPECT_FLOAT_EQ(state.subframeEnergy[2], 4.0f * std::sqrt(1.0f - 0.0625f));
    EXPECT_FLOAT_EQ(state.subframeEnergy[3], 4.0f * std::sqrt(1.0f - 0.25f));
}

TEST(CodecInterpolateFrame, NoPreviousEnergyGivesTheFirstTwoSubframesNoScale) {
    CodecState state;
    *state.current = SetOf(2.0f, FirstOnly(0.3f));
    InterpolateFrame(state);
    EXPECT_EQ(state.subframeEnergy[0], 0.0f);
    EXPECT_EQ(state.subframeEnergy[1], 0.0f);
    EXPECT_GT(state.subframeEnergy[2], 0.0f);
    EXPECT_GT(state.subframeEnergy[3], 0.0f);
}

TEST(CodecInterpolateFrame, AnUnstableMixtureFallsBackToTheFirstSet) {
    // Search, from a fixed seed, for two stable sets whose 3:1 mixture is unstable.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> sharp(-0.99f, 0.99f);
    for (int attempt = 0; attempt < 100000; ++attempt) {
        Coefficients kp, kc;
        for (float& k : kp)
            k = sharp(random);
        for (float& k : kc)
            k = sharp(random);
        CodecState state;
        *state.previous = SetOf(1.0f, kp);
        *state.current = SetOf(1.0f, kc);
        Coefficients mixture;
        for (int j = 0; j < Order; ++j) {
            mixture[j] =
                static_cast<float>(0.75 * state.previous->a[j] + 0.25 * state.current->a[j]);
        }
        if (!StepDown(mixture).unstable)
            continue;
        InterpolateFrame(state);
        EXPECT_EQ(state.subframeA[0], state.previous->a);
        EXPECT_EQ(state.subframeWa[0], state.previous->wa);
        float product = 1.0f;
        for (float k : kp)
            product = static_cast<float>(product * (1.0 - double(k) * k));
        EXPECT_FLOAT_EQ(state.subframeEnergy[0], std::sqrt(product));
        return;
    }
    FAIL() << "no unstable mixture found";
}

TEST(CodecStepDown, ReportsCoefficientsOutsideTheUnitRange) {
    Coefficients a{};
    a[0] = 0.5f;
    StepDownResult result = StepDown(a);
    EXPECT_FALSE(result.unstable);
    EXPECT_FLOAT_EQ(result.k[0], 0.5f);
    a[0] = -1.0f;  // -1 itself is inside the range
    EXPECT_FALSE(StepDown(a).unstable);
    a[0] = 1.0f;
    EXPECT_TRUE(StepDown(a).unstable);
    a = {};
    a[9] = 1.0f;
    EXPECT_TRUE(StepDown(a).unstable);
    a = {};
    a[4] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(StepDown(a).unstable);
}

TEST(CodecWeightedTarget, RemovesTheRingingAndCarriesTheMemories) {
    CodecState state;
    for (int n = 0; n < SubframeLength; ++n)
        state.speech[SubframeLength + n] = 0.01f * (n % 7) - 0.03f;
    state.subframeA[1] = FirstOnly(-0.5f);
    state.subframeWa[1] = FirstOnly(-0.4f);
    state.synthesisMemory.back() = 1.0f;  // the newest past output
    const FilterMemory synthesisBefore = state.synthesisMemory;
    const SubframeTarget result = WeightedTarget(state, 1);
    const SubframeVector& target = result.target;

    // The same from the definitions: inverse filter, weighting, minus ringing.
    float previousIn = 0.0f, weighted = 0.0f, ringing = 1.0f;
    for (int n = 0; n < SubframeLength; ++n) {
        const float x = state.speech[SubframeLength + n];
        const float residual = static_cast<float>(x - 0.5 * previousIn);
        weighted = static_cast<float>(residual + 0.4 * weighted);
        ringing = static_cast<float>(0.4 * ringing);
        previousIn = x;
        EXPECT_NEAR(target[n], weighted - ringing, 1e-6) << n;
        if (n >= SubframeLength - Order) {
            EXPECT_NEAR(result.ringingTail[n - (SubframeLength - Order)], ringing, 1e-5 * ringing)
                << n;
        }
    }
    EXPECT_EQ(state.synthesisMemory, synthesisBefore);
    EXPECT_EQ(state.residualMemory.back(), state.speech[SubframeLength + 39]);
    EXPECT_FLOAT_EQ(state.weightedMemory.back(), weighted);
}

class CodecSearchLag : public ::testing::Test {
protected:
    ExcitationHistory excitation{};
    SubframeVector target{};
    const Coefficients noWeighting{};  // an impulse response of 1, 0, 0, ...
    int Search() const { return SearchLag(target, noWeighting, excitation); }
};

TEST_F(CodecSearchLag, SilentHistoryGivesNoLag) {
    target.fill(1.0f);
    EXPECT_EQ(Search(), 0);
}

TEST_F(CodecSearchLag, OnlyAPositiveCorrelationIsChosen) {
    excitation.fill(1.0f);
    target.fill(-1.0f);
    EXPECT_EQ(Search(), 0);
    target.fill(1.0f);
    // Every lag matches a constant equally well; the first scored stays.
    EXPECT_EQ(Search(), LagMin);
}

TEST_F(CodecSearchLag, EqualRatiosKeepTheShortestLag) {
    // A history of period 40 matches the target at lags 40, 80 and 120 alike.
    for (int i = 0; i < LagMax; ++i)
        excitation[i] = static_cast<float>((i % 40 * 7 + 3) % 11) - 5.0f;
    for (int n = 0; n < SubframeLength; ++n)
        target[n] = excitation[LagMax - 40 + n];
    EXPECT_EQ(Search(), 40);
}

TEST_F(CodecSearchLag, ReachesTheLongestLagsThroughTheFinePass) {
    // The coarse pass sees the sample at lag 144; the fine pass finds 146 better.
    excitation[0] = 2.0f;
    excitation[2] = 1.0f;
    target[0] = 2.0f;
    target[2] = 1.0f;
    EXPECT_EQ(Search(), LagMax);
}

TEST_F(CodecSearchLag, StaysInRangeOnRandomSignals) {
    std::mt19937 random(5);
    std::normal_distribution<float> value(0.0f, 1.0f);
    const Coefficients wa = ExpandBandwidth(StepUp(FirstOnly(-0.7f)), Gamma);
    for (int round = 0; round < 50; ++round) {
        for (float& e : excitation)
            e = value(random);
        for (float& p : target)
            p = value(random);
        const int lag = SearchLag(target, wa, excitation);
        EXPECT_TRUE(lag == 0 || (lag >= LagMin && lag <= LagMax)) << lag;
    }
}

TEST(CodecLagVector, RepeatsShortLagsAndCopiesLongOnes) {
    ExcitationHistory excitation;
    for (int i = 0; i < LagMax; ++i)
        excitation[i] = static_cast<float>(i);
    const SubframeVector short20 = LagVector(excitation, 20);
    for (int n = 0; n < SubframeLength; ++n)
        EXPECT_EQ(short20[n], 126 + n % 20);
    const SubframeVector long60 = LagVector(excitation, 60);
    for (int n = 0; n < SubframeLength; ++n)
        EXPECT_EQ(long60[n], 86 + n);
}

}  // namespace
}  // namespace qv::codec
