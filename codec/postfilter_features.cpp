#include "codec/postfilter_features.h"

#include <cmath>

namespace qv::codec {

namespace {

// Keeps the logarithms of silence finite.
constexpr double LevelFloor = 1e-9;

}  // namespace

SideFeatures FrameSideFeaturesOf(const LpcSet& set, const std::array<int, SubframeCount>& lags,
                                 const std::array<SubframeVector, SubframeCount>& excitation) {
    SideFeatures features{};
    for (int j = 0; j < Order; ++j)
        features[j] = set.k[j];
    features[Order] = static_cast<float>(std::log(static_cast<double>(set.energy) + LevelFloor));
    for (int s = 0; s < SubframeCount; ++s) {
        double energy = 0.0;
        for (float v : excitation[s])
            energy += static_cast<double>(v) * v;
        float* at = &features[FrameSideFeatures + SubframeSideFeatures * s];
        at[0] = lags[s] != 0 ? 1.0f : 0.0f;
        at[1] = static_cast<float>(lags[s]) / LagMax;
        at[2] = static_cast<float>(std::log(energy / SubframeLength + LevelFloor));
    }
    return features;
}

}  // namespace qv::codec
