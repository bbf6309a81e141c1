// The subframe interpolation's arithmetic in its two forms, the baseline
// (subframe_interpolation.cpp) and the wide one (subframe_interpolation_wide.cpp).
#pragma once

#include <array>

#include "codec/subframe_interpolation.h"

namespace qv::codec {

// The reflection coefficients of three coefficient sets.
std::array<StepDownResult, 3> StepDownThreeBaseline(const std::array<Coefficients, 3>& a);
std::array<StepDownResult, 3> StepDownThreeWide(const std::array<Coefficients, 3>& a);

// Local to each file that includes it, so that the forms never share a copy.
namespace {

// k_(j+1) from the last stage value of a_(j+1); the result is unstable when a k
// lies outside -1 <= k < 1 or is not a number.
inline void SetReflection(StepDownResult& result, int j, double stage) {
    const float k = static_cast<float>(stage);
    result.k[j] = k;
    if (!(k >= -1.0f && k < 1.0f))
        result.unstable = true;
}

}  // namespace

}  // namespace qv::codec
