// The learned postfilter's trained weights (codec/postfilter_weights.cpp, made
// by tools/train-postfilter) and the sizes of its layers.
#pragma once

#include <array>

#include "codec/constants.h"
#include "codec/postfilter_features.h"

namespace qv::codec {

inline constexpr int PostfilterWindow = 2 * FrameLength;         // 40 ms, hop one frame
inline constexpr int PostfilterBins = PostfilterWindow / 2 + 1;  // 161
// Whether the network also sees the classic postfilter's output of each frame,
// as the log ratio of its power spectrum to the decoded speech's, after the side
// features (tools/train-postfilter --classic-input). The weights' sizes must agree.
inline constexpr bool PostfilterSeesClassic = false;
inline constexpr int PostfilterClassicInputs = PostfilterSeesClassic ? PostfilterBins : 0;
inline constexpr int PostfilterInputs = PostfilterBins + SideFeatureCount + PostfilterClassicInputs;
inline constexpr int PostfilterHidden = 192;
inline constexpr int PostfilterGates = 3 * PostfilterHidden;  // reset, update, candidate

// Normalisation of the inputs: (x - mean) * inverse deviation.
extern const std::array<float, PostfilterInputs> FeatureMean;
extern const std::array<float, PostfilterInputs> FeatureInverseDeviation;
// Matrices input by input: entry [j * outputs + i] weighs input j in output i.
extern const std::array<float, PostfilterInputs * PostfilterHidden> InputLayerWeights;
extern const std::array<float, PostfilterHidden> InputLayerBias;
extern const std::array<float, PostfilterHidden * PostfilterGates> GruInputWeights;
extern const std::array<float, PostfilterGates> GruInputBias;
extern const std::array<float, PostfilterHidden * PostfilterGates> GruRecurrentWeights;
extern const std::array<float, PostfilterGates> GruRecurrentBias;
extern const std::array<float, PostfilterHidden * PostfilterBins> OutputLayerWeights;
extern const std::array<float, PostfilterBins> OutputLayerBias;

}  // namespace qv::codec
