// A small reader of 16-bit mono WAV and raw files for the benchmarks, and a
// writer of canonical 16-bit mono WAVE files.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/byte_order.h"

namespace qv::bench {

struct Input {
    std::vector<int16_t> samples;
    int32_t rateHz = 0;
};

// Finds the fmt and data chunks of a canonical PCM WAVE file.
inline bool ParseWave(const std::vector<uint8_t>& bytes, Input& input) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) ||
        std::memcmp(bytes.data() + 8, "WAVE", 4)) {
        return false;
    }
    size_t at = 12;
    bool haveFormat = false;
    while (at + 8 <= bytes.size()) {
        const uint32_t size = LoadLe32(bytes.data() + at + 4);
        const uint8_t* body = bytes.data() + at + 8;
        const size_t available = std::min<size_t>(size, bytes.size() - at - 8);
        if (!std::memcmp(bytes.data() + at, "fmt ", 4) && available >= 16) {
            if (LoadLe16(body) != 1 || LoadLe16(body + 2) != 1 || LoadLe16(body + 14) != 16)
                return false;
            input.rateHz = static_cast<int32_t>(LoadLe32(body + 4));
            haveFormat = true;
        } else if (!std::memcmp(bytes.data() + at, "data", 4) && haveFormat) {
            input.samples.resize(available / 2);
            for (size_t i = 0; i < input.samples.size(); ++i) {
                input.samples[i] = static_cast<int16_t>(LoadLe16(body + 2 * i));
            }
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

inline bool ReadInput(const char* path, int32_t rawRateHz, Input& input) {
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    std::vector<uint8_t> bytes;
    std::array<uint8_t, 65536> chunk;
    size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
        bytes.insert(bytes.end(), chunk.data(), chunk.data() + got);
    std::fclose(file);
    if (ParseWave(bytes, input))
        return true;
    if (rawRateHz == 0)
        return false;
    input.rateHz = rawRateHz;
    input.samples.resize(bytes.size() / 2);
    for (size_t i = 0; i < input.samples.size(); ++i)
        input.samples[i] = static_cast<int16_t>(LoadLe16(&bytes[2 * i]));
    return true;
}

// Writes samples as a mono 16-bit PCM WAVE file; false when it cannot.
inline bool WriteWave(const char* path, const std::vector<int16_t>& samples, uint32_t rateHz) {
    const auto dataBytes = static_cast<uint32_t>(2 * samples.size());
    std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F'};
    AppendLe32(bytes, 36 + dataBytes);
    for (char c : std::string_view("WAVEfmt "))
        bytes.push_back(static_cast<uint8_t>(c));
    AppendLe32(bytes, 16);  // format chunk size
    AppendLe16(bytes, 1);   // PCM
    AppendLe16(bytes, 1);   // mono
    AppendLe32(bytes, rateHz);
    AppendLe32(bytes, 2 * rateHz);
    AppendLe16(bytes, 2);
    AppendLe16(bytes, 16);
    for (char c : std::string_view("data"))
        bytes.push_back(static_cast<uint8_t>(c));
    AppendLe32(bytes, dataBytes);
    for (int16_t sample : samples)
        AppendLe16(bytes, static_cast<uint16_t>(sample));
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace qv::bench
