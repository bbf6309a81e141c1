// The LPC analysis's arithmetic in its two forms, the baseline
// (lpc_analysis.cpp) and the wide one (lpc_analysis_wide.cpp), and what the two
// share.
#pragma once

#include <array>
#include <cmath>

#include "codec/codec_state.h"
#include "codec/lpc_analysis.h"
#include "codec/tables.h"

namespace qv::codec {

inline constexpr int CovarianceSize = Order + 1;
inline constexpr int CovarianceTerms = AnalysisLength - Order;  // 160

using Window = std::array<float, AnalysisLength>;  // the windowed speech
using Covariance = std::array<std::array<float, CovarianceSize>, CovarianceSize>;
using LatticeMatrix = std::array<std::array<float, Order>, Order>;

// The three running matrices of the lattice: forward, backward and cross terms.
struct Lattice {
    LatticeMatrix f, b, c;
};

// phi(0, d) = sum x(n) x(n - d), n = 10..169, d = 0..10.
void CovarianceRowBaseline(const Window& x, Covariance& phi);
void CovarianceRowWide(const Window& x, Covariance& phi);

// The ten stages of the lattice, each quantised before it shrinks the lattice:
// slots 1..10 of state.codes and current->k, or the energy of silence. The
// baseline shrinks the lattice in place.
void LatticeStagesBaseline(CodecState& state, Lattice& lattice);
void LatticeStagesWide(CodecState& state, Lattice& lattice);

// Shrinks the lattice from indices 0..m to 0..m-1 with the quantised coefficient r.
void UpdateLattice(Lattice& lattice, int m, double r);

// The two sums that give stage m's coefficient.
struct StageSums {
    float denominator;  // f(0, 0) + b(0, 0) + f(m, m) + b(m, m)
    float numerator;    // -2 (c(0, 0) + c(m, m))
};

template <typename AnyLattice>
StageSums StageSumsOf(const AnyLattice& lattice, int m) {
    return {static_cast<float>(static_cast<double>(static_cast<float>(lattice.f[0][0])) +
                               static_cast<float>(lattice.b[0][0]) +
                               static_cast<float>(lattice.f[m][m]) +
                               static_cast<float>(lattice.b[m][m])),
            static_cast<float>(-2.0 * (static_cast<double>(static_cast<float>(lattice.c[0][0])) +
                                       static_cast<float>(lattice.c[m][m])))};
}

// The ends of the lattice before its last stage: silence, whose later
// coefficients keep their codes, or an unstable stage j, whose later ones take
// the level of 0.0.
void EndInSilence(CodecState& state);
void EndUnstable(CodecState& state, int j);

// Local to each file that includes it, so that the forms never share a copy.
namespace {

// Quantises stage j (0..9) from its sums into state; false when the lattice
// ends there.
inline bool QuantizeStage(CodecState& state, int j, const StageSums& sums) {
    if (sums.denominator == 0.0f) {
        EndInSilence(state);
        return false;
    }
    if (std::abs(sums.numerator) >= sums.denominator) {
        EndUnstable(state, j);
        return false;
    }
    const Quantized q = QuantizeByTable(static_cast<double>(sums.numerator) / sums.denominator,
                                        ReflectionQuantizers[j]);
    state.codes[FirstReflectionSlot + j] = q.code;
    state.current->k[j] = q.level;
    return true;
}

}  // namespace

// The stages of either form of the lattice.
template <typename AnyLattice>
void RunLatticeStages(CodecState& state, AnyLattice& lattice) {
    for (int j = 0; j < Order; ++j) {
        const int m = Order - 1 - j;
        if (!QuantizeStage(state, j, StageSumsOf(lattice, m)))
            return;
        if (j < Order - 1)
            UpdateLattice(lattice, m, state.current->k[j]);
    }
}

}  // namespace qv::codec
