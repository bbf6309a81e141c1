// Perceptual weighting of a subframe's speech: the target the searches match.
#pragma once

#include "codec/codec_state.h"

namespace qv::codec {

// The target of a subframe and the last 10 samples of the ringing it removed,
// oldest first (the memory a zero input would leave in the synthesis filter).
struct SubframeTarget {
    SubframeVector target;
    FilterMemory ringingTail;
};

// The target of subframe s: the weighted speech less the ringing of the weighted
// synthesis filter. Advances residualMemory and weightedMemory.
SubframeTarget WeightedTarget(CodecState& state, int subframe);

}  // namespace qv::codec
