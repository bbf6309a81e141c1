// Constant tables of the built-in codec, shared read-only by every encoder. All
// values live in tables.cpp; the quantiser, codebook and gain tables are part of
// the compressed format, because a decoder needs the same ones.
#pragma once

#include <array>
#include <span>

#include "codec/constants.h"

namespace qv::codec {

// A scalar quantiser of b bits: 2^(b+1) - 1 entries, the 2^b reconstruction
// levels ascending at the even positions and the decision boundaries between
// neighbouring levels at the odd positions.
using QuantizerTable = std::span<const float>;

// Quantisers of the reflection coefficients k1..k10 (6, 5, 5, 4, 4, 3, 3, 3, 3, 2 bits).
extern const std::array<QuantizerTable, Order> ReflectionQuantizers;

// Quantiser of the frame energy (5 bits): code 0 is silence, code c >= 1 the level
// sqrt(40) * 10^((2c - 66) / 20).
QuantizerTable FrameEnergyQuantizer();

// Hamming window of the LPC analysis and the lag window of its covariance.
extern const std::array<float, AnalysisLength> AnalysisWindow;
extern const std::array<float, Order + 1> CovarianceLagWindow;

// Codebook basis vectors: bit m of a code gives the sign of vector m.
using Basis = std::array<std::array<float, SubframeLength>, BasisCount>;
extern const Basis Codebook1Basis;
extern const Basis Codebook2Basis;

// Joint gain table: row r holds, for the normalised gains (b, g1, g2) of the row,
// (2b, 2g1, 2g2, -2b*g1, -2b*g2, -2g1*g2, -b^2, -g1^2, -g2^2).
using GainRow = std::array<float, GainColumns>;
extern const std::array<GainRow, GainRows> GainTable;
// The same table by column: GainTableByColumn[i][r] = GainTable[r][i].
extern const std::array<std::array<float, GainRows>, GainColumns> GainTableByColumn;

// The tables a subframe is searched with: the built-in ones, or candidates while
// the tables are trained.
struct SearchTables {
    const Basis* book1;
    const Basis* book2;
    const std::array<GainRow, GainRows>* gainRows;
};
inline constexpr SearchTables BuiltInSearchTables{&Codebook1Basis, &Codebook2Basis, &GainTable};

// Gray-code walk over the codes 0..63 of a codebook: row i (1..63) holds the code
// i ^ (i >> 1) and the bit in which it differs from the code of row i - 1.
struct SignWalkStep {
    int code;
    int changedBit;
};
inline constexpr int SignWalkSteps = 63;
extern const std::array<SignWalkStep, SignWalkSteps> SignWalk;

// Rate conversion: first (anti-alias) filters at the input rate, and the
// interpolation filter h(0..64) for the up factor 8, whose even taps serve the
// factor 4 and every fourth tap the factor 2.
extern const std::array<float, 26> FirstFilter11025;
extern const std::array<float, 51> FirstFilter22050;
extern const std::array<float, 101> FirstFilter44100;
extern const std::array<float, MaxSecondFilterTaps> InterpolationFilter;

// Scale of 16-bit samples to about +-1 (close to, not exactly, 1/32768).
extern const float InputScale;

// Fourth-order high-pass filter at 8000 Hz: y = sum b[i] x(n-i) - sum a[i] y(n-i).
extern const std::array<float, 5> HighPassB;  // b0..b4
extern const std::array<float, 5> HighPassA;  // 1, a1..a4

}  // namespace qv::codec
