// The codebook search's arithmetic in its two forms, the baseline
// (codebook_search.cpp) and the wide one (codebook_search_wide.cpp), and what
// the two share.
#pragma once

#include <array>
#include <cstddef>

#include "codec/codebook_search.h"
#include "codec/ratio_choice.h"

namespace qv::codec {

FilteredSubframeVectors FilterSubframeVectorsBaseline(const SubframeVector* lagVector,
                                                      const Coefficients& wa,
                                                      const SearchTables& tables);
FilteredSubframeVectors FilterSubframeVectorsWide(const SubframeVector* lagVector,
                                                  const Coefficients& wa,
                                                  const SearchTables& tables);
void OrthogonalizeBaseline(const SubframeVector& ref, Basis& q);
void OrthogonalizeWide(const SubframeVector& ref, Basis& q);
int SearchCodebookBaseline(const SubframeVector& target, const Basis& q);
int SearchCodebookWide(const SubframeVector& target, const Basis& q);
SubframeVector CombineBasisBaseline(const Basis& vectors, const Signs& signs);
SubframeVector CombineBasisWide(const Basis& vectors, const Signs& signs);
SubframeVector CombineFilteredBaseline(const Basis& filtered, const Signs& signs);
SubframeVector CombineFilteredWide(const Basis& filtered, const Signs& signs);

// The channels of FilterSubframeVectors: the seven vectors of codebook 1, those
// of codebook 2, then the lag vector (zeros without one), each with its output.
inline constexpr size_t SubframeChannelCount = 2 * BasisCount + 1;
struct SubframeChannels {
    std::array<const float*, SubframeChannelCount> in;
    std::array<float*, SubframeChannelCount> out;
};
SubframeChannels SubframeChannelsOf(const SubframeVector* lagVector, const SearchTables& tables,
                                    FilteredSubframeVectors& filtered);

// The signs theta_1..theta_7 of the code at each row of the sign walk, whose
// code is row ^ (row >> 1) for rows 1..63.
inline constexpr std::array<std::array<double, BasisCount>, SignWalkSteps> WalkSigns = [] {
    std::array<std::array<double, BasisCount>, SignWalkSteps> signs{};
    for (int i = 0; i < SignWalkSteps; ++i) {
        const int row = i + 1, code = row ^ (row >> 1);
        for (int j = 0; j < BasisCount; ++j)
            signs[i][j] = (code >> j) & 1 ? 1.0 : -1.0;
    }
    return signs;
}();

// What the walk needs of the filtered basis: R_m = 2 <p, q_m>, D_ij = 4 <q_i, q_j>
// (0 on the diagonal), and the correlation and energy of code 0.
struct WalkTerms {
    float twiceCorrelation[BasisCount];
    float cross[BasisCount][BasisCount];
    float correlation, energy;
};

// Joins the dot products into the walk's terms; pq[m] = <p, q_m>, qq[i][j] =
// <q_i, q_j> for i <= j.
WalkTerms WalkTermsOf(const float (&pq)[BasisCount], const float (&qq)[BasisCount][BasisCount]);

// The energy change of step i: theta_m sum over j of theta_j D_mj, in the
// order j = 1..7 (the diagonal of D is 0), with the signs of the step's code.
double StepChange(const WalkTerms& terms, int i);

// The walk from code 0 through every code with the energy change of every
// step: the code chosen, with the choice among ratios of either form.
using RatioChoice = int (*)(const float* correlation, const float* energy, int count,
                            RatioStart start, bool positiveOnly);
int CodeOfWalk(const WalkTerms& terms, const double (&changes)[SignWalkSteps],
               RatioChoice firstLargestRatio);

}  // namespace qv::codec
