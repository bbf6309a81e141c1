// Gain-table training: a generalised Lloyd iteration on the gain search's own
// weighted error. Every subframe contributes its nine terms; the search assigns
// it to a row, and a row's centroid is the gain triple that minimises the
// weighted error of its subframes (3 x 3 normal equations).
#pragma once

#include <array>
#include <vector>

#include "codec/gain_update.h"
#include "tools/train/table_encoder.h"

namespace qv::train {

// One subframe as the gain search saw it.
struct GainObservation {
    codec::GainTerms terms;
    float weight;        // the subframe's share of the training error
    float targetEnergy;  // <p, p>
};

// The rows whose gains are part of the format and never change.
inline constexpr std::array<int, 13> FixedGainRows = {0,   1,   2,   3,   4,   5,  64,
                                                      127, 128, 200, 237, 254, 255};
bool IsFixedGainRow(int row);

// Lowest and highest normalised gain of each column (the highest is row 237's).
struct GainBounds {
    GainTriple low, high;
};
GainBounds GainBoundsOf(const GainTriples& gains);

// Weighted error of the observations when each takes the row the search picks.
double GainError(const std::vector<GainObservation>& observations, const GainTriples& gains);

// Runs Lloyd iterations on gains in place; fixed rows stay, free rows stay within
// the bounds and below row 237. Returns the weighted error after the last one.
double LloydIterations(const std::vector<GainObservation>& observations, GainTriples& gains,
                       int iterations);

}  // namespace qv::train
