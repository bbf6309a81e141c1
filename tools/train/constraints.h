// The constraints every codec table must keep, whatever training does: the
// fixed samples and rows, the magnitude and energy of each basis vector, the
// correlation between the vectors of a codebook, and the gain ranges.
#pragma once

#include <string>

#include "tools/train/table_encoder.h"

namespace qv::train {

inline constexpr int FixedBasisSamples = 3;  // samples 0..2 of every vector
inline constexpr double BasisEnergy[2] = {2.4e-5, 5.7e-5};
inline constexpr double BasisEnergyTolerance = 0.1;  // relative
inline constexpr double MaxBasisMagnitude = 0.005;   // exclusive
inline constexpr double MaxBasisCorrelation = 0.33;  // of the normalised cross product

// Normalised correlation of two vectors.
double Correlation(const codec::SubframeVector& x, const codec::SubframeVector& y);

// Brings codebook book's free samples within the constraints: exact energy,
// magnitudes below the limit, correlations a little under the limit.
void ProjectBasis(codec::Basis& basis, int book);

// Measured properties of the tables.
struct ConstraintSummary {
    double maxMagnitude = 0;
    double maxCorrelation[2] = {0, 0};
    double energyLow[2] = {1e9, 1e9}, energyHigh[2] = {0, 0};  // relative to the target
};
ConstraintSummary Summarize(const TrainableTables& tables);

// Empty when tables keep every constraint and every value that reference (the
// tables the codec is built with) fixes; otherwise the first violation.
std::string CheckTables(const TrainableTables& tables, const TrainableTables& reference);

}  // namespace qv::train
