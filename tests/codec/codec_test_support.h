// Helpers of the codec tests: WAVE samples, a frame unpacker and a whole
// encode of a sample buffer.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/encoder.h"
#include "platform/wave_file.h"

namespace qv::codec::testing {

using Frame = std::array<uint8_t, FrameBytes>;

// Samples of a 16-bit mono PCM WAVE file; empty when it is not one.
inline std::vector<int16_t> ReadWave16(const std::string& path, int32_t& rateHz) {
    Mono16Wave wave;
    if (!ReadMono16Wave(path, wave))
        return {};
    rateHz = static_cast<int32_t>(wave.sampleRate);
    return std::move(wave.samples);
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
