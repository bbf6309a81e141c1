#include "codec/postfilter_network.h"

#include <cmath>
#include <cstddef>

namespace qv::codec {

namespace {

constexpr float MaxGain = 2.0f;

// y += W x with W stored input by input, so that the inner loop runs along the
// outputs and vectorises without reordering any sum. Where the codec's wide path
// is built, an AVX2 form is taken on processors that have it: with products and
// sums rounded one by one (no fused multiply-add), each output is the same in
// vectors of eight as of four.
#if QV_WIDE_VECTORS
#define QV_WIDE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QV_WIDE_CLONES
#endif
QV_WIDE_CLONES void AddProduct(const float* weights, const float* x, size_t inputs, float* y,
                               size_t outputs) {
    for (size_t j = 0; j < inputs; ++j) {
        const float xj = x[j];
        const float* column = weights + j * outputs;
        for (size_t i = 0; i < outputs; ++i)
            y[i] += column[i] * xj;
    }
}

template <size_t Inputs, size_t Outputs>
std::array<float, Outputs> Affine(const std::array<float, Inputs * Outputs>& weights,
                                  const std::array<float, Outputs>& bias,
                                  const std::array<float, Inputs>& x) {
    std::array<float, Outputs> y = bias;
    AddProduct(weights.data(), x.data(), Inputs, y.data(), Outputs);
    return y;
}

float Sigmoid(float x) {
    return 1.0f / (1.0f + std::exp(-x));
}

// The hyperbolic tangent through one exponential, a fraction of the cost of
// std::tanh. Past 9 it is 1 in float; the bound also keeps the exponential finite.
float Tanh(float x) {
    constexpr float Saturation = 9.0f;
    const float e = std::exp(2.0f * std::fmin(std::fmax(x, -Saturation), Saturation));
    return (e - 1.0f) / (e + 1.0f);
}

}  // namespace

PostfilterGains PostfilterNetwork::Step(const PostfilterFeatures& features) {
    PostfilterFeatures normalised;
    for (int j = 0; j < PostfilterInputs; ++j)
        normalised[j] = (features[j] - FeatureMean[j]) * FeatureInverseDeviation[j];

    std::array<float, PostfilterHidden> input =
        Affine<PostfilterInputs, PostfilterHidden>(InputLayerWeights, InputLayerBias, normalised);
    for (float& v : input)
        v = Tanh(v);

    // Gates in the order reset, update, candidate.
    const auto fromInput =
        Affine<PostfilterHidden, PostfilterGates>(GruInputWeights, GruInputBias, input);
    const auto fromState =
        Affine<PostfilterHidden, PostfilterGates>(GruRecurrentWeights, GruRecurrentBias, state_);
    constexpr int H = PostfilterHidden;
    for (int i = 0; i < H; ++i) {
        const float reset = Sigmoid(fromInput[i] + fromState[i]);
        const float update = Sigmoid(fromInput[H + i] + fromState[H + i]);
        const float candidate = Tanh(fromInput[2 * H + i] + reset * fromState[2 * H + i]);
        state_[i] = (1.0f - update) * candidate + update * state_[i];
    }

    PostfilterGains gains =
        Affine<PostfilterHidden, PostfilterBins>(OutputLayerWeights, OutputLayerBias, state_);
    for (float& g : gains)
        g = MaxGain * Sigmoid(g);
    return gains;
}

}  // namespace qv::codec
