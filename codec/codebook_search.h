// Codebook search: each codebook code is a sign pattern over seven basis vectors;
// all 128 codes are searched by a Gray-code walk that changes one sign per step.
// The functions here but SignsOfCode run on the process's choice of path, for
// tests and benchmarks; the encoder and the decoder call their stage table
// (stage_table.h).
#pragma once

#include <array>

#include "codec/codec_state.h"
#include "codec/tables.h"

namespace qv::codec {

using Signs = std::array<int, BasisCount>;  // +1 or -1 per basis vector

// Each basis vector through the weighted synthesis filter from a zero memory.
Basis FilterBasis(const Basis& basis, const Coefficients& wa);

// The filtered bases of both codebooks and, when there is a lag vector, its
// weighted version b', all through the weighted synthesis filter from a zero
// memory in one pass: the values FilterBasis and ZeroStateSynthesis give one by
// one, with the filter's steps side by side.
struct FilteredSubframeVectors {
    Basis codebook1, codebook2;
    SubframeVector weightedLag;  // zeros when there is no lag vector
};
FilteredSubframeVectors FilterSubframeVectors(const SubframeVector* lagVector,
                                              const Coefficients& wa,
                                              const SearchTables& tables = BuiltInSearchTables);

// Removes from every vector of q its projection on ref, in place.
void Orthogonalize(const SubframeVector& ref, Basis& q);

// The code (0..127) whose filtered code vector has the largest squared
// correlation with the target per unit energy, with a positive correlation.
int SearchCodebook(const SubframeVector& target, const Basis& q);

// theta_m = +1 when bit m - 1 of the code is set, else -1.
Signs SignsOfCode(int code);

// u = sum theta_m v_m, added in the order m = 1..7.
SubframeVector CombineBasis(const Basis& vectors, const Signs& signs);

// The same sum accumulated in double and rounded once: the filtered code vector
// from the filtered basis.
SubframeVector CombineFiltered(const Basis& filtered, const Signs& signs);

}  // namespace qv::codec
