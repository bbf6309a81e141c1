// The lag search's arithmetic in its two forms, the baseline (lag_search.cpp)
// and the wide one (lag_search_wide.cpp), and what the two share.
#pragma once

#include <array>

#include "codec/lag_search.h"

namespace qv::codec {

int SearchLagBaseline(const SubframeVector& target, const Coefficients& wa,
                      const ExcitationHistory& excitation);
int SearchLagWide(const SubframeVector& target, const Coefficients& wa,
                  const ExcitationHistory& excitation);

using ImpulseResponse = std::array<float, ImpulseLength>;

// The running best of the lag search: lag 0 with correlation 0 and energy 1.
struct LagScore {
    float correlation = 0.0f;
    float energy = 1.0f;
    int lag = 0;
};

// Local to each file that includes it, so that the forms never share a copy.
namespace {

// e_L(k): sample k of the stretch that starts L samples back.
inline float Stretch(const ExcitationHistory& excitation, int lag, int k) {
    return excitation[LagMax - lag + k];
}

}  // namespace

}  // namespace qv::codec
