// The codec's own conditioned input of an 8000 Hz recording: the original
// through the built-in encoder's input conditioning (its fixed high-pass), back
// in 16-bit samples and in step with the original. The coding itself is
// measured against it: the high-pass is the same whatever the tables.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "codec/codec_state.h"
#include "codec/input_conditioning.h"
#include "codec/tables.h"

namespace qv::quality {

inline std::vector<int16_t> ConditionedInput(const std::vector<int16_t>& speech) {
    using namespace qv::codec;
    CodecState state;
    state.sampleRate = 8000;
    state.blockSamples = FrameLength;
    std::vector<int16_t> out;
    std::array<int16_t, FrameLength> block;
    for (size_t at = 0; at < speech.size(); at += FrameLength) {
        block.fill(0);
        std::copy(speech.begin() + at, speech.begin() + std::min(speech.size(), at + FrameLength),
                  block.begin());
        ConditionInput(state, block.data());
        for (int n = SpeechBufferLength - FrameLength; n < SpeechBufferLength; ++n) {
            const double v = std::round(state.speech[n] / InputScale);
            out.push_back(static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)));
        }
        std::copy(state.speech.begin() + FrameLength, state.speech.end(), state.speech.begin());
        state.firstFrame = false;
    }
    out.resize(speech.size());
    return out;
}

}  // namespace qv::quality
