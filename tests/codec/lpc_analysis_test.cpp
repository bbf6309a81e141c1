#include "codec/lpc_analysis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "codec/subframe_interpolation.h"

namespace qv::codec {
namespace {

constexpr int ZeroCodes[Order] = {47, 7, 20, 3, 8, 2, 5, 3, 4, 1};

struct EnergyCase {
    double energy;
    int code;
};

class CodecFrameEnergyCodes : public ::testing::TestWithParam<EnergyCase> {};

TEST_P(CodecFrameEnergyCodes, QuantizeToTheirCode) {
    const Quantized q = QuantizeByTable(GetParam().energy, FrameEnergyQuantizer());
    EXPECT_EQ(q.code, GetParam().code);
    EXPECT_EQ(q.level, FrameEnergyQuantizer()[2 * GetParam().code]);
}

INSTANTIATE_TEST_SUITE_P(Energies, CodecFrameEnergyCodes,
                         ::testing::Values(EnergyCase{0.0, 0}, EnergyCase{0.001, 0},
                                           EnergyCase{0.0016, 1}, EnergyCase{0.002, 1},
                                           EnergyCase{0.1, 15}, EnergyCase{1.0, 25},
                                           EnergyCase{3.0, 30}, EnergyCase{5.0, 31},
                                           EnergyCase{1e6, 31}),
                         [](const auto& info) {
                             std::string name = "Case";
                             name += std::to_string(info.index);
                             return name;
                         });

TEST(CodecQuantizeByTable, EnergyLevelsAreTheGivenOnes) {
    EXPECT_NEAR(QuantizeByTable(0.0016, FrameEnergyQuantizer()).level, 0.0039905, 1e-7);
    EXPECT_FLOAT_EQ(QuantizeByTable(1.0, FrameEnergyQuantizer()).level, 1.0023744f);
    EXPECT_FLOAT_EQ(QuantizeByTable(5.0, FrameEnergyQuantizer()).level, 3.9905245f);
}

TEST(CodecQuantizeByTable, AValueOnABoundaryTakesTheUpperLevel) {
    for (int j = 0; j < Order; ++j) {
        const QuantizerTable table = ReflectionQuantizers[j];
        for (size_t position = 1; position < table.size(); position += 2) {
            const double boundary = table[position];
            const int upper = static_cast<int>(position + 1) / 2;
            ASSERT_EQ(QuantizeByTable(boundary, table).code, upper)
                << "k" << j + 1 << " at " << position;
            ASSERT_EQ(QuantizeByTable(std::nextafter(boundary, -1.0), table).code, upper - 1);
        }
        EXPECT_EQ(QuantizeByTable(-2.0, table).code, 0);
        EXPECT_EQ(QuantizeByTable(2.0, table).code, static_cast<int>(table.size()) / 2);
    }
}

TEST(CodecQuantizeByTable, ZeroTakesTheCodesOfEachCoefficient) {
    for (int j = 0; j < Order; ++j) {
        const Quantized q = QuantizeByTable(0.0, ReflectionQuantizers[j]);
        EXPECT_EQ(q.code, ZeroCodes[j]) << "k" << j + 1;
        EXPECT_EQ(q.level, ReflectionQuantizers[j][2 * ZeroCodes[j]]);
    }
    EXPECT_FLOAT_EQ(QuantizeByTable(0.0, ReflectionQuantizers[0]).level, -0.026921814f);
    EXPECT_EQ(QuantizeByTable(0.006, ReflectionQuantizers[0]).code, 48);
}

TEST(CodecQuantizeByTable, K10UsesAllFourLevels) {
    const QuantizerTable k10 = ReflectionQuantizers[9];
    EXPECT_EQ(QuantizeByTable(-0.1, k10).code, 0);
    EXPECT_EQ(QuantizeByTable(0.0, k10).code, 1);
    EXPECT_EQ(QuantizeByTable(0.15, k10).code, 2);
    EXPECT_EQ(QuantizeByTable(0.3, k10).code, 3);
}

TEST(CodecStepUp, BuildsThePredictorFromReflectionCoefficients) {
    Coefficients k{};
    k[0] = -0.75f;
    EXPECT_EQ(StepUp(k), k);
    k[1] = 0.5f;
    const Coefficients a = StepUp(k);
    EXPECT_FLOAT_EQ(a[0], -0.75f + -0.75f * 0.5f);
    EXPECT_FLOAT_EQ(a[1], 0.5f);
    for (int j = 2; j < Order; ++j)
        EXPECT_EQ(a[j], 0.0f);
}

TEST(CodecStepUp, StepDownRecoversStableCoefficients) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-0.95f, 0.95f);
    for (int round = 0; round < 20; ++round) {
        Coefficients k;
        for (float& kj : k)
            kj = value(random);
        const StepDownResult back = StepDown(StepUp(k));
        EXPECT_FALSE(back.unstable);
        for (int j = 0; j < Order; ++j)
            EXPECT_NEAR(back.k[j], k[j], 2e-3) << "round " << round;
    }
}

TEST(CodecExpandBandwidth, ScalesEachCoefficientByAPowerOfGamma) {
    Coefficients a;
    a.fill(1.0f);
    const Coefficients wa = ExpandBandwidth(a, Gamma);
    float power = 1.0f;
    for (int j = 0; j < Order; ++j) {
        power *= 0.8f;
        EXPECT_EQ(wa[j], power);
    }
}

class CodecFLATV : public ::testing::Test {
protected:
    CodecState state;
    void FillSpeech(auto sample) {
        for (int n = 0; n < SpeechBufferLength; ++n)
            state.speech[n] = static_cast<float>(sample(n));
    }
};

TEST_F(CodecFLATV, SilenceSendsEnergyZeroAndKeepsTheReflectionCodes) {
    for (int slot = 1; slot <= Order; ++slot)
        state.codes[slot] = slot;
    state.codes[0] = 9;
    state.current->energy = 1.0f;
    state.current->k.fill(0.25f);
    FLATV(state);
    EXPECT_EQ(state.codes[0], 0);
    EXPECT_EQ(state.current->energy, 0.0f);
    for (int slot = 1; slot <= Order; ++slot)
        EXPECT_EQ(state.codes[slot], slot);
    for (float k : state.current->k)
        EXPECT_EQ(k, 0.25f);
}

TEST_F(CodecFLATV, LowPassSignalGivesANegativeFirstCoefficientAndItsEnergy) {
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 0.05);
    double previous = 0.0;
    FillSpeech([&](int) { return previous = 0.9 * previous + noise(random); });
    FLATV(state);
    EXPECT_LT(state.current->k[0], -0.8f);
    // The energy from the window's covariance, summed directly.
    double phi00 = 0, phi1010 = 0;
    for (int n = Order; n < AnalysisLength; ++n) {
        const double x0 = state.speech[AnalysisStart + n] * AnalysisWindow[n];
        const double x10 = state.speech[AnalysisStart + n - Order] * AnalysisWindow[n - Order];
        phi00 += x0 * x0;
        phi1010 += x10 * x10;
    }
    const double energy = std::sqrt(40.0 * (phi00 + phi1010) / 320.0);
    EXPECT_EQ(state.codes[0], QuantizeByTable(energy, FrameEnergyQuantizer()).code);
    for (int j = 0; j < Order; ++j) {
        EXPECT_EQ(state.current->k[j], ReflectionQuantizers[j][2 * state.codes[1 + j]]);
    }
}

TEST_F(CodecFLATV, AnUnstableStageZeroesItAndTheLaterStagesAndWarns) {
    // A pure 500 Hz tone drives the lattice to an unstable stage.
    FillSpeech([](int n) { return 0.5 * std::sin(2 * std::numbers::pi * 500 * n / 8000); });
    state.frameNumber = 7;
    state.codes.fill(-1);
    ::testing::internal::CaptureStderr();
    FLATV(state);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "WARNING FROM FLATV: k's unstable in frame 7\n");
    int first = Order;
    while (first > 0 && state.codes[first] == ZeroCodes[first - 1])
        --first;
    ASSERT_LT(first, Order) << "no stage took the codes of 0.0";
    for (int j = first; j < Order; ++j) {
        EXPECT_EQ(state.current->k[j], ReflectionQuantizers[j][2 * ZeroCodes[j]]);
    }
    for (int slot = 0; slot <= first; ++slot)
        EXPECT_NE(state.codes[slot], -1);
}

TEST_F(CodecFLATV, AWarningSinkTakesTheUnstableFrameInsteadOfStandardError) {
    FillSpeech([](int n) { return 0.5 * std::sin(2 * std::numbers::pi * 500 * n / 8000); });
    state.frameNumber = 9;
    std::vector<int> frames;
    state.unstableFrameContext = &frames;
    state.unstableFrameSink = [](void* context, int frame) {
        static_cast<std::vector<int>*>(context)->push_back(frame);
    };
    ::testing::internal::CaptureStderr();
    FLATV(state);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(frames, std::vector<int>{9});
}

}  // namespace
}  // namespace qv::codec
