// LPC analysis: frame energy and reflection coefficients of the newest 170 speech
// samples by a covariance lattice, quantised stage by stage.
#pragma once

#include "codec/codec_state.h"
#include "codec/tables.h"

namespace qv::codec {

struct Quantized {
    int code;
    float level;
};

// Scalar quantiser: the code is the number of decision boundaries <= x (a value
// on a boundary takes the upper level), found by bisection.
Quantized QuantizeByTable(double x, QuantizerTable table);

// Covariance lattice over speech positions 55..224: writes slot 0 and slots 1..10
// of state.codes, current->energy and current->k. Reports an unstable lattice on
// the standard error stream.
void FLATV(CodecState& state);

// Reflection coefficients to direct-form predictor coefficients.
Coefficients StepUp(const Coefficients& k);

// wa_j = a_j * gamma^j, the power built by repeated float multiplication.
Coefficients ExpandBandwidth(const Coefficients& a, float gamma);

}  // namespace qv::codec
