#include "platform/wave_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/byte_order.h"
#include "platform/memory_stream.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

using test::MakeWave;
using test::Pcm16;
using test::WaveSpec;

const std::vector<int16_t> Speech = {0, 1000, -1000, 32767, -32768, 7};

WaveSpec Mono16(std::vector<uint8_t> data = Pcm16(Speech)) {
    WaveSpec wave;
    wave.sampleRate = 11025;
    wave.data = std::move(data);
    return wave;
}

// The file with a chunk appended after its data, the RIFF size grown to hold it.
std::vector<uint8_t> WithTrailingChunk(std::vector<uint8_t> bytes) {
    const uint8_t chunk[] = {'L', 'I', 'S', 'T', 2, 0, 0, 0, 0x55, 0x55};
    bytes.insert(bytes.end(), std::begin(chunk), std::end(chunk));
    StoreLe32(&bytes[4], static_cast<uint32_t>(bytes.size() - 8));
    return bytes;
}

// A RIFF WAVE file whose data chunk comes before its format chunk.
std::vector<uint8_t> DataBeforeFormat() {
    std::vector<uint8_t> bytes = MakeWave(Mono16());
    const std::size_t formatChunk = 12, dataChunk = formatChunk + 8 + WaveFormatSize;
    std::rotate(bytes.begin() + formatChunk, bytes.begin() + dataChunk, bytes.end());
    return bytes;
}

TEST(Mono16WaveReading, TakesTheSamplesOfTheDataChunkOnly) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<int16_t> samples;
    };
    WaveSpec junkFirst = Mono16();
    junkFirst.junkChunkBeforeFormat = true;  // odd-sized, padded
    WaveSpec longFormat = Mono16();
    longFormat.formatChunkSize = 18;
    std::vector<uint8_t> oddData = Pcm16(Speech);
    oddData.push_back(0x7F);
    WaveSpec claimsMore = Mono16();
    claimsMore.dataSizeDelta = 1000;
    std::vector<uint8_t> cut = MakeWave(Mono16());
    cut.resize(cut.size() - 3);
    const std::vector<int16_t> cutSpeech(Speech.begin(), Speech.end() - 2);
    const Case cases[] = {
        {"canonical", MakeWave(Mono16()), Speech},
        {"odd-sized chunk before the format", MakeWave(junkFirst), Speech},
        {"format chunk longer than its record", MakeWave(longFormat), Speech},
        {"chunk after the data", WithTrailingChunk(MakeWave(Mono16())), Speech},
        {"odd data size: the last byte dropped", MakeWave(Mono16(oddData)), Speech},
        {"data size past the end of the file", MakeWave(claimsMore), Speech},
        {"file cut inside a sample", cut, cutSpeech},
        {"no samples", MakeWave(Mono16({})), {}},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        dir.WriteFile("in.wav", c.bytes);
        Mono16Wave wave;
        ASSERT_TRUE(ReadMono16Wave(dir.Path("in.wav"), wave)) << c.name;
        EXPECT_EQ(wave.samples, c.samples) << c.name;
        EXPECT_EQ(wave.sampleRate, 11025u) << c.name;
    }
}

TEST(Mono16WaveReading, RefusesOtherFiles) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    WaveSpec stereo = Mono16();
    stereo.channels = 2;
    WaveSpec eightBit = Mono16();
    eightBit.bitsPerSample = 8;
    WaveSpec extensible = Mono16();
    extensible.formatTag = 0xFFFE;
    extensible.formatChunkSize = 40;
    WaveSpec shortFormat = Mono16();
    shortFormat.formatChunkSize = 14;
    std::vector<uint8_t> riffTooSmall = MakeWave(Mono16());
    StoreLe32(&riffTooSmall[4], 4 + 24);  // ends after the format chunk
    std::vector<uint8_t> notWave = MakeWave(Mono16());
    notWave[8] = 'X';
    const Case cases[] = {
        {"stereo", MakeWave(stereo)},
        {"8-bit", MakeWave(eightBit)},
        {"extensible format", MakeWave(extensible)},
        {"format chunk shorter than its record", MakeWave(shortFormat)},
        {"data before the format", DataBeforeFormat()},
        {"data outside the RIFF chunk", riffTooSmall},
        {"RIFF form other than WAVE", notWave},
        {"empty", {}},
        {"raw samples", Pcm16(Speech)},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        dir.WriteFile("in.wav", c.bytes);
        Mono16Wave wave;
        EXPECT_FALSE(ReadMono16Wave(dir.Path("in.wav"), wave)) << c.name;
    }
    Mono16Wave wave;
    EXPECT_FALSE(ReadMono16Wave(dir.Path("missing.wav"), wave));
}

TEST(WaveLayout, SaysWhichPartIsMissing) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        WaveLayoutResult result;
    };
    std::vector<uint8_t> noData = MakeWave(Mono16({}));
    noData.resize(noData.size() - 8);
    std::vector<uint8_t> formatCut = MakeWave(Mono16());
    formatCut.resize(30);
    std::vector<uint8_t> notRiff = MakeWave(Mono16());
    notRiff[0] = 'X';
    std::vector<uint8_t> noFormat = MakeWave(Mono16());
    noFormat[12] = 'X';
    const Case cases[] = {
        {"not RIFF", notRiff, WaveLayoutResult::NoRiffHeader},
        {"empty", {}, WaveLayoutResult::NoRiffHeader},
        {"no format chunk", noFormat, WaveLayoutResult::NoFormatChunk},
        {"cut in the format chunk", formatCut, WaveLayoutResult::FormatChunkCut},
        {"no data chunk", noData, WaveLayoutResult::NoDataChunk},
        {"chunk after the data", WithTrailingChunk(MakeWave(Mono16())), WaveLayoutResult::Found},
    };
    for (const Case& c : cases) {
        MemoryStream stream(c.bytes);
        WaveLayout layout;
        RiffResult riffCode = RiffResult::Ok;
        EXPECT_EQ(ReadWaveLayout(stream, layout, riffCode), c.result) << c.name;
        if (c.result == WaveLayoutResult::Found) {
            EXPECT_EQ(layout.firstSample, 44) << c.name;
            EXPECT_EQ(stream.Position(), 44) << c.name;
            EXPECT_EQ(layout.dataSize, 2 * Speech.size()) << c.name;
            EXPECT_EQ(layout.formatBytes.size(), 16u) << c.name;
        }
    }
}

TEST(Mono16WaveHeader, ReadsBackAsTheFormatItDescribes) {
    const auto header = Mono16WaveHeader(22050, 6);
    std::vector<uint8_t> bytes(header.begin(), header.end());
    for (uint8_t byte : {1, 0, 2, 0, 3, 0})
        bytes.push_back(byte);
    EXPECT_EQ(bytes, MakeWave([] {
                  WaveSpec wave;
                  wave.sampleRate = 22050;
                  wave.data = {1, 0, 2, 0, 3, 0};
                  return wave;
              }()));
}

}  // namespace
}  // namespace qv
