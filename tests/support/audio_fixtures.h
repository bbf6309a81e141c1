// Input audio files built in code: WAVE files with any format fields, AU files
// with consistent or broken headers, raw sample bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct WaveSpec {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t sampleRate = 8000;
    uint16_t bitsPerSample = 16;
    uint32_t formatChunkSize = 16;  // bytes of the "fmt " chunk's contents
    std::vector<uint8_t> data;      // the "data" chunk's contents
    int64_t dataSizeDelta = 0;      // added to the stored data size (to break it)
    bool junkChunkBeforeFormat = false;
};

std::vector<uint8_t> MakeWave(const WaveSpec& wave);

// 16-bit little-endian bytes of the samples.
std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples);

struct AuSpec {
    uint32_t sampleRate = 8000;
    uint16_t channels = 1;
    std::vector<uint8_t> data;
    uint32_t dataOffset = 24;   // stated in the header; the header is padded up to it
    int64_t dataSizeDelta = 0;  // added to the stated data size (to break it)
    bool padToOffset = true;    // false: the data follows the 24 header bytes anyway
    uint32_t encoding = 1;      // 1 mu-law, 2 and 3 linear 8 and 16 bits, ...
};

// A Sun AU file: 24-byte header (data offset, size, encoding, rate, channels),
// padding up to the data offset, then the data.
std::vector<uint8_t> MakeAu(const AuSpec& wave);

// Natural speech: a mono 16-bit 8000 Hz WAVE file of Debian's sound packages.
std::string SpeechFile(const std::string& name = "tt-monkeys.wav");

}  // namespace qv::test
