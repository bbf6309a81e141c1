// Codebook basis training: closed-loop least squares on the weighted error the
// gain search minimises. With each subframe's chosen signs, gains and
// normalisation factors held, the filtered code vectors are linear in the basis
// samples, so the error of all subframes is a quadratic form in the samples of
// both codebooks; its minimiser (the first three samples of every vector held)
// is the next basis, moved towards by a step and brought back within the
// constraints.
#pragma once

#include <array>
#include <vector>

#include "tools/train/table_encoder.h"

namespace qv::train {

// Samples of both codebooks, vector by vector: book * 7 + m, then sample n.
inline constexpr int BasisUnknowns = 2 * codec::BasisCount * codec::SubframeLength;

// What a subframe adds to the normal equations, kept until its weight is known.
struct BasisSample {
    codec::SubframeVector impulse;                   // h of 1 / A(z/gamma)
    codec::SubframeVector residual;                  // target less the scaled lag contribution
    std::array<float, 2 * codec::BasisCount> scale;  // gain * normalisation * sign per vector
};

BasisSample BasisSampleOf(const SubframeRecord& record);

class BasisAccumulator {
public:
    BasisAccumulator();
    void Add(const BasisSample& sample, double weight);
    void Merge(const BasisAccumulator& other);
    // The least-squares basis with the fixed first samples of current held.
    std::array<codec::Basis, 2> Solve(const std::array<codec::Basis, 2>& current) const;

private:
    std::vector<double> normal_;  // BasisUnknowns^2, upper blocks filled
    std::vector<double> rhs_;
};

// current + step * (target - current), brought within the constraints.
std::array<codec::Basis, 2> StepTowards(const std::array<codec::Basis, 2>& current,
                                        const std::array<codec::Basis, 2>& target, double step);

}  // namespace qv::train
