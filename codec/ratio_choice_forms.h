// The ratio choice's arithmetic in its two forms, the baseline
// (ratio_choice.cpp) and the wide one (ratio_choice_wide.cpp), and what the
// two share.
#pragma once

#include <cstdint>

#include "codec/ratio_choice.h"

namespace qv::codec {

// The index of the candidate chosen last, or -1 when none takes over from the
// start. count is at most MaxRatioCandidates. With positiveOnly, a candidate
// whose correlation is not positive never takes over.
int FirstLargestRatioBaseline(const float* correlation, const float* energy, int count,
                              RatioStart start, bool positiveOnly);
int FirstLargestRatioWide(const float* correlation, const float* energy, int count,
                          RatioStart start, bool positiveOnly);

// Scanning every candidate in turn mispredicts a branch at every new best, so
// the scan visits only the candidates whose ratio is near the largest one. A
// candidate takes over only when its exact ratio exceeds the best one's, and the
// best one's is within a few roundings of the largest before it (the start's
// included). So when every energy is positive, every ratio finite and no ratio
// lies in the band just below the near ones (where roundings could decide), only
// near candidates can be chosen in the end, the first of them takes over from
// any best that is not near, and scanning the near ones alone gives the same
// choice. The margins are far wider than the roundings involved.
inline constexpr float NearRatio = 1.0f - 1e-4f, BandRatio = 1.0f - 2e-4f;

// Which candidates take part, which are near the largest ratio and which lie
// in the band below them, as a bit per candidate; ordered is false when some
// candidate taking part has an energy that is not positive or a ratio that is
// not finite, or the start's ratio lies in the band.
struct NearMasks {
    uint64_t present = 0, near = 0, inBand = 0;
    bool ordered = true;
};

// The masks of count candidates against the start's ratio (0 when that is not
// ordered), in either form.
using NearFunction = NearMasks (*)(const float* correlation, const float* energy, int count,
                                   float startRatio, bool positiveOnly);
NearMasks NearBaseline(const float* correlation, const float* energy, int count, float startRatio,
                       bool positiveOnly);

// FirstLargestRatioBaseline or Wide with the masks of near.
int FirstLargestRatioWith(NearFunction near, const float* correlation, const float* energy,
                          int count, RatioStart start, bool positiveOnly);

}  // namespace qv::codec
