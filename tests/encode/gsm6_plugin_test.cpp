// The GSM 06.10 example plug-in, found beside the executables and driven through
// the encode driver like any plug-in.
#include <gsm.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "encode/app_state.h"
#include "encode/clip_decoding.h"
#include "encode/codec_interface.h"
#include "encode/codec_registry.h"
#include "encode/encode_clip.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_streams.h"

namespace qv {
namespace {

constexpr int GsmSamples = 160;
constexpr std::size_t GsmFrameBytes = 33;

// A 16-bit little-endian tone of the given length at 8000 Hz.
std::vector<int16_t> Tone(int count) {
    std::vector<int16_t> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * i / 8000));
    return samples;
}

double Rms(const int16_t* samples, int count) {
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / count);
}

class Gsm6PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        DiscoverCodecs(state, QV_BIN_DIR, settings.Path("encoder.ini"));
        description.CompressionType = 2;
    }

    EncodeResult Encode(const std::vector<int16_t>& samples, uint32_t rate) {
        WaveFormat format;
        format.Channels = 1;
        format.SampleRate = rate;
        format.BitsPerSample = 16;
        test::FaultyStream input(test::Pcm16(samples));
        return EncodeClip(state, description, input, SampleKind::Linear, format, output, nullptr,
                          nullptr);
    }

    test::TempDir settings;
    test::ScriptedHost host;
    AppState state{host};
    ClipDescription description;
    test::FaultyStream output;
};

TEST_F(Gsm6PluginTest, IsFoundBesideTheExecutables) {
    const auto row = std::find_if(state.Codecs.begin(), state.Codecs.end(), [](const auto& row) {
        return CodecIdOfPath(row.Path) == "gsm6";
    });
    ASSERT_NE(row, state.Codecs.end());
    EXPECT_EQ(row->TypeCode, 2);
    EXPECT_EQ(row->DisplayName, "GSM 06.10 Full Rate (13 kbit/s)");
    EXPECT_EQ(row->Path, std::string(QV_BIN_DIR) + "/qv32gsm6.so");
}

TEST_F(Gsm6PluginTest, EncodesAn8000HzInputIntoGsmFrames) {
    const std::vector<int16_t> input = Tone(7 * GsmSamples - 100);  // the last frame is short
    ASSERT_EQ(Encode(input, 8000), EncodeResult::Ok);

    ClipHeader header;
    MemoryStream written(output.bytes());
    ASSERT_EQ(ReadClipHeader(written, header), ClipReadResult::Ok);
    const std::size_t headerSize = ClipHeaderSize(header);
    EXPECT_EQ(header.CompressionType, 2);
    EXPECT_EQ(header.BytesPerMinute, (8000u * 60 / 160) * 33);
    EXPECT_EQ(header.DataLength, 7 * GsmFrameBytes);
    ASSERT_EQ(output.bytes().size(), headerSize + 7 * GsmFrameBytes);
    const std::vector<uint8_t> headerEnd(output.bytes().begin() + headerSize - 5,
                                         output.bytes().begin() + headerSize);
    EXPECT_EQ(headerEnd, (std::vector<uint8_t>{4, 'g', 's', 'm', '6'}));

    // Every frame is a GSM frame, and decoding gives back a tone of about the same level.
    gsm decoder = gsm_create();
    ASSERT_NE(decoder, nullptr);
    std::vector<int16_t> decoded(7 * GsmSamples);
    for (std::size_t frame = 0; frame < 7; ++frame) {
        std::vector<uint8_t> bytes(
            output.bytes().begin() + headerSize + frame * GsmFrameBytes,
            output.bytes().begin() + headerSize + (frame + 1) * GsmFrameBytes);
        EXPECT_EQ(bytes[0] >> 4, 0xD) << "frame " << frame;
        EXPECT_EQ(gsm_decode(decoder, bytes.data(), &decoded[frame * GsmSamples]), 0);
    }
    gsm_destroy(decoder);
    const double inputLevel = Rms(&input[2 * GsmSamples], 3 * GsmSamples);
    const double decodedLevel = Rms(&decoded[2 * GsmSamples], 3 * GsmSamples);
    EXPECT_GT(decodedLevel, inputLevel / 2);
    EXPECT_LT(decodedLevel, inputLevel * 2);
}

TEST_F(Gsm6PluginTest, DecodesItsClipsAsLibgsmDoes) {
    ASSERT_EQ(Encode(Tone(9 * GsmSamples), 8000), EncodeResult::Ok);
    std::vector<uint8_t> clip = output.bytes();
    settings.WriteFile("tone.QV", clip);
    ClipHeader header;
    MemoryStream written(clip);
    ASSERT_EQ(ReadClipHeader(written, header), ClipReadResult::Ok);
    const std::size_t headerSize = ClipHeaderSize(header);

    gsm reference = gsm_create();
    ASSERT_NE(reference, nullptr);
    std::vector<int16_t> expected(9 * GsmSamples);
    for (std::size_t frame = 0; frame < 9; ++frame)
        ASSERT_EQ(gsm_decode(reference, &clip[headerSize + frame * GsmFrameBytes],
                             &expected[frame * GsmSamples]),
                  0);
    gsm_destroy(reference);

    ClipDecodeFailure failure;
    auto decoder = ClipDecoder::Open(settings.Path("tone.QV"), state.Codecs, {}, failure);
    ASSERT_TRUE(decoder) << failure.message;
    EXPECT_EQ(decoder->sampleRate(), 8000u);
    std::vector<int16_t> decoded(expected.size() + 1);
    ASSERT_EQ(decoder->Read(decoded, failure), static_cast<int64_t>(expected.size()));
    decoded.pop_back();
    EXPECT_EQ(decoded, expected);

    // A frame without the GSM signature is refused by name. (The plug-in decodes
    // one clip at a time: the first decoder goes before the next one is made.)
    decoder.reset();
    clip[headerSize + 4 * GsmFrameBytes] = 0x00;
    settings.WriteFile("damaged.QV", clip);
    decoder = ClipDecoder::Open(settings.Path("damaged.QV"), state.Codecs, {}, failure);
    ASSERT_TRUE(decoder) << failure.message;
    EXPECT_EQ(decoder->Read(decoded, failure), -1);
    EXPECT_EQ(failure.message, "Could not decode frame 5");
}

TEST_F(Gsm6PluginTest, RefusesOtherRates) {
    for (uint32_t rate : {11025u, 22050u, 44100u, 16000u})
        EXPECT_EQ(Encode(Tone(GsmSamples), rate), EncodeResult::NoMemory) << rate;
}

}  // namespace
}  // namespace qv
