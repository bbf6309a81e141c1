// Gain quantisation and state update: one 8-bit code for the three gains of a
// subframe, then the subframe's excitation and the filter memory it leaves.
#pragma once

#include <array>

#include "codec/codec_state.h"
#include "codec/tables.h"

namespace qv::codec {

// The nine terms whose dot product with a gain-table row is the row's score.
using GainTerms = std::array<float, GainColumns>;

// The three vectors of a subframe and their normalisation factors. Without a lag
// (hasLag false) lagVector and weightedLag are unused and lagScale is 0.
struct SubframeContributions {
    bool hasLag;
    SubframeVector lagVector;    // b
    SubframeVector weightedLag;  // b'
    SubframeVector code1;        // u1
    SubframeVector code2;        // u2
    float lagScale;              // beta'
    float code1Scale;            // gamma1'
    float code2Scale;            // gamma2'
};

// RS / sqrt(energy of v), or 0 when that energy is 1e-10 or less.
float NormalScale(const SubframeVector& v, float expectedScale);

// Terms t0..t8 of the target against the filtered contributions.
GainTerms GainTermsOf(const SubframeContributions& parts, const SubframeVector& target,
                      const SubframeVector& filteredCode1, const SubframeVector& filteredCode2);

// The first row with the largest score above -50.0; row 0 when no row scores
// above it (terms that are not numbers).
int QuantizeGains(const GainTerms& terms);

// The subframe's excitation with the gains of row gainCode.
SubframeVector BuildExcitation(int gainCode, const SubframeContributions& parts);
// The same with the gains of a row given directly (the table training uses it).
SubframeVector BuildExcitation(const GainRow& row, const SubframeContributions& parts);

// Appends the excitation to the history and runs the weighted synthesis filter
// over it to advance synthesisMemory.
void AdvanceExcitationState(CodecState& state, const SubframeVector& excitation,
                            const Coefficients& wa);

}  // namespace qv::codec
