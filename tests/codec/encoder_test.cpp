#include "codec/encoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "codec/lag_search.h"
#include "tests/codec/codec_test_support.h"

namespace qv::codec {
namespace {

using testing::EncodeAll;
using testing::Frame;

const char* const SpeechFile = "/usr/share/asterisk/sounds/en/vm-intro.wav";

int32_t BlockSamples(int32_t rateHz) {
    std::unique_ptr<CodecState> state;
    int32_t samples = 0, bytes = 0;
    InitEncoder(state, rateHz, 16, samples, bytes);
    return samples;
}

TEST(CodecInitEncoder, AcceptsTheFourRatesOnly) {
    const std::map<int32_t, int32_t> blocks = {
        {8000, 160}, {11025, 220}, {22050, 440}, {44100, 880}};
    for (auto [rate, block] : blocks) {
        std::unique_ptr<CodecState> state;
        int32_t samples = 0, bytes = 0;
        ASSERT_EQ(InitEncoder(state, rate, 16, samples, bytes), 0) << rate;
        EXPECT_EQ(samples, block);
        EXPECT_EQ(bytes, 20);
        ASSERT_NE(state, nullptr);
        EXPECT_TRUE(state->firstFrame);
        EXPECT_EQ(state->frameNumber, 1);
        FreeEncoder(state);
        EXPECT_EQ(state, nullptr);
    }
    for (int32_t rate : {0, 16000, 48000, 8001}) {
        std::unique_ptr<CodecState> state;
        int32_t samples = 7, bytes = 9;
        EXPECT_EQ(InitEncoder(state, rate, 16, samples, bytes), -1) << rate;
        EXPECT_EQ(samples, 7);
        EXPECT_EQ(bytes, 9);
    }
}

class CodecEncodeSilence : public ::testing::TestWithParam<int32_t> {};

TEST_P(CodecEncodeSilence, GivesZeroFrames) {
    const std::vector<int16_t> silence(BlockSamples(GetParam()) * 100, 0);  // two seconds
    const std::vector<Frame> frames = EncodeAll(silence, GetParam());
    ASSERT_EQ(frames.size(), 100u);
    for (const Frame& frame : frames)
        EXPECT_EQ(frame, Frame{});
}

INSTANTIATE_TEST_SUITE_P(Rates, CodecEncodeSilence, ::testing::Values(8000, 11025, 22050, 44100));

TEST(CodecEncode, TwoEncodingsOfOneFileAreIdentical) {
    int32_t rate = 0;
    const std::vector<int16_t> speech = testing::ReadWave16(SpeechFile, rate);
    ASSERT_FALSE(speech.empty());
    const std::vector<Frame> first = EncodeAll(speech, rate);
    // Something else in between, so no state could leak from one clip to the next.
    EncodeAll(std::vector<int16_t>(speech.rbegin(), speech.rend()), rate);
    EXPECT_EQ(EncodeAll(speech, rate), first);
}

TEST(CodecEncode, ASubframeWithoutScaleAddsNoExcitation) {
    // Identity filters and a target the history matches best 146 samples back.
    CodecState state;
    state.excitation[0] = 2.0f;
    state.excitation[2] = 1.0f;
    state.speech[SubframeLength * 2] = 2.0f;
    state.speech[SubframeLength * 2 + 2] = 1.0f;
    state.subframeEnergy[2] = 0.0f;  // RS = 0
    const ExcitationHistory before = state.excitation;
    EncodeSubframe(state, 2);
    EXPECT_EQ(state.codes[LagSlot(2)], 127);
    EXPECT_EQ(state.codes[GainSlot(2)], 0);
    for (int i = 0; i < LagMax - SubframeLength; ++i)
        EXPECT_EQ(state.excitation[i], before[i + SubframeLength]);
    for (int i = LagMax - SubframeLength; i < LagMax; ++i)
        EXPECT_EQ(state.excitation[i], 0.0f);
    EXPECT_EQ(state.synthesisMemory, FilterMemory{});
}

TEST(CodecEncode, TheShortestLagHasCodeOne) {
    CodecState state;
    state.excitation.fill(0.5f);
    for (int n = 0; n < SubframeLength; ++n)
        state.speech[n] = 1.0f;
    state.subframeEnergy[0] = 1.0f;
    EncodeSubframe(state, 0);
    EXPECT_EQ(state.codes[LagSlot(0)], 1);
    // The new excitation carries the lag vector with its gain.
    EXPECT_NE(state.excitation[LagMax - 1], 0.0f);
}

// Natural speech at every rate (made from the 8000 Hz recording with sox) gives
// well-formed frames that carry the speech.
class CodecEncodeSpeech : public ::testing::TestWithParam<int32_t> {};

TEST_P(CodecEncodeSpeech, GivesWellFormedFramesThatCarryTheSpeech) {
    const int32_t rate = GetParam();
    std::string path = SpeechFile;
    if (rate != 8000) {
        path = ::testing::TempDir();
        path += "codec_speech_";  // the process's own: ctest runs both paths at once
        path += std::to_string(::getpid());
        path += "_";
        path += std::to_string(rate);
        path += ".wav";
        std::string command = "sox ";
        command += SpeechFile;
        command += " -r ";
        command += std::to_string(rate);
        command += ' ';
        command += path;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    int32_t fileRate = 0;
    const std::vector<int16_t> speech = testing::ReadWave16(path, fileRate);
    ASSERT_EQ(fileRate, rate);
    const std::vector<Frame> frames = EncodeAll(speech, rate);
    const size_t block = BlockSamples(rate);
    ASSERT_EQ(frames.size(), (speech.size() + block - 1) / block);

    int voiced = 0, withLag = 0, subframes = 0;
    std::set<int> reflection1, gains, lags;
    for (const Frame& frame : frames) {
        EXPECT_EQ(frame.back() & 1, 0) << "pad bit";
        const CodeSlots codes = testing::UnpackFrame(frame);
        if (codes[EnergySlot] > 10)
            ++voiced;
        reflection1.insert(codes[1]);
        for (int s = 0; s < SubframeCount; ++s) {
            ++subframes;
            withLag += codes[LagSlot(s)] != 0;
            lags.insert(codes[LagSlot(s)]);
            gains.insert(codes[GainSlot(s)]);
        }
    }
    EXPECT_GT(voiced, static_cast<int>(frames.size()) / 3);
    EXPECT_GT(withLag, subframes / 4);
    EXPECT_GT(reflection1.size(), 10u);
    EXPECT_GT(gains.size(), 30u);
    EXPECT_GT(lags.size(), 30u);
}

INSTANTIATE_TEST_SUITE_P(Rates, CodecEncodeSpeech, ::testing::Values(8000, 11025, 22050, 44100));

}  // namespace
}  // namespace qv::codec

namespace qv::codec {
namespace {

bool AllFinite(const CodecState& state) {
    auto finite = [](const auto& values) {
        for (float v : values) {
            if (!std::isfinite(v))
                return false;
        }
        return true;
    };
    bool ok = finite(state.speech) && finite(state.excitation) && finite(state.residualMemory) &&
              finite(state.weightedMemory) && finite(state.synthesisMemory) &&
              finite(state.subframeEnergy);
    for (const LpcSet& set : state.lpcSets)
        ok = ok && std::isfinite(set.energy) && finite(set.k) && finite(set.a);
    return ok;
}

// Full-scale inputs: a square wave at the highest frequency, a square wave at
// 100 Hz, and loud noise. The state must stay finite or every later frame is lost.
class CodecEncodeExtremes : public ::testing::TestWithParam<int32_t> {};

TEST_P(CodecEncodeExtremes, FullScaleInputKeepsTheStateFinite) {
    std::unique_ptr<CodecState> state;
    int32_t block = 0, bytes = 0;
    ASSERT_EQ(InitEncoder(state, GetParam(), 16, block, bytes), 0);
    std::mt19937 random(1);
    std::uniform_int_distribution<int> noise(-32768, 32767);
    std::vector<int16_t> samples(block);
    Frame frame;
    for (int b = 0; b < 150; ++b) {
        for (int n = 0; n < block; ++n) {
            const int64_t at = static_cast<int64_t>(b) * block + n;
            samples[n] = b < 50    ? (at % 2 ? 32767 : -32768)
                         : b < 100 ? (at * 200 / GetParam() % 2 ? 32767 : -32768)
                                   : static_cast<int16_t>(noise(random));
        }
        Encode(*state, samples.data(), frame);
        ASSERT_TRUE(AllFinite(*state)) << "block " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, CodecEncodeExtremes, ::testing::Values(8000, 11025, 22050, 44100));

}  // namespace
}  // namespace qv::codec
