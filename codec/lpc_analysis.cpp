#include "codec/lpc_analysis.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "codec/filters.h"
#include "codec/vector_path.h"
#include "codec/wide_vectors.h"

namespace qv::codec {

namespace {

constexpr int CovarianceSize = Order + 1;
constexpr int CovarianceTerms = AnalysisLength - Order;  // 160

using Covariance = std::array<std::array<float, CovarianceSize>, CovarianceSize>;
using LatticeMatrix = std::array<std::array<float, Order>, Order>;

// The three running matrices of the lattice: forward, backward and cross terms.
struct Lattice {
    LatticeMatrix f, b, c;
};

using Window = std::array<float, AnalysisLength>;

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
void FirstRowBaseline(const Window& x, Covariance& phi) {
    const std::span<const float> newest(x.data() + Order, CovarianceTerms);
    for (int d = 0; d < CovarianceSize; ++d) {
        phi[0][d] = static_cast<float>(
            Dot(newest, std::span<const float>(x.data() + Order - d, CovarianceTerms)));
    }
}

// The eleven sums side by side over the window converted to double once: lane
// l of sum d takes the products of n = 10 + l, 14 + l, ... in order, as wide::Dot.
QV_WIDE void FirstRowWide(const Window& x, Covariance& phi) {
    alignas(32) double samples[AnalysisLength];
    for (int n = 0; n + 4 <= AnalysisLength; n += 4)
        _mm256_store_pd(samples + n, wide::Load(x.data() + n));
    for (int n = AnalysisLength - AnalysisLength % 4; n < AnalysisLength; ++n)
        samples[n] = x[n];
    wide::Doubles sums[CovarianceSize];
    for (wide::Doubles& sum : sums)
        sum = _mm256_setzero_pd();
    for (int n = Order; n < AnalysisLength; n += 4) {
        const wide::Doubles newest = _mm256_loadu_pd(samples + n);
        for (int d = 0; d < CovarianceSize; ++d)
            sums[d] = _mm256_fmadd_pd(newest, _mm256_loadu_pd(samples + n - d), sums[d]);
    }
    for (int d = 0; d < CovarianceSize; ++d)
        phi[0][d] = static_cast<float>(wide::Join(sums[d]));
}

Covariance CovarianceOf(const Window& x) {
    Covariance phi;
    if (WideVectorsInUse())
        FirstRowWide(x, phi);
    else
        FirstRowBaseline(x, phi);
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

// Shrinks the lattice from indices 0..m to 0..m-1 with the quantised coefficient r.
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

// Stage j and every later stage take the quantised value of 0.0.
void ZeroRemainingStages(CodecState& state, int j) {
    for (; j < Order; ++j) {
        const Quantized q = QuantizeByTable(0.0, ReflectionQuantizers[j]);
        state.codes[FirstReflectionSlot + j] = q.code;
        state.current->k[j] = q.level;
    }
}

// The lattice with each matrix row as doubles (each exactly a float) in whole
// vectors of four, and c also transposed, so the update runs along rows. Entries
// past the live indices hold values nothing reads.
constexpr int WideRowLength = 12;
struct WideLattice {
    // One spare row: the last row's shifted loads reach one entry into it.
    using Matrix = double[Order + 1][WideRowLength];
    alignas(32) Matrix f, b, c, ct;
};

// Every entry written, the ones past the matrices zero.
WideLattice WideLatticeOf(const Lattice& lattice) {
    WideLattice wide;
    for (int i = 0; i <= Order; ++i) {
        for (int k = 0; k < WideRowLength; ++k) {
            const bool inside = i < Order && k < Order;
            wide.f[i][k] = inside ? lattice.f[i][k] : 0.0;
            wide.b[i][k] = inside ? lattice.b[i][k] : 0.0;
            wide.c[i][k] = inside ? lattice.c[i][k] : 0.0;
            wide.ct[i][k] = inside ? lattice.c[k][i] : 0.0;
        }
    }
    return wide;
}

QV_WIDE_INLINE wide::Doubles Entries(const WideLattice::Matrix& matrix, int row, int column) {
    return _mm256_loadu_pd(&matrix[row][column]);
}

// own + r (one + two) + r^2 other, in that order, rounded to float.
QV_WIDE_INLINE wide::Doubles UpdatedEntries(wide::Doubles own, wide::Doubles one, wide::Doubles two,
                                            wide::Doubles other, wide::Doubles r,
                                            wide::Doubles r2) {
    const wide::Doubles sum = _mm256_add_pd(own, _mm256_mul_pd(r, _mm256_add_pd(one, two)));
    return wide::RoundToFloat(_mm256_add_pd(sum, _mm256_mul_pd(r2, other)));
}

QV_WIDE void UpdateLattice(WideLattice& lattice, int m, double r) {
    const wide::Doubles rr = _mm256_set1_pd(r), r2 = _mm256_set1_pd(r * r);
    const WideLattice::Matrix &f = lattice.f, &b = lattice.b, &c = lattice.c, &ct = lattice.ct;
    for (int x = 0; x < m; ++x) {
        for (int y = 0; y < m; y += 4) {
            const wide::Doubles newF = UpdatedEntries(Entries(f, x, y), Entries(c, x, y),
                                                      Entries(ct, x, y), Entries(b, x, y), rr, r2);
            const wide::Doubles newB =
                UpdatedEntries(Entries(b, x + 1, y + 1), Entries(c, x + 1, y + 1),
                               Entries(ct, x + 1, y + 1), Entries(f, x + 1, y + 1), rr, r2);
            const wide::Doubles newC =
                UpdatedEntries(Entries(c, x, y + 1), Entries(f, x, y + 1), Entries(b, x, y + 1),
                               Entries(ct, x, y + 1), rr, r2);
            const wide::Doubles newCt =
                UpdatedEntries(Entries(ct, x + 1, y), Entries(f, x + 1, y), Entries(b, x + 1, y),
                               Entries(c, x + 1, y), rr, r2);
            _mm256_storeu_pd(&lattice.f[x][y], newF);
            _mm256_storeu_pd(&lattice.b[x][y], newB);
            _mm256_storeu_pd(&lattice.c[x][y], newC);
            _mm256_storeu_pd(&lattice.ct[x][y], newCt);
        }
    }
}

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

void WarnUnstable(const CodecState& state) {
    if (state.unstableFrameSink) {
        state.unstableFrameSink(state.unstableFrameContext, state.frameNumber);
    } else {
        std::fprintf(stderr, "WARNING FROM FLATV: k's unstable in frame %d\n", state.frameNumber);
    }
}

// The ten stages, each quantised before it shrinks the lattice.
template <typename AnyLattice>
void LatticeStages(CodecState& state, AnyLattice& lattice) {
    for (int j = 0; j < Order; ++j) {
        const int m = Order - 1 - j;
        const StageSums sums = StageSumsOf(lattice, m);
        if (sums.denominator == 0.0f) {
            // Nothing to analyse: silence, and the later coefficients keep their codes.
            QuantizeFrameEnergy(state, 0.0);
            return;
        }
        if (std::abs(sums.numerator) >= sums.denominator) {
            ZeroRemainingStages(state, j);
            WarnUnstable(state);
            return;
        }
        const Quantized q = QuantizeByTable(static_cast<double>(sums.numerator) / sums.denominator,
                                            ReflectionQuantizers[j]);
        state.codes[FirstReflectionSlot + j] = q.code;
        state.current->k[j] = q.level;
        if (j < Order - 1)
            UpdateLattice(lattice, m, q.level);
    }
}

}  // namespace

Quantized QuantizeByTable(double x, QuantizerTable table) {
    const int levels = static_cast<int>(table.size() + 1) / 2;
    int code = 0;
    for (int step = levels / 2; step >= 1; step /= 2)
        code += x >= table[2 * (code + step) - 1] ? step : 0;
    return {code, table[2 * code]};
}

void FLATV(CodecState& state) {
    const Window x = WindowedSpeech(state);
    const Covariance phi = CovarianceOf(x);
    QuantizeFrameEnergy(state,
                        std::sqrt(40.0 * (static_cast<double>(phi[0][0]) + phi[Order][Order]) /
                                  (2.0 * FrameLength)));
    Lattice lattice = InitialLattice(phi);
    if (WideVectorsInUse()) {
        WideLattice wide = WideLatticeOf(lattice);
        LatticeStages(state, wide);
    } else {
        LatticeStages(state, lattice);
    }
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
