#include "codec/input_conditioning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "codec/encoder.h"
#include "codec/tables.h"

namespace qv::codec {
namespace {

std::unique_ptr<CodecState> EncoderAt(int32_t rateHz) {
    std::unique_ptr<CodecState> state;
    int32_t block = 0, bytes = 0;
    EXPECT_EQ(InitEncoder(state, rateHz, 16, block, bytes), 0);
    return state;
}

TEST(CodecConvertRate, At8000HzDelaysByOneSampleAndScales) {
    auto state = EncoderAt(8000);
    std::vector<int16_t> block(160, 0);
    block[159] = 32767;
    float out[FrameLength];
    ConvertRate(*state, block.data(), out);
    for (float sample : out)
        EXPECT_EQ(sample, 0.0f);
    block[159] = 0;
    ConvertRate(*state, block.data(), out);
    EXPECT_EQ(out[0], 32767 * InputScale);
    EXPECT_NEAR(out[0], 0.99997, 1e-5);
    for (int n = 1; n < FrameLength; ++n)
        EXPECT_EQ(out[n], 0.0f);
}

TEST(CodecConvertRate, ScaleIsTheGivenConstant) {
    EXPECT_EQ(std::bit_cast<uint32_t>(InputScale), 0x38000006u);
    EXPECT_FLOAT_EQ(InputScale, 0.0000305176f);
}

// The conversion written out directly over a whole signal: first filter, zero
// stuffing to L times the rate, interpolation filter, every 11th output.
std::vector<float> DirectConversion(const std::vector<int16_t>& x, std::span<const float> first,
                                    int up) {
    const int taps1 = static_cast<int>(first.size()), taps2 = 64 / (8 / up) + 1;
    std::vector<float> u(x.size() * up, 0.0f);
    for (size_t n = 0; n < x.size(); ++n) {
        double sum = 0;
        for (int k = 0; k < taps1 && k <= static_cast<int>(n); ++k)
            sum += double(first[k]) * x[n - k];
        u[up * n] = static_cast<float>(InputScale * sum);
    }
    std::vector<float> out;
    for (size_t m = 0; m < u.size(); m += 11) {
        double sum = 0;
        for (int k = 0; k < taps2 && k <= static_cast<int>(m); ++k) {
            sum += double(InterpolationFilter[k * (8 / up)]) * u[m - k];
        }
        out.push_back(static_cast<float>(sum));
    }
    return out;
}

struct RateCase {
    int32_t rateHz;
    std::span<const float> firstFilter;
    int up;
};

class CodecConvertRateBlocks : public ::testing::TestWithParam<RateCase> {};

TEST_P(CodecConvertRateBlocks, MatchesTheDirectConversionAcrossBlocks) {
    const RateCase& rate = GetParam();
    auto state = EncoderAt(rate.rateHz);
    const int blockSamples = state->blockSamples;
    ASSERT_EQ(blockSamples * rate.up, 11 * FrameLength);
    std::mt19937 random(static_cast<uint32_t>(rate.rateHz));
    std::uniform_int_distribution<int> sample(-20000, 20000);
    std::vector<int16_t> x(6 * blockSamples);
    for (size_t n = 0; n < x.size(); ++n) {
        x[n] = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 500 * n / rate.rateHz) +
                                    sample(random) / 4);
    }
    const std::vector<float> expected = DirectConversion(x, rate.firstFilter, rate.up);
    ASSERT_EQ(expected.size(), 6u * FrameLength);
    for (int b = 0; b < 6; ++b) {
        float out[FrameLength];
        ConvertRate(*state, x.data() + b * blockSamples, out);
        for (int i = 0; i < FrameLength; ++i) {
            ASSERT_NEAR(out[i], expected[b * FrameLength + i], 2e-6)
                << "block " << b << " output " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, CodecConvertRateBlocks,
                         ::testing::Values(RateCase{11025, FirstFilter11025, 8},
                                           RateCase{22050, FirstFilter22050, 4},
                                           RateCase{44100, FirstFilter44100, 2}),
                         [](const auto& info) { return std::to_string(info.param.rateHz); });

class CodecConditionInputDc : public ::testing::TestWithParam<int32_t> {};

TEST_P(CodecConditionInputDc, ConstantInputDecaysAway) {
    auto state = EncoderAt(GetParam());
    const std::vector<int16_t> block(state->blockSamples, 10000);
    auto largestOfBlock = [&] {
        ConditionInput(*state, block.data());
        state->firstFrame = false;
        float largest = 0.0f;
        for (int n = SpeechHistoryLength; n < SpeechBufferLength; ++n) {
            largest = std::max(largest, std::abs(state->speech[n]));
        }
        return largest;
    };
    const float level = 10000 * InputScale;
    EXPECT_GT(largestOfBlock(), 0.3f * level);  // the step passes at first
    for (int b = 1; b < 49; ++b)
        largestOfBlock();
    // After a second what is left of the constant is over 40 dB down (the
    // rounded coefficients leave a tiny gain at 0 Hz, not an exact zero).
    EXPECT_LT(largestOfBlock(), 0.01f * level);
}

INSTANTIATE_TEST_SUITE_P(Rates, CodecConditionInputDc,
                         ::testing::Values(8000, 11025, 22050, 44100));

std::complex<double> ResponseAt(std::span<const float> taps, double fHz, double rateHz) {
    std::complex<double> sum = 0;
    for (size_t k = 0; k < taps.size(); ++k)
        sum += double(taps[k]) * std::polar(1.0, -2 * std::numbers::pi * fHz * k / rateHz);
    return sum;
}

struct FirstFilterCase {
    std::span<const float> taps;
    double rateHz;
    std::vector<float> fromCentre;  // given taps, centre outward
};

class CodecFirstFilterResponse : public ::testing::TestWithParam<FirstFilterCase> {};

TEST_P(CodecFirstFilterResponse, PassesSpeechAndStopsAboveFiveKilohertz) {
    const FirstFilterCase& filter = GetParam();
    const size_t count = filter.taps.size();
    double sum = 0;
    for (size_t k = 0; k < count; ++k) {
        EXPECT_EQ(filter.taps[k], filter.taps[count - 1 - k]) << "not symmetric at " << k;
        sum += filter.taps[k];
    }
    EXPECT_NEAR(sum, 0.99, 0.011);
    const size_t centre = count / 2;
    for (size_t i = 0; i < filter.fromCentre.size(); ++i)
        EXPECT_EQ(filter.taps[centre + i], filter.fromCentre[i]);
    for (double f = 0; f <= 4000; f += 10) {
        const double gain = std::abs(ResponseAt(filter.taps, f, filter.rateHz));
        ASSERT_GE(gain, 0.98) << f << " Hz";
        ASSERT_LE(gain, 1.01) << f << " Hz";
    }
    const double at4500 = 20 * std::log10(std::abs(ResponseAt(filter.taps, 4500, filter.rateHz)));
    EXPECT_NEAR(at4500, -9.0, 2.5);
    for (double f = 5000; f <= filter.rateHz / 2; f += 10) {
        ASSERT_LT(20 * std::log10(std::abs(ResponseAt(filter.taps, f, filter.rateHz))), -38.0)
            << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Filters, CodecFirstFilterResponse,
    ::testing::Values(FirstFilterCase{FirstFilter22050,
                                      22050,
                                      {0.40001f, 0.302168f, 0.092843f, -0.061331f, -0.07344f}},
                      FirstFilterCase{FirstFilter44100,
                                      44100,
                                      {0.20002f, 0.187027f, 0.151089f, 0.100482f, 0.046412f}}),
    [](const auto& info) { return std::to_string(static_cast<int>(info.param.rateHz)); });

TEST(CodecInterpolationFilter, PassesTheInputSamplesAtTheirPositions) {
    EXPECT_EQ(InterpolationFilter[32], 1.0f);
    for (int i = 8; i <= 32; i += 8) {
        EXPECT_EQ(InterpolationFilter[32 + i], 0.0f);
        EXPECT_EQ(InterpolationFilter[32 - i], 0.0f);
    }
    for (int up : {8, 4, 2}) {
        double sum = 0;
        for (int k = 0; k < 65; k += 8 / up)
            sum += InterpolationFilter[k];
        EXPECT_NEAR(sum, up, 0.05 * up) << up;
    }
}

TEST(CodecHighPass, RemovesLowFrequenciesAndKeepsSpeech) {
    auto gainDb = [](double fHz) {
        std::complex<double> numerator = 0, denominator = 0;
        for (int i = 0; i < 5; ++i) {
            const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * fHz * i / 8000);
            numerator += double(HighPassB[i]) * z;
            denominator += double(HighPassA[i]) * z;
        }
        return 20 * std::log10(std::abs(numerator / denominator));
    };
    EXPECT_LT(gainDb(80), -18.0);
    EXPECT_NEAR(gainDb(120), -3.0, 1.0);
    EXPECT_NEAR(gainDb(150), -0.6, 0.5);
    for (double f = 200; f < 4000; f += 50)
        EXPECT_NEAR(gainDb(f), 0.0, 0.3) << f;
    EXPECT_EQ(std::bit_cast<uint32_t>(HighPassB[0]), 0x3F65E4F8u);
    EXPECT_EQ(std::bit_cast<uint32_t>(HighPassA[4]), 0x3F4E7371u);
}

}  // namespace
}  // namespace qv::codec
