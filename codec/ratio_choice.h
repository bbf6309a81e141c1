// The choice the lag and codebook searches make among their candidates: in
// order, each candidate takes over from the best so far when its ratio c^2 / g
// is strictly larger, compared as c_best^2 g < g_best c^2, so that on equal
// ratios the earlier one stays.
#pragma once

namespace qv::codec {

// The best before the first candidate.
struct RatioStart {
    float correlation, energy;
};

inline constexpr int MaxRatioCandidates = 64;

// The index of the candidate chosen last, or -1 when none takes over from the
// start. count is at most MaxRatioCandidates. With positiveOnly, a candidate
// whose correlation is not positive never takes over.
int FirstLargestRatio(const float* correlation, const float* energy, int count, RatioStart start,
                      bool positiveOnly);

}  // namespace qv::codec
