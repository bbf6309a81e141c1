#include "codec/postfilter_network.h"

#include <cmath>
#include <cstddef>

namespace qv::codec {

namespace {

constexpr float MaxGain = 2.0f;

// y = bias + W x with W stored input by input, so that the inner loop runs
// along the outputs and vectorises without reordering any sum.
template <size_t Inputs, size_t Outputs>
std::array<float, Outputs> Affine(const std::array<float, Inputs * Outputs>& weights,
                                  const std::array<float, Outputs>& bias,
                                  const std::array<float, Inputs>& x) {
    std::array<float, Outputs> y = bias;
    for (size_t j = 0; j < Inputs; ++j) {
        const float xj = x[j];
        const float* column = &weights[j * Outputs];
        for (size_t i = 0; i < Outputs; ++i)
            y[i] += column[i] * xj;
    }
    return y;
}

float Sigmoid(float x) {
    return 1.0f / (1.0f + std::exp(-x));
}

}  // namespace

PostfilterGains PostfilterNetwork::Step(const PostfilterFeatures& features) {
    PostfilterFeatures normalised;
    for (int j = 0; j < PostfilterInputs; ++j)
        normalised[j] = (features[j] - FeatureMean[j]) * FeatureInverseDeviation[j];

    std::array<float, PostfilterHidden> input =
        Affine<PostfilterInputs, PostfilterHidden>(InputLayerWeights, InputLayerBias, normalised);
    for (float& v : input)
        v = std::tanh(v);

    // Gates in the order reset, update, candidate.
    const auto fromInput =
        Affine<PostfilterHidden, PostfilterGates>(GruInputWeights, GruInputBias, input);
    const auto fromState =
        Affine<PostfilterHidden, PostfilterGates>(GruRecurrentWeights, GruRecurrentBias, state_);
    constexpr int H = PostfilterHidden;
    for (int i = 0; i < H; ++i) {
        const float reset = Sigmoid(fromInput[i] + fromState[i]);
        const float update = Sigmoid(fromInput[H + i] + fromState[H + i]);
        const float candidate = std::tanh(fromInput[2 * H + i] + reset * fromState[2 * H + i]);
        state_[i] = (1.0f - update) * candidate + update * state_[i];
    }

    PostfilterGains gains =
        Affine<PostfilterHidden, PostfilterBins>(OutputLayerWeights, OutputLayerBias, state_);
    for (float& g : gains)
        g = MaxGain * Sigmoid(g);
    return gains;
}

}  // namespace qv::codec
