#include "codec/lpc_analysis.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "codec/filters.h"
#include "codec/lpc_analysis_forms.h"
#include "codec/stage_table.h"

namespace qv::codec {

namespace {

Window WindowedSpeech(const CodecState& state) {
    Window x;
    for (int n = 0; n < AnalysisLength; ++n) {
        x[n] = state.speech[AnalysisStart + n] * AnalysisWindow[n];
    }
    return x;
}

// phi(i, k) = sum x(n - i) x(n - k), n = 10..169: the first row directly, the
// rest along each diagonal by adding the sample pair that enters and removing the
// one that leaves.
Covariance CovarianceOf(const StageTable& stages, const Window& x) {
    Covariance phi;
    stages.covarianceRow(x, phi);
    for (int d = 0; d < CovarianceSize; ++d) {
        for (int i = 0; i + d < Order; ++i) {
            const int k = i + d;
            const double entering = static_cast<double>(x[Order - 1 - i]) * x[Order - 1 - k];
            const double leaving =
                static_cast<double>(x[AnalysisLength - 1 - i]) * x[AnalysisLength - 1 - k];
            phi[i + 1][k + 1] = static_cast<float>(phi[i][k] + entering - leaving);
        }
    }
    for (int i = 0; i < CovarianceSize; ++i) {
        for (int k = 0; k < i; ++k)
            phi[i][k] = phi[k][i];
    }
    return phi;
}

void QuantizeFrameEnergy(CodecState& state, double energy) {
    const Quantized q = QuantizeByTable(energy, FrameEnergyQuantizer());
    state.codes[EnergySlot] = q.code;
    state.current->energy = q.level;
}

Lattice InitialLattice(const Covariance& phi) {
    Lattice lattice;
    for (int i = 0; i < Order; ++i) {
        for (int k = 0; k < Order; ++k) {
            auto windowed = [&](int r, int s) {
                return phi[r][s] * CovarianceLagWindow[std::abs(r - s)];
            };
            lattice.f[i][k] = windowed(i, k);
            lattice.b[i][k] = windowed(i + 1, k + 1);
            lattice.c[i][k] = windowed(i, k + 1);
        }
    }
    return lattice;
}

// Stage j and every later stage take the quantised value of 0.0.
void ZeroRemainingStages(CodecState& state, int j) {
    for (; j < Order; ++j) {
        const Quantized q = QuantizeByTable(0.0, ReflectionQuantizers[j]);
        state.codes[FirstReflectionSlot + j] = q.code;
        state.current->k[j] = q.level;
    }
}

void WarnUnstable(const CodecState& state) {
    if (state.unstableFrameSink) {
        state.unstableFrameSink(state.unstableFrameContext, state.frameNumber);
    } else {
        std::fprintf(stderr, "WARNING FROM FLATV: k's unstable in frame %d\n", state.frameNumber);
    }
}

}  // namespace

void CovarianceRowBaseline(const Window& x, Covariance& phi) {
    const std::span<const float> newest(x.data() + Order, CovarianceTerms);
    for (int d = 0; d < CovarianceSize; ++d) {
        phi[0][d] = static_cast<float>(
            Dot(newest, std::span<const float>(x.data() + Order - d, CovarianceTerms)));
    }
}

// In place, pair by pair in row order: every entry a pair writes has been read
// by the pairs before it, and no pair after it reads it.
void UpdateLattice(Lattice& lattice, int m, double r) {
    const double r2 = r * r;
    for (int i = 0; i <= m; ++i) {
        for (int k = i; k <= m; ++k) {
            const double f = lattice.f[i][k], b = lattice.b[i][k];
            const double cik = lattice.c[i][k], cki = lattice.c[k][i];
            if (k <= m - 1) {
                lattice.f[i][k] = lattice.f[k][i] =
                    static_cast<float>(f + r * (cik + cki) + r2 * b);
            }
            if (i >= 1) {
                lattice.b[i - 1][k - 1] = lattice.b[k - 1][i - 1] =
                    static_cast<float>(b + r * (cik + cki) + r2 * f);
            }
            if (i <= m - 1 && k >= 1) {
                lattice.c[i][k - 1] = static_cast<float>(cik + r * (f + b) + r2 * cki);
            }
            if (k <= m - 1 && i >= 1) {
                lattice.c[k][i - 1] = static_cast<float>(cki + r * (f + b) + r2 * cik);
            }
        }
    }
}

void EndInSilence(CodecState& state) {
    QuantizeFrameEnergy(state, 0.0);
}

void EndUnstable(CodecState& state, int j) {
    ZeroRemainingStages(state, j);
    WarnUnstable(state);
}

void LatticeStagesBaseline(CodecState& state, Lattice& lattice) {
    RunLatticeStages(state, lattice);
}

Quantized QuantizeByTable(double x, QuantizerTable table) {
    const int levels = static_cast<int>(table.size() + 1) / 2;
    int code = 0;
    for (int step = levels / 2; step >= 1; step /= 2)
        code += x >= table[2 * (code + step) - 1] ? step : 0;
    return {code, table[2 * code]};
}

void FLATV(CodecState& state) {
    const Window x = WindowedSpeech(state);
    const StageTable& stages = *state.stages;
    const Covariance phi = CovarianceOf(stages, x);
    QuantizeFrameEnergy(state,
                        std::sqrt(40.0 * (static_cast<double>(phi[0][0]) + phi[Order][Order]) /
                                  (2.0 * FrameLength)));
    Lattice lattice = InitialLattice(phi);
    stages.latticeStages(state, lattice);
}

Coefficients StepUp(const Coefficients& k) {
    Coefficients a{};
    for (int i = 1; i <= Order; ++i) {
        const Coefficients before = a;
        a[i - 1] = k[i - 1];
        for (int j = 1; j < i; ++j) {
            a[j - 1] = static_cast<float>(before[j - 1] +
                                          static_cast<double>(k[i - 1]) * before[i - j - 1]);
        }
    }
    return a;
}

Coefficients ExpandBandwidth(const Coefficients& a, float gamma) {
    Coefficients wa;
    float power = 1.0f;
    for (int j = 0; j < Order; ++j) {
        power *= gamma;
        wa[j] = a[j] * power;
    }
    return wa;
}

}  // namespace qv::codec
