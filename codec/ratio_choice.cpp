#include "codec/ratio_choice.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "codec/ratio_choice_forms.h"

namespace qv::codec {

namespace {

// Whether a candidate takes over: each side is one rounding of an exact
// product of three floats, so the squares can be formed first.
bool TakesOver(double square, float energy, double bestSquare, float bestEnergy) {
    return bestSquare * energy < bestEnergy * square;
}

// The rule applied in order to the candidates whose bit is set (every one
// of them with a positive correlation when only those take part).
int ScanCandidates(const float* correlation, const float* energy, uint64_t candidates,
                   RatioStart start) {
    int best = -1;
    double bestSquare = static_cast<double>(start.correlation) * start.correlation;
    float bestEnergy = start.energy;
    for (; candidates != 0; candidates &= candidates - 1) {
        const int i = std::countr_zero(candidates);
        const double square = static_cast<double>(correlation[i]) * correlation[i];
        if (TakesOver(square, energy[i], bestSquare, bestEnergy)) {
            best = i;
            bestSquare = square;
            bestEnergy = energy[i];
        }
    }
    return best;
}

}  // namespace

NearMasks NearBaseline(const float* correlation, const float* energy, int count, float startRatio,
                       bool positiveOnly) {
    float ratio[MaxRatioCandidates];
    NearMasks masks;
    float largest = startRatio;
    for (int i = 0; i < count; ++i) {
        if (positiveOnly && !(correlation[i] > 0.0f))
            continue;
        masks.present |= uint64_t{1} << i;
        ratio[i] = correlation[i] * correlation[i] / energy[i];
        masks.ordered &= energy[i] > 0.0f && ratio[i] <= std::numeric_limits<float>::max();
        largest = std::max(largest, ratio[i]);
    }
    for (uint64_t left = masks.present; left != 0; left &= left - 1) {
        const int i = std::countr_zero(left);
        const bool near = ratio[i] >= largest * NearRatio;
        masks.near |= static_cast<uint64_t>(near) << i;
        masks.inBand |= static_cast<uint64_t>(!near && ratio[i] >= largest * BandRatio) << i;
    }
    masks.ordered &= !(startRatio < largest * NearRatio && startRatio >= largest * BandRatio);
    return masks;
}

int FirstLargestRatioWith(NearFunction near, const float* correlation, const float* energy,
                          int count, RatioStart start, bool positiveOnly) {
    const float startRatio = start.correlation * start.correlation / start.energy;
    const bool startOrdered =
        start.energy > 0.0f && startRatio <= std::numeric_limits<float>::max();
    const NearMasks masks =
        near(correlation, energy, count, startOrdered ? startRatio : 0.0f, positiveOnly);
    const bool narrow = startOrdered && masks.ordered && masks.inBand == 0;
    return ScanCandidates(correlation, energy, narrow ? masks.near : masks.present, start);
}

int FirstLargestRatioBaseline(const float* correlation, const float* energy, int count,
                              RatioStart start, bool positiveOnly) {
    return FirstLargestRatioWith(NearBaseline, correlation, energy, count, start, positiveOnly);
}

}  // namespace qv::codec
