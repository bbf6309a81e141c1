// Input conditioning: one block of 16-bit samples at the input rate becomes 160
// scaled, high-pass filtered floats at the codec rate at the end of the speech
// buffer.
#pragma once

#include <cstdint>
#include <span>

#include "codec/codec_state.h"

namespace qv::codec {

// How one input rate is brought to the codec rate: first filter at the input
// rate, zero stuffing by upFactor, the interpolation filter, keep every 11th.
struct RateConversion {
    int32_t inputRateHz;
    int blockSamples;                    // input samples per Encode
    std::span<const float> firstFilter;  // empty at 8000 Hz
    int upFactor;                        // 1 at 8000 Hz
    int secondFilterTaps;                // 0 at 8000 Hz
};

// The conversion for an input rate, or nullptr for a rate the codec refuses.
const RateConversion* FindRateConversion(int32_t inputRateHz);

// Converts state.blockSamples input samples into speech positions 65..224 and
// high-pass filters them there.
void ConditionInput(CodecState& state, const int16_t* samples);

// The rate step alone: state.blockSamples input samples to 160 scaled samples at
// the codec rate in out, advancing the conversion histories.
void ConvertRate(CodecState& state, const int16_t* samples, float* out);

}  // namespace qv::codec
