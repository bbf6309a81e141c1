// Helpers of the codec tests: a tiny WAVE reader, a frame unpacker and a whole
// encode of a sample buffer.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/encoder.h"
#include "platform/byte_order.h"

namespace qv::codec::testing {

using Frame = std::array<uint8_t, FrameBytes>;

// Samples of a canonical 16-bit mono PCM WAVE file; empty when it is not one.
inline std::vector<int16_t> ReadWave16(const std::string& path, int32_t& rateHz) {
    std::vector<int16_t> samples;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return samples;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    auto le32 = [&](size_t at) { return LoadLe32(&bytes[at]); };
    auto le16 = [&](size_t at) { return LoadLe16(&bytes[at]); };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) ||
        std::memcmp(&bytes[8], "WAVE", 4)) {
        return samples;
    }
    bool pcm16 = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = le32(at + 4);
        const size_t body = at + 8, available = std::min<size_t>(size, bytes.size() - body);
        if (!std::memcmp(&bytes[at], "fmt ", 4) && available >= 16) {
            pcm16 = le16(body) == 1 && le16(body + 2) == 1 && le16(body + 14) == 16;
            rateHz = static_cast<int32_t>(le32(body + 4));
        } else if (!std::memcmp(&bytes[at], "data", 4) && pcm16) {
            for (size_t i = 0; i + 1 < available; i += 2)
                samples.push_back(static_cast<int16_t>(le16(body + i)));
            return samples;
        }
        at = body + size + (size & 1);
    }
    return samples;
}

// Stream order of the frame's fields: slot and width in bits.
struct FieldOfStream {
    int slot;
    int bits;
};
inline constexpr std::array<FieldOfStream, CodeCount> StreamFields = {{
    {1, 6},  {2, 5},  {3, 5},  {4, 4},  {5, 4},  {6, 3},  {7, 3},  {8, 3},  {9, 3},
    {10, 2}, {0, 5},  {11, 7}, {14, 8}, {12, 7}, {13, 7}, {15, 7}, {18, 8}, {16, 7},
    {17, 7}, {19, 7}, {22, 8}, {20, 7}, {21, 7}, {23, 7}, {26, 8}, {24, 7}, {25, 7},
}};

// The 27 codes of a frame, by slot, read independently of the packer.
inline CodeSlots UnpackFrame(const Frame& frame) {
    CodeSlots codes{};
    int bit = 0;
    for (const FieldOfStream& field : StreamFields) {
        int code = 0;
        for (int b = 0; b < field.bits; ++b, ++bit)
            code = code << 1 | (frame[bit / 8] >> (7 - bit % 8) & 1);
        codes[field.slot] = code;
    }
    return codes;
}

// Largest code of each slot.
inline int MaxCode(int slot) {
    for (const FieldOfStream& field : StreamFields) {
        if (field.slot == slot)
            return (1 << field.bits) - 1;
    }
    return -1;
}

// Encodes samples block by block (the last block padded with zeros) with a
// fresh encoder.
inline std::vector<Frame> EncodeAll(const std::vector<int16_t>& samples, int32_t rateHz) {
    std::unique_ptr<CodecState> state;
    int32_t block = 0, bytes = 0;
    std::vector<Frame> frames;
    if (InitEncoder(state, rateHz, 16, block, bytes) != 0)
        return frames;
    std::vector<int16_t> buffer(block);
    for (size_t at = 0; at < samples.size(); at += block) {
        std::fill(buffer.begin(), buffer.end(), 0);
        std::copy(samples.begin() + at, samples.begin() + std::min(samples.size(), at + block),
                  buffer.begin());
        Frame frame;
        Encode(*state, buffer.data(), frame);
        frames.push_back(frame);
    }
    FreeEncoder(state);
    return frames;
}

}  // namespace qv::codec::testing
