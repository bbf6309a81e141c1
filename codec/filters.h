// The small filters and sums shared by the subframe stages. Values are stored as
// floats; every sum of products accumulates in double.
#pragma once

#include <span>

#include "codec/codec_state.h"

namespace qv::codec {

// Sum of x(n) * y(n) over the common length, in double.
double Dot(std::span<const float> x, std::span<const float> y);

// Inverse filter A(z): out(n) = in(n) + sum a_j in(n - j). memory holds the last
// 10 inputs, oldest first, and is left holding the last 10 inputs of this call.
void InverseFilter(std::span<const float> in, std::span<float> out, const Coefficients& a,
                   FilterMemory& memory);

// Synthesis filter 1 / A(z): out(n) = in(n) - sum a_j out(n - j). memory holds
// the last 10 outputs, oldest first, and is left holding the last 10 outputs.
void SynthesisFilter(std::span<const float> in, std::span<float> out, const Coefficients& a,
                     FilterMemory& memory);

// Synthesis filter from a zero memory.
void ZeroStateSynthesis(std::span<const float> in, std::span<float> out, const Coefficients& a);

}  // namespace qv::codec
