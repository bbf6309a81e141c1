// The speech the benchmarks read: 16-bit mono WAVE files, or raw 16-bit files
// at a rate the caller names; and the decoded speech they write as WAVE files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/byte_order.h"
#include "platform/wave_file.h"

namespace qv::bench {

struct Input {
    std::vector<int16_t> samples;
    int32_t rateHz = 0;
};

// Raw 16-bit little-endian samples: the whole file.
inline bool ReadRawInput(const char* path, int32_t rateHz, Input& input) {
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    std::fclose(file);
    input.rateHz = rateHz;
    input.samples.resize(bytes.size() / 2);
    for (size_t i = 0; i < input.samples.size(); ++i)
        input.samples[i] = static_cast<int16_t>(LoadLe16(&bytes[2 * i]));
    return true;
}

// A 16-bit mono WAVE file, or, when rawRateHz is not 0, any other file as raw samples.
inline bool ReadInput(const char* path, int32_t rawRateHz, Input& input) {
    Mono16Wave wave;
    if (ReadMono16Wave(path, wave)) {
        input.samples = std::move(wave.samples);
        input.rateHz = static_cast<int32_t>(wave.sampleRate);
        return true;
    }
    return rawRateHz != 0 && ReadRawInput(path, rawRateHz, input);
}

// Writes samples as a mono 16-bit PCM WAVE file; false when it cannot.
inline bool WriteWave(const char* path, const std::vector<int16_t>& samples, uint32_t rateHz) {
    const auto header = Mono16WaveHeader(rateHz, static_cast<uint32_t>(2 * samples.size()));
    std::vector<uint8_t> bytes(header.begin(), header.end());
    for (int16_t sample : samples)
        AppendLe16(bytes, static_cast<uint16_t>(sample));
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace qv::bench
