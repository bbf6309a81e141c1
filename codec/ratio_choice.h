// The choice the lag and codebook searches make among their candidates: in
// order, each candidate takes over from the best so far when its ratio c^2 / g
// is strictly larger, compared as c_best^2 g < g_best c^2, so that on equal
// ratios the earlier one stays. The baseline and the wide searches call
// the choice's baseline and wide forms (ratio_choice_forms.h).
#pragma once

namespace qv::codec {

// The best before the first candidate.
struct RatioStart {
    float correlation, energy;
};

inline constexpr int MaxRatioCandidates = 64;

}  // namespace qv::codec
