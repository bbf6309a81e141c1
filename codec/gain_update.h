// Gain quantisation and state update: one 8-bit code for the three gains of a
// subframe, then the subframe's excitation and the filter memory it leaves.
// NormalizedGainTerms, QuantizeGains and BuildExcitation run on the process's
// choice of path, for tests and benchmarks; the encoder and the decoder call
// their stage table (stage_table.h).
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

// Sets the three normalisation factors of parts (NormalScale of b, u1 and u2
// for the expected scale; 0 for b without a lag) and returns the terms of the
// target against b', H1 and H2: NormalScale and GainTermsOf in one pass.
GainTerms NormalizedGainTerms(SubframeContributions& parts, const SubframeVector& target,
                              const SubframeVector& filteredCode1,
                              const SubframeVector& filteredCode2, float expectedScale);

// The first row with the largest score above -50.0; row 0 when no row scores
// above it (terms that are not numbers).
int QuantizeGains(const GainTerms& terms);
// The same over the given rows (the built-in table or candidates in training).
int QuantizeGains(const GainTerms& terms, const std::array<GainRow, GainRows>& rows);

// The gains of b, u1 and u2 in the excitation for one gain row: g_b (0 without a
// lag), g_1 and g_2.
struct ExcitationGains {
    float lag, code1, code2;
};
ExcitationGains ExcitationGainsOf(const GainRow& row, const SubframeContributions& parts);

// The subframe's excitation with the gains of row gainCode.
SubframeVector BuildExcitation(int gainCode, const SubframeContributions& parts);
// The same with the gains of a row given directly (the table training uses it).
SubframeVector BuildExcitation(const GainRow& row, const SubframeContributions& parts);

// The memory the weighted synthesis filter is left with after the excitation,
// without filtering it again: the filter is linear, so its last 10 outputs are
// the ringing of the memory before (ringingTail) plus the zero-state responses
// of b, u1 and u2 (b', H1 and H2) at their gains.
FilterMemory SynthesisMemoryAfter(const FilterMemory& ringingTail, const ExcitationGains& gains,
                                  const SubframeContributions& parts,
                                  const SubframeVector& filteredCode1,
                                  const SubframeVector& filteredCode2);

// Appends the excitation to the history and sets synthesisMemory to the memory
// the excitation leaves.
void AdvanceExcitationState(CodecState& state, const SubframeVector& excitation,
                            const FilterMemory& synthesisMemory);

}  // namespace qv::codec
