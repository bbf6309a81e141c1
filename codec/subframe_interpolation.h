// Interpolation of the frame's coefficients over the subframes, with the
// fallback for an unstable mixture and each subframe's expected excitation scale.
#pragma once

#include "codec/codec_state.h"

namespace qv::codec {

// Fills subframeA, subframeWa and subframeEnergy of all four subframes from the
// previous and the current LPC set.
void InterpolateFrame(CodecState& state);

struct StepDownResult {
    Coefficients k;
    bool unstable;  // some k_i outside -1 <= k_i < 1, or not a number
};

// Direct-form predictor coefficients back to reflection coefficients.
StepDownResult StepDown(const Coefficients& a);

}  // namespace qv::codec
