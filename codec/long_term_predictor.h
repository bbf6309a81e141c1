// Interpolation of the frame's coefficients over the subframes, perceptual
// weighting of the speech, and the long-term predictor (lag) search.
#pragma once

#include <array>

#include "codec/codec_state.h"

namespace qv::codec {

using ExcitationHistory = std::array<float, LagMax>;

// Fills subframeA, subframeWa and subframeEnergy of all four subframes from the
// previous and the current LPC set.
void InterpolateFrame(CodecState& state);

struct StepDownResult {
    Coefficients k;
    bool unstable;  // some k_i outside -1 <= k_i < 1, or not a number
};

// Direct-form predictor coefficients back to reflection coefficients.
StepDownResult StepDown(const Coefficients& a);

// The target of a subframe and the last 10 samples of the ringing it removed,
// oldest first (the memory a zero input would leave in the synthesis filter).
struct SubframeTarget {
    SubframeVector target;
    FilterMemory ringingTail;
};

// The target of subframe s: the weighted speech less the ringing of the weighted
// synthesis filter. Advances residualMemory and weightedMemory.
SubframeTarget WeightedTarget(CodecState& state, int subframe);

// The lag (20..146) whose filtered history best matches the target, or 0 when no
// lag correlates positively with it.
int SearchLag(const SubframeVector& target, const Coefficients& wa,
              const ExcitationHistory& excitation);

// The excitation L samples back, repeated when L < 40.
SubframeVector LagVector(const ExcitationHistory& excitation, int lag);

}  // namespace qv::codec
