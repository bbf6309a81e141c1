// The input conditioning's arithmetic in its two forms, the baseline
// (input_conditioning.cpp) and the wide one (input_conditioning_wide.cpp), and
// what the two share.
#pragma once

#include "codec/input_conditioning.h"

namespace qv::codec {

// The first filter over a block: input holds the filter's history (its T1
// taps' worth), the block, then FirstFilterSlack zeros; filtered takes the
// block's outputs.
void FirstFilterBaseline(const RateConversion& conversion, const float* input, float* filtered);
void FirstFilterWide(const RateConversion& conversion, const float* input, float* filtered);

// The interpolation to the codec rate's 160 outputs: block[n] = v(n) for the
// block and block[-j] for the values before it.
void InterpolateBaseline(const RateConversion& conversion, const float* block, float* out);
void InterpolateWide(const RateConversion& conversion, const float* block, float* out);

// Zeros after the block, so the wide filter's last lane may run past the block
// to a whole block of rows (220 samples at 11025 Hz are not a multiple of 16).
inline constexpr int FirstFilterSlack = 32;

inline constexpr int MaxUpFactor = 8;  // the interpolation filter is designed for L = 8

// Zero stuffing by L, the interpolation filter and keeping every 11th output, in
// polyphase form: output i sees only the taps that meet non-zero upsampled
// values, u(L n) = v(n). With T2 = 8 L + 1 taps, output i = 11 i / L whole
// steps of v in, at phase 11 i mod L, meets the nine values v(newest - j),
// j = 0..8, through taps phase + j L; a phase above 0 has only eight.
inline constexpr int InterpolationReach = 9;

}  // namespace qv::codec
