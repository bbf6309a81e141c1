// Decoding clips as samples are pulled, and the WAVE file of a decoded clip.
#include "encode/clip_decoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <span>
#include <vector>

#include "bench/quality_measures.h"
#include "codec/decoder.h"
#include "encode/app_state.h"
#include "encode/decoded_wave.h"
#include "tests/codec/codec_test_support.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/clip_fixtures.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

constexpr uint32_t Frames = 50;
constexpr uint32_t DataBytes = Frames * codec::FrameBytes;

using codec::PostfilterMode;

// The samples the codec's own decoder makes of a clip's data part, frame by
// frame, without the decoder's delay at the start and with the ring-down after
// the last frame in its place.
std::vector<int16_t> DecodedByTheCodec(const std::vector<uint8_t>& clip, std::size_t headerBytes,
                                       uint32_t frames,
                                       PostfilterMode postfilter = PostfilterMode::Classic) {
    codec::Decoder decoder(postfilter);
    std::vector<int16_t> samples(frames * std::size_t{codec::FrameLength});
    for (uint32_t f = 0; f < frames; ++f) {
        decoder.DecodeFrame(
            std::span<const uint8_t, codec::FrameBytes>(
                clip.data() + headerBytes + f * codec::FrameBytes, codec::FrameBytes),
            std::span<int16_t, codec::FrameLength>(samples.data() + f * codec::FrameLength,
                                                   codec::FrameLength));
    }
    std::vector<int16_t> tail(decoder.delaySamples());
    decoder.DecodeTail(tail);
    samples.insert(samples.end(), tail.begin(), tail.end());
    samples.erase(samples.begin(), samples.begin() + decoder.delaySamples());
    return samples;
}

class ClipDecoding : public ::testing::Test {
protected:
    void SetUp() override {
        header_ = test::BuiltinClipHeader("abc", DataBytes);
        clip_ = test::ClipFile(header_);
        dir_.WriteFile("clip.QV", clip_);
    }

    std::unique_ptr<ClipDecoder> Open(const std::string& name,
                                      PostfilterMode postfilter = PostfilterMode::Classic) {
        ClipDecodeOptions options;
        options.postfilter = postfilter;
        return ClipDecoder::Open(dir_.Path(name), codecs_, options, failure_);
    }

    std::size_t HeaderBytes() const { return ClipHeaderSize(header_); }

    test::TempDir dir_;
    ClipHeader header_;
    std::vector<uint8_t> clip_;
    std::vector<CodecEntry> codecs_;
    ClipDecodeFailure failure_;
};

TEST_F(ClipDecoding, PullsTheCodecsSamplesInBlocksOfAnySize) {
    for (const PostfilterMode postfilter :
         {PostfilterMode::Classic, PostfilterMode::Off, PostfilterMode::Learned}) {
        const std::vector<int16_t> expected =
            DecodedByTheCodec(clip_, HeaderBytes(), Frames, postfilter);
        for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{160},
                                        std::size_t{161}, std::size_t{999}, expected.size() + 5}) {
            auto decoder = Open("clip.QV", postfilter);
            ASSERT_TRUE(decoder) << failure_.message;
            EXPECT_EQ(decoder->header().Title, "abc");
            EXPECT_EQ(decoder->sampleRate(), 8000u);
            EXPECT_EQ(decoder->totalSamples(), expected.size());
            std::vector<int16_t> pulled;
            std::vector<int16_t> buffer(block);
            for (;;) {
                const int64_t count = decoder->Read(buffer, failure_);
                ASSERT_GE(count, 0) << failure_.message;
                if (count == 0)
                    break;
                pulled.insert(pulled.end(), buffer.begin(), buffer.begin() + count);
                EXPECT_EQ(decoder->position(), pulled.size());
            }
            EXPECT_EQ(pulled, expected)
                << "block " << block << " postfilter " << static_cast<int>(postfilter);
            EXPECT_EQ(decoder->Read(buffer, failure_), 0);  // stays at the end
        }
    }
}

// A clip of the speech as the encoder writes it from an 8000 Hz input.
std::vector<uint8_t> SpeechClip(const std::vector<int16_t>& speech) {
    const std::vector<codec::testing::Frame> frames = codec::testing::EncodeAll(speech, 8000);
    const ClipHeader header = test::BuiltinClipHeader("speech", frames.size() * codec::FrameBytes);
    std::vector<uint8_t> clip = test::ClipFile(header);
    auto data = clip.end() - static_cast<std::ptrdiff_t>(frames.size() * codec::FrameBytes);
    for (const codec::testing::Frame& frame : frames)
        data = std::copy(frame.begin(), frame.end(), data);
    return clip;
}

double LevelDb(const std::vector<int16_t>& x) {
    double energy = 0.0;
    for (int16_t v : x)
        energy += static_cast<double>(v) * v;
    return 10.0 * std::log10(energy);
}

TEST_F(ClipDecoding, SpeechComesBackInStepWithItsInputAtItsLevelWithoutClipping) {
    int32_t rate = 0;
    const std::vector<int16_t> speech =
        codec::testing::ReadWave16(test::SpeechFile("demo-congrats.wav"), rate);
    ASSERT_EQ(rate, 8000);
    struct Case {
        int gain;             // the speech amplified, with saturation
        double levelSlackDb;  // how far from the input's level the output may be
        bool inStep;          // whether the waveforms line up (not once saturated)
    };
    // The prompt peaks at -1.2 dBFS; twice as loud it is clipped in places.
    for (const Case& c : {Case{1, 0.4, true}, Case{2, 1.0, false}}) {
        std::vector<int16_t> input;
        for (int16_t v : speech)
            input.push_back(static_cast<int16_t>(std::clamp(v * c.gain, -32768, 32767)));
        dir_.WriteFile("speech.QV", SpeechClip(input));
        for (const PostfilterMode mode :
             {PostfilterMode::Off, PostfilterMode::Classic, PostfilterMode::Learned}) {
            const int postfilter = static_cast<int>(mode);
            auto decoder = Open("speech.QV", mode);
            ASSERT_TRUE(decoder) << failure_.message;
            std::vector<int16_t> decoded(decoder->totalSamples());
            ASSERT_EQ(decoder->Read(decoded, failure_), static_cast<int64_t>(decoded.size()));
            // Whole frames of the padded input, the speech without the coding delay.
            EXPECT_EQ(decoded.size(), (input.size() + codec::FrameLength - 1) / codec::FrameLength *
                                          codec::FrameLength);
            // The input high-pass turns the phase of the low harmonics: the best
            // match may sit a sample or two off.
            if (c.inStep) {
                EXPECT_NEAR(quality::BestDelay(input, decoded, -100, 400), 0, 2) << postfilter;
            }
            decoded.resize(input.size());
            EXPECT_NEAR(LevelDb(decoded), LevelDb(input), c.levelSlackDb)
                << c.gain << " " << postfilter;
            const auto [low, high] = std::minmax_element(decoded.begin(), decoded.end());
            EXPECT_LE(std::max(-*low, +*high), codec::OutputCeiling) << c.gain << " " << postfilter;
        }
    }
}

double Correlation(std::span<const int16_t> a, std::span<const int16_t> b) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        ab += static_cast<double>(a[i]) * b[i];
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// A seek goes on from its sample with the speech in step: after the decoder's
// fresh start a few frames earlier, the samples are those of a decode from the
// start but for the settling of its filters.
TEST_F(ClipDecoding, SeekGoesOnFromItsSampleInStep) {
    int32_t rate = 0;
    dir_.WriteFile("speech.QV", SpeechClip(codec::testing::ReadWave16(
                                    test::SpeechFile("demo-congrats.wav"), rate)));
    for (const PostfilterMode mode : {PostfilterMode::Classic, PostfilterMode::Learned}) {
        auto whole = Open("speech.QV", mode);
        ASSERT_TRUE(whole) << failure_.message;
        std::vector<int16_t> decoded(whole->totalSamples());
        ASSERT_EQ(whole->Read(decoded, failure_), static_cast<int64_t>(decoded.size()));
        const uint64_t total = decoded.size();
        for (const uint64_t position : {uint64_t{0}, uint64_t{1}, uint64_t{100}, uint64_t{12345},
                                        total / 2, total - 5, total, total + 100}) {
            auto decoder = Open("speech.QV", mode);
            ASSERT_TRUE(decoder) << failure_.message;
            std::vector<int16_t> first(777);
            ASSERT_EQ(decoder->Read(first, failure_), 777);  // played a little first
            ASSERT_TRUE(decoder->Seek(position, failure_)) << failure_.message;
            const uint64_t from = std::min(position, total);
            EXPECT_EQ(decoder->position(), from);
            std::vector<int16_t> rest(total + 10);
            const int64_t count = decoder->Read(rest, failure_);
            ASSERT_EQ(count, static_cast<int64_t>(total - from)) << position;
            rest.resize(static_cast<std::size_t>(count));
            const std::span<const int16_t> expected(decoded.data() + from, rest.size());
            if (position == 0) {
                EXPECT_TRUE(std::equal(rest.begin(), rest.end(), expected.begin()));
            } else if (rest.size() > 800) {
                EXPECT_GT(Correlation(rest, expected), 0.99)
                    << position << " " << static_cast<int>(mode);
            }
        }
    }
}

// The learned postfilter's delay is longer than a frame: a clip of one or two
// frames still gives one sample per sample of its frames, as the codec makes them.
TEST_F(ClipDecoding, ClipsShorterThanTheDecodersDelayGiveEveryFrame) {
    for (const uint32_t frames : {1u, 2u}) {
        ClipHeader header = test::BuiltinClipHeader("short", frames * codec::FrameBytes);
        std::vector<uint8_t> bytes = test::ClipFile(header);
        std::copy_n(clip_.begin() + static_cast<std::ptrdiff_t>(HeaderBytes()),
                    frames * codec::FrameBytes,
                    bytes.end() - static_cast<std::ptrdiff_t>(frames * codec::FrameBytes));
        dir_.WriteFile("short.QV", bytes);
        auto decoder = Open("short.QV", PostfilterMode::Learned);
        ASSERT_TRUE(decoder) << failure_.message;
        std::vector<int16_t> decoded(frames * codec::FrameLength + 10);
        ASSERT_EQ(decoder->Read(decoded, failure_), int64_t{frames} * codec::FrameLength);
        decoded.resize(frames * codec::FrameLength);
        EXPECT_EQ(decoded,
                  DecodedByTheCodec(bytes, ClipHeaderSize(header), frames, PostfilterMode::Learned))
            << frames;
    }
}

TEST_F(ClipDecoding, WritesTheWaveHeaderAndEverySampleAndNothingElse) {
    auto decoder = Open("clip.QV");
    ASSERT_TRUE(decoder) << failure_.message;
    ASSERT_TRUE(WriteDecodedWaveFile(*decoder, dir_.Path("out.wav"), failure_)) << failure_.message;

    test::WaveSpec wave;
    wave.data = test::Pcm16(DecodedByTheCodec(clip_, HeaderBytes(), Frames));
    EXPECT_EQ(dir_.ReadFile("out.wav"), test::MakeWave(wave));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        ++files;
    EXPECT_EQ(files, 2u);  // clip.QV and out.wav, no temporary left
}

TEST_F(ClipDecoding, ADataPartShorterThanItsHeaderSaysDecodesItsWholeFrames) {
    struct Case {
        std::ptrdiff_t sizeChange;  // bytes added to (or cut from) the data part
        uint32_t frames;
        std::string warning;
    };
    const Case cases[] = {
        {0, Frames, ""},
        {13, Frames, ""},  // bytes past the data part are not audio
        {-7, Frames - 1,
         "the data part ends inside frame 50; decoding the 49 whole frames before it"},
        {-20, Frames - 1,
         "the data part has 980 of the 1000 bytes its header gives; decoding its 49 frames"},
        {-static_cast<std::ptrdiff_t>(DataBytes), 0,
         "the data part has 0 of the 1000 bytes its header gives; decoding its 0 frames"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = clip_;
        bytes.resize(
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(bytes.size()) + c.sizeChange), 0);
        dir_.WriteFile("changed.QV", bytes);
        auto decoder = Open("changed.QV");
        ASSERT_TRUE(decoder) << failure_.message;
        EXPECT_EQ(decoder->frames(), c.frames) << c.sizeChange;
        EXPECT_EQ(decoder->warning(), c.warning) << c.sizeChange;
        std::vector<int16_t> all(Frames * codec::FrameLength + 1);
        EXPECT_EQ(decoder->Read(all, failure_), int64_t{c.frames} * codec::FrameLength);
    }
}

TEST_F(ClipDecoding, RefusesWhatItCannotDecode) {
    ClipHeader plugin = header_;
    plugin.CompressionType = 7;
    plugin.CodecId = "abcd";
    dir_.WriteFile("plugin.QV", test::ClipFile(plugin));
    dir_.WriteFile("empty.QV", {});
    std::vector<uint8_t> cut(clip_.begin(), clip_.begin() + 10);  // inside the header
    dir_.WriteFile("cut.QV", cut);
    struct Refusal {
        std::string name, message;
    };
    const Refusal refusals[] = {
        {"missing.QV", "cannot be opened: No such file or directory"},
        {"empty.QV", "This file has unknown format"},
        {"cut.QV", "This file has unknown format"},
        {"plugin.QV", "compressed by the plug-in codec abcd (type 7)"},
    };
    for (const Refusal& refusal : refusals) {
        failure_ = {};
        EXPECT_FALSE(Open(refusal.name)) << refusal.name;
        EXPECT_EQ(failure_.path, dir_.Path(refusal.name));
        EXPECT_EQ(failure_.message.rfind(refusal.message, 0), 0u) << failure_.message;
    }
}

// Minutes and seconds under an hour; hours, minutes and seconds from an hour on.
TEST(PlayingTimeText, GivesHoursFromAnHourOn) {
    const struct {
        uint64_t seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},
        {9, "0:09"},
        {61, "1:01"},
        {3599, "59:59"},
        {3600, "1:00:00"},
        {3661, "1:01:01"},
        {4 * 3600 + 59, "4:00:59"},
        {100 * 3600, "100:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlayingTimeText(c.seconds * 8000, 8000), c.text) << c.seconds;
    EXPECT_EQ(PlayingTimeText(8000 * 3600 - 1, 8000), "59:59");  // seconds cut
    EXPECT_EQ(PlayingTimeText(12345, 0), "0:00");
}

}  // namespace
}  // namespace qv
