// What the decoder knows about a frame besides its speech, as the inputs of the
// learned postfilter: the frame's coefficients and energy, and each subframe's
// long-term predictor lag and excitation level. The training tool writes the
// same values, so both sides see one definition.
#pragma once

#include <array>

#include "codec/codec_state.h"

namespace qv::codec {

// Frame: the ten reflection coefficients and the log energy. Subframe: whether it
// has a lag, the lag as a share of the largest, and the excitation's log level.
inline constexpr int FrameSideFeatures = Order + 1;
inline constexpr int SubframeSideFeatures = 3;
inline constexpr int SideFeatureCount = FrameSideFeatures + SubframeCount * SubframeSideFeatures;

using SideFeatures = std::array<float, SideFeatureCount>;

// lags[s] is subframe s's lag, 0 for none.
SideFeatures FrameSideFeaturesOf(const LpcSet& set, const std::array<int, SubframeCount>& lags,
                                 const std::array<SubframeVector, SubframeCount>& excitation);

}  // namespace qv::codec
