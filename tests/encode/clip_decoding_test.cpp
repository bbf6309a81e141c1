// Decoding clips as samples are pulled, and the WAVE file of a decoded clip.
#include "encode/clip_decoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <vector>

#include "codec/decoder.h"
#include "encode/app_state.h"
#include "encode/decoded_wave.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/clip_fixtures.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

constexpr uint32_t Frames = 50;
constexpr uint32_t DataBytes = Frames * codec::FrameBytes;

// The samples the codec's own decoder makes of a clip's data part, frame by frame.
std::vector<int16_t> DecodedByTheCodec(const std::vector<uint8_t>& clip, std::size_t headerBytes,
                                       uint32_t frames, bool postfilter) {
    codec::Decoder decoder(postfilter);
    std::vector<int16_t> samples(static_cast<std::size_t>(frames) * codec::FrameLength);
    for (uint32_t f = 0; f < frames; ++f) {
        decoder.DecodeFrame(
            std::span<const uint8_t, codec::FrameBytes>(
                clip.data() + headerBytes + f * codec::FrameBytes, codec::FrameBytes),
            std::span<int16_t, codec::FrameLength>(samples.data() + f * codec::FrameLength,
                                                   codec::FrameLength));
    }
    return samples;
}

class ClipDecoding : public ::testing::Test {
protected:
    void SetUp() override {
        header_ = test::BuiltinClipHeader("abc", DataBytes);
        clip_ = test::ClipFile(header_);
        dir_.WriteFile("clip.QV", clip_);
    }

    std::unique_ptr<ClipDecoder> Open(const std::string& name, bool postfilter = true) {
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
    for (const bool postfilter : {true, false}) {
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
            EXPECT_EQ(pulled, expected) << "block " << block << " postfilter " << postfilter;
            EXPECT_EQ(decoder->Read(buffer, failure_), 0);  // stays at the end
        }
    }
}

TEST_F(ClipDecoding, WritesTheWaveHeaderAndEverySampleAndNothingElse) {
    auto decoder = Open("clip.QV");
    ASSERT_TRUE(decoder) << failure_.message;
    ASSERT_TRUE(WriteDecodedWaveFile(*decoder, dir_.Path("out.wav"), failure_)) << failure_.message;

    test::WaveSpec wave;
    wave.data = test::Pcm16(DecodedByTheCodec(clip_, HeaderBytes(), Frames, true));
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
        {"missing.QV", "Could not open file: No such file or directory"},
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

}  // namespace
}  // namespace qv
