#include "codec/perceptual_weighting.h"

#include <span>

#include "codec/stage_table.h"

namespace qv::codec {

SubframeTarget WeightedTarget(CodecState& state, int s) {
    const Coefficients& a = state.subframeA[s];
    const Coefficients& wa = state.subframeWa[s];
    const std::span<const float> speech(state.speech.data() + SubframeLength * s, SubframeLength);
    // The weighting filter on the residual and the ringing of the synthesis
    // memory (zero input, on a copy) share the filter, so they run side by side.
    std::array<SubframeVector, 2> out;
    std::array<FilterMemory, 2> memory{state.weightedMemory, state.synthesisMemory};
    state.stages->filterResidualAndRinging(speech.data(), a, state.residualMemory, wa, memory, out);
    state.weightedMemory = memory[0];
    SubframeTarget result{out[0], memory[1]};
    const SubframeVector& ringing = out[1];
    for (int n = 0; n < SubframeLength; ++n)
        result.target[n] -= ringing[n];
    return result;
}

}  // namespace qv::codec
