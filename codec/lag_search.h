// The long-term predictor: the lag search over the past excitation and the lag
// vector it chooses.
#pragma once

#include <array>

#include "codec/codec_state.h"

namespace qv::codec {

using ExcitationHistory = std::array<float, LagMax>;

// The lag (20..146) whose filtered history best matches the target, or 0 when no
// lag correlates positively with it. On the process's choice of path, for tests
// and benchmarks; the encoder calls its stage table (stage_table.h).
int SearchLag(const SubframeVector& target, const Coefficients& wa,
              const ExcitationHistory& excitation);

// The excitation L samples back, repeated when L < 40.
SubframeVector LagVector(const ExcitationHistory& excitation, int lag);

}  // namespace qv::codec
