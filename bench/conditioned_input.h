// The codec's own conditioned input of a recording: the original through the
// built-in encoder's input conditioning (its rate conversion to 8000 Hz, where
// the input has another rate, and its fixed high-pass), back in 16-bit samples
// at 8000 Hz. At 8000 Hz it is in step with the original. The coding itself is
// measured against it: the conditioning is the same whatever the tables.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/codec_state.h"
#include "codec/encoder.h"
#include "codec/input_conditioning.h"
#include "codec/tables.h"

namespace qv::quality {

// speech is at sampleRateHz, one the codec takes (8000, 11025, 22050, 44100);
// the result has one sample per 160 of every block the encoder reads (the last
// block padded with zeros), cut to the speech's length at 8000 Hz.
inline std::vector<int16_t> ConditionedInput(const std::vector<int16_t>& speech,
                                             int32_t sampleRateHz = qv::codec::CodecRateHz) {
    using namespace qv::codec;
    std::unique_ptr<CodecState> state;
    int32_t blockSamples = 0, frameBytes = 0;
    if (InitEncoder(state, sampleRateHz, 16, blockSamples, frameBytes) != 0)
        return {};
    std::vector<int16_t> out;
    std::vector<int16_t> block(static_cast<size_t>(blockSamples));
    for (size_t at = 0; at < speech.size(); at += block.size()) {
        std::fill(block.begin(), block.end(), int16_t{0});
        std::copy(speech.begin() + at, speech.begin() + std::min(speech.size(), at + block.size()),
                  block.begin());
        ConditionInput(*state, block.data());
        for (int n = SpeechBufferLength - FrameLength; n < SpeechBufferLength; ++n) {
            const double v = std::round(state->speech[n] / InputScale);
            out.push_back(static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)));
        }
        std::copy(state->speech.begin() + FrameLength, state->speech.end(), state->speech.begin());
        state->firstFrame = false;
    }
    out.resize(speech.size() * static_cast<size_t>(FrameLength) /
               static_cast<size_t>(blockSamples));
    return out;
}

}  // namespace qv::quality
