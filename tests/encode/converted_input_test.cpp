#include "encode/converted_input.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <numbers>

#include "encode/sound_file_types.h"
#include "platform/byte_order.h"
#include "platform/memory_stream.h"
#include "tests/support/sound_fixtures.h"
#include "tests/support/test_streams.h"

namespace qv {
namespace {

std::unique_ptr<ConvertedInput> OpenBytes(std::vector<uint8_t> bytes, std::string& reason) {
    return ConvertedInput::Open(std::make_unique<MemoryStream>(std::move(bytes)), reason);
}

std::unique_ptr<ConvertedInput> OpenSound(const test::SoundSpec& sound) {
    std::string reason;
    auto input = OpenBytes(test::SoundBytes(sound), reason);
    EXPECT_TRUE(input) << reason;
    return input;
}

// Every converted sample, read in pieces of an odd size to cross block borders.
std::vector<int16_t> ReadAll(ConvertedInput& input) {
    std::vector<uint8_t> bytes;
    uint8_t piece[333];
    int32_t got = 0;
    while ((got = input.Read(piece, sizeof piece)) > 0)
        bytes.insert(bytes.end(), piece, piece + got);
    EXPECT_EQ(got, 0);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(LoadLe16(&bytes[2 * i]));
    return samples;
}

TEST(ConvertedRate, KeepsTheCodecRatesAndTakesEverythingElseTo8000) {
    const struct {
        int64_t rate;
        uint32_t converted;
    } cases[] = {{8000, 8000},  {11025, 11025}, {22050, 22050}, {44100, 44100}, {16000, 8000},
                 {48000, 8000}, {96000, 8000},  {6000, 8000},   {1, 8000},      {32000, 8000}};
    for (const auto& c : cases)
        EXPECT_EQ(ConvertedRate(c.rate), c.converted) << c.rate;
}

TEST(ConvertedSampleCount, RoundsTheRateProductHalfUpAsTheResamplerDoes) {
    const struct {
        int64_t frames, rate, samples;
    } cases[] = {{144000, 48000, 24000}, {144001, 48000, 24000}, {144005, 48000, 24001},
                 {3, 48000, 1},          {2, 48000, 0},          {33333, 16000, 16667},
                 {5000, 22050, 5000},    {0, 48000, 0},          {100, 4000, 200}};
    for (const auto& c : cases)
        EXPECT_EQ(ConvertedSampleCount(c.frames, c.rate), c.samples) << c.frames << " @ " << c.rate;
}

TEST(FullScaleToSample, RoundsAndCountsWhatLiesBeyondSixteenBits) {
    const struct {
        float value;
        int16_t sample;
        int64_t clipped;
    } cases[] = {
        {0.5f, 16384, 0},         {-0.5f, -16384, 0},         {32767.4f / 32768, 32767, 0},
        {1.0f, 32767, 1},         {-1.0f, -32768, 0},         {1.7f, 32767, 1},
        {-3.0f, -32768, 1},       {1e30f, 32767, 1},          {NAN, 0, 0},
        {100.6f / 32768, 101, 0}, {-100.6f / 32768, -101, 0},
    };
    for (const auto& c : cases) {
        int64_t clipped = 0;
        EXPECT_EQ(FullScaleToSample(c.value, clipped), c.sample) << c.value;
        EXPECT_EQ(clipped, c.clipped) << c.value;
    }
}

TEST(ConvertedInput, MixesTheChannelsToTheirMeanAtAKeptRate) {
    // Two channels of a 16-bit file at 8000 Hz: left 1000, right 3000 give 2000.
    test::SoundSpec sound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2, {}};
    for (int i = 0; i < 1000; ++i) {
        sound.frames.push_back(1000.0f / 32768);
        sound.frames.push_back(3000.0f / 32768);
    }
    auto input = OpenSound(sound);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->Format().SampleRate, 8000u);
    EXPECT_EQ(input->Format().BitsPerSample, 16);
    EXPECT_EQ(input->Format().Channels, 1);
    EXPECT_EQ(input->Length(), 2000);
    const std::vector<int16_t> samples = ReadAll(*input);
    EXPECT_EQ(samples, std::vector<int16_t>(1000, 2000));
    EXPECT_EQ(input->ClippedSamples(), 0);
}

TEST(ConvertedInput, ScalesFloatAndTwentyFourBitInputAndCountsClipping) {
    // A float file's values beyond full scale are clipped and counted, not wrapped.
    test::SoundSpec floats{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 11025, 1, {0.25f, -1.0f, 1.5f, -2.0f}};
    auto input = OpenSound(floats);
    ASSERT_TRUE(input);
    EXPECT_EQ(ReadAll(*input), (std::vector<int16_t>{8192, -32768, 32767, -32768}));
    EXPECT_EQ(input->ClippedSamples(), 2);

    // 24-bit samples are rounded to 16 bits: 0x123480 / 256 = 4660.5 rounds to even 4660,
    // 0x1234C0 / 256 = 4660.75 to 4661.
    test::SoundSpec pcm24{SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                          22050,
                          1,
                          {0x123480 / 8388608.0f, 0x1234C0 / 8388608.0f, -0x1234C0 / 8388608.0f}};
    input = OpenSound(pcm24);
    ASSERT_TRUE(input);
    EXPECT_EQ(ReadAll(*input), (std::vector<int16_t>{4660, 4661, -4661}));
}

TEST(ConvertedInput, ResamplesToTheLengthItAnnouncesAndKeepsTheTone) {
    // 1.5 s of a 440 Hz tone at 48 kHz, stereo with one channel at half level:
    // 12000 samples at 8000 Hz of a tone at three quarters of the level.
    const int64_t frames = 72001;
    test::SoundSpec sound{SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2,
                          test::Sine(440, 0.5, 48000, frames, {1.0, 0.5})};
    auto input = OpenSound(sound);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->Format().SampleRate, 8000u);
    EXPECT_EQ(input->Length(), 2 * 12000);
    const std::vector<int16_t> samples = ReadAll(*input);
    ASSERT_EQ(samples.size(), 12000u);

    // The level and the frequency in the middle, away from the filter's edges.
    double energy = 0;
    int crossings = 0;
    for (std::size_t i = 1000; i < 11000; ++i) {
        energy += double(samples[i]) * samples[i];
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    }
    const double rms = std::sqrt(energy / 10000);
    EXPECT_NEAR(rms, 0.375 * 32768 / std::sqrt(2.0), 0.01 * rms);
    EXPECT_NEAR(crossings, 2 * 440 * 10000 / 8000, 2);
    // Aligned in time: the tone starts where the source's starts.
    for (std::size_t i = 100; i < 110; ++i) {
        const double expected =
            0.375 * 32768 * std::sin(2 * std::numbers::pi * 440 * double(i) / 8000);
        EXPECT_NEAR(samples[i], expected, 0.01 * 32768) << i;
    }
}

TEST(ConvertedInput, SeeksToItsEndAndBackAndStartsAgain) {
    test::SoundSpec sound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1,
                          test::Sine(300, 0.3, 16000, 20000)};
    auto input = OpenSound(sound);
    ASSERT_TRUE(input);
    // As the driver asks for the length: to the end and back to where it was.
    EXPECT_EQ(input->Seek(0, SeekOrigin::End), 20000);
    uint8_t byte = 0;
    EXPECT_EQ(input->Read(&byte, 1), 0);
    EXPECT_EQ(input->Position(), 20000);
    EXPECT_EQ(input->Seek(0, SeekOrigin::Begin), 0);
    const std::vector<int16_t> first = ReadAll(*input);
    EXPECT_EQ(first.size(), 10000u);
    // Back to the start after reading: the same samples again.
    EXPECT_EQ(input->Seek(0, SeekOrigin::Begin), 0);
    EXPECT_EQ(ReadAll(*input), first);
    // Anywhere else cannot be reached.
    EXPECT_EQ(input->Seek(0, SeekOrigin::Begin), 0);
    EXPECT_EQ(input->Seek(100, SeekOrigin::Begin), -1);
}

TEST(ConvertedInput, RefusesWhatLibsndfileCannotReadWithItsReason) {
    const std::vector<std::vector<uint8_t>> cases = {
        {}, {'h', 'e', 'l', 'l', 'o'}, std::vector<uint8_t>(4000, 0x55)};
    for (const auto& bytes : cases) {
        std::string reason;
        EXPECT_FALSE(OpenBytes(bytes, reason)) << bytes.size();
        EXPECT_EQ(reason, "Format not recognised.") << bytes.size();
    }
}

TEST(ConvertedInput, AReadErrorInTheMiddleComesAfterTheSamplesBeforeIt) {
    test::SoundSpec sound{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2,
                          test::Sine(300, 0.3, 48000, 48000, {1.0, 1.0})};
    auto stream = std::make_unique<test::FaultyStream>(test::SoundBytes(sound));
    stream->FailReadsFrom(100000);  // about half of the samples
    std::string reason;
    auto input = ConvertedInput::Open(std::move(stream), reason);
    ASSERT_TRUE(input) << reason;
    std::vector<uint8_t> buffer(320);
    int64_t total = 0;
    int32_t got = 0;
    while ((got = input->Read(buffer.data(), 320)) > 0)
        total += got;
    EXPECT_EQ(got, -1);
    EXPECT_GT(total, 0);
    EXPECT_LT(total, input->Length());
    EXPECT_EQ(input->Read(buffer.data(), 320), -1);  // and stays failed
}

TEST(ConvertedInput, ACutRecordingEndsEarlyWithWhatDecodedAndTheReason) {
    const struct {
        const char* what;
        int format;
        const char* reason;
        int64_t frames = 88200;
    } cases[] = {
        {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "flac decoder lost sync"},
        {"WAVE", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         "its data stops before the length its header states"},
        {"AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_24,
         "its data stops before the length its header states"},
        // Long enough for its audio to outweigh the codebooks at its start.
        {"Ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "its stream stops without its last page", 441000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::SoundSpec sound{c.format, 44100, 1, test::Sine(300, 0.3, 44100, c.frames)};
        std::vector<uint8_t> whole = test::SoundBytes(sound);
        std::string reason;
        auto intact = OpenBytes(whole, reason);
        ASSERT_TRUE(intact) << reason;
        const std::vector<int16_t> all = ReadAll(*intact);
        EXPECT_EQ(intact->EndReason(), "");
        EXPECT_EQ(intact->FramesRead(), c.frames);

        whole.resize(whole.size() / 2);
        auto cut = OpenBytes(whole, reason);
        ASSERT_TRUE(cut) << reason;
        const std::vector<int16_t> part = ReadAll(*cut);  // ends in 0, not a failure
        EXPECT_EQ(cut->EndReason(), c.reason);
        EXPECT_GT(part.size(), 10000u);
        EXPECT_LT(part.size(), all.size());
        EXPECT_EQ(cut->FramesRead(), static_cast<int64_t>(part.size()));
        if (std::string(c.what) != "Ogg") {
            EXPECT_EQ(StatedLength(cut->Source()), c.frames);
        }
    }
}

TEST(ConvertedInput, ConvertsToARateTheCodecTakesAndReadsRawSamples) {
    // Raw 16-bit samples at 22050 Hz, for a codec that takes only 8000 Hz.
    const std::vector<float> tone = test::Sine(300, 0.3, 22050, 22050);
    std::vector<uint8_t> raw(2 * tone.size());
    for (std::size_t i = 0; i < tone.size(); ++i)
        StoreLe16(&raw[2 * i], static_cast<uint16_t>(static_cast<int16_t>(tone[i] * 32767)));
    std::string reason;
    auto input = ConvertedInput::Open(std::make_unique<MemoryStream>(raw), reason, {8000},
                                      RawSamples{SampleKind::Linear, 16, 22050});
    ASSERT_TRUE(input) << reason;
    EXPECT_EQ(input->Format().SampleRate, 8000u);
    EXPECT_EQ(ReadAll(*input).size(), 8000u);

    const struct {
        int64_t rate;
        std::vector<uint32_t> rates;
        uint32_t converted;
    } cases[] = {{22050, {8000}, 8000},
                 {22050, {11025, 22050}, 22050},
                 {44100, {11025, 22050}, 11025},
                 {8000, {}, 8000}};
    for (const auto& c : cases)
        EXPECT_EQ(ConvertedRate(c.rate, c.rates), c.converted) << c.rate;
}

TEST(SoundFormatDescription, NamesRateChannelsAndEncoding) {
    const struct {
        SoundFormat format;
        const char* text;
    } cases[] = {
        {{SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, 0}, "48000 Hz, 2 channels, 24-bit FLAC"},
        {{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 16000, 1, 0}, "16000 Hz, 1 channel, 32-bit float WAVE"},
        {{SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1, 0}, "8000 Hz, 1 channel, mu-law WAVE"},
        {{SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 0}, "44100 Hz, 2 channels, Ogg Vorbis"},
        {{SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050, 1, 0}, "22050 Hz, 1 channel, MP3"},
        {{SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 32000, 6, 0}, "32000 Hz, 6 channels, 16-bit AIFF"},
        {{SF_FORMAT_RAW | SF_FORMAT_ULAW, 22050, 1, 0}, "22050 Hz, 1 channel, mu-law raw samples"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescribeSoundFormat(c.format), c.text);
}

TEST(SoundFileTypes, TheAllAudioFilesEntryListsLibsndfilesTypesAndTheEncodersOwn) {
    const FileFilter filter = AllAudioFilesFilter();
    for (const char* pattern : {"*.flac", "*.ogg", "*.opus", "*.mp3", "*.aiff", "*.caf", "*.w64",
                                "*.rf64", "*.wav", "*.pcm", "*.a44"}) {
        EXPECT_NE(filter.pattern.find(pattern), std::string::npos) << pattern;
    }
    EXPECT_EQ(filter.pattern.find("*.raw"), std::string::npos);
    EXPECT_EQ(filter.label, "All audio files (" + filter.pattern + ")");
}

}  // namespace
}  // namespace qv
