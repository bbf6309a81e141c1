#include "tools/train/basis_training.h"

#include <cmath>

#include "codec/filters.h"
#include "tools/train/constraints.h"

namespace qv::train {

using namespace qv::codec;

namespace {

constexpr int L = SubframeLength;
constexpr int Vectors = 2 * BasisCount;

// G(i, j) = sum over n >= max(i, j) of h(n - i) h(n - j), for i <= j.
using Gram = std::array<std::array<double, L>, L>;

Gram GramOf(const SubframeVector& h) {
    Gram g{};
    for (int delta = 0; delta < L; ++delta) {
        // C(delta, K) = sum_{k <= K} h(k + delta) h(k); G(i, i + delta) = C(delta, L - 1 - i -
        // delta).
        double c = 0.0;
        std::array<double, L> prefix{};
        for (int k = 0; k + delta < L; ++k) {
            c += static_cast<double>(h[k + delta]) * h[k];
            prefix[k] = c;
        }
        for (int i = 0; i + delta < L; ++i)
            g[i][i + delta] = g[i + delta][i] = prefix[L - 1 - i - delta];
    }
    return g;
}

// Cholesky solution of the symmetric positive definite system a x = b (a is n x n,
// row-major, overwritten).
bool CholeskySolve(std::vector<double>& a, std::vector<double>& b, int n) {
    for (int j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (int k = 0; k < j; ++k)
            d -= a[j * n + k] * a[j * n + k];
        if (!(d > 0))
            return false;
        d = std::sqrt(d);
        a[j * n + j] = d;
        for (int i = j + 1; i < n; ++i) {
            double s = a[i * n + j];
            for (int k = 0; k < j; ++k)
                s -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = s / d;
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < i; ++k)
            b[i] -= a[i * n + k] * b[k];
        b[i] /= a[i * n + i];
    }
    for (int i = n - 1; i >= 0; --i) {
        for (int k = i + 1; k < n; ++k)
            b[i] -= a[k * n + i] * b[k];
        b[i] /= a[i * n + i];
    }
    return true;
}

float& Sample(std::array<Basis, 2>& books, int unknown) {
    return books[unknown / (BasisCount * L)][unknown / L % BasisCount][unknown % L];
}

float SampleOf(const std::array<Basis, 2>& books, int unknown) {
    return books[unknown / (BasisCount * L)][unknown / L % BasisCount][unknown % L];
}

}  // namespace

BasisSample BasisSampleOf(const SubframeRecord& record) {
    BasisSample sample;
    SubframeVector impulse{};
    impulse[0] = 1.0f;
    ZeroStateSynthesis(impulse, sample.impulse, record.wa);
    const SubframeContributions& parts = record.parts;
    const double lagGain = parts.hasLag ? 0.5 * record.row[0] * parts.lagScale : 0.0;
    for (int n = 0; n < L; ++n) {
        const double lag = parts.hasLag ? lagGain * parts.weightedLag[n] : 0.0;
        sample.residual[n] = static_cast<float>(record.target[n] - lag);
    }
    const double gain[2] = {0.5 * record.row[1] * parts.code1Scale,
                            0.5 * record.row[2] * parts.code2Scale};
    const int codes[2] = {record.code1, record.code2};
    for (int book = 0; book < 2; ++book) {
        for (int m = 0; m < BasisCount; ++m) {
            const double sign = codes[book] >> m & 1 ? 1.0 : -1.0;
            sample.scale[book * BasisCount + m] = static_cast<float>(gain[book] * sign);
        }
    }
    return sample;
}

BasisAccumulator::BasisAccumulator()
    : normal_(static_cast<size_t>(BasisUnknowns) * BasisUnknowns), rhs_(BasisUnknowns) {}

void BasisAccumulator::Add(const BasisSample& sample, double weight) {
    const Gram g = GramOf(sample.impulse);
    std::array<double, L> projected{};  // F' residual
    for (int i = 0; i < L; ++i) {
        for (int n = i; n < L; ++n)
            projected[i] += static_cast<double>(sample.impulse[n - i]) * sample.residual[n];
    }
    for (int p = 0; p < Vectors; ++p) {
        const double sp = weight * sample.scale[p];
        for (int i = 0; i < L; ++i)
            rhs_[p * L + i] += sp * projected[i];
        for (int q = p; q < Vectors; ++q) {
            const double c = sp * sample.scale[q];
            for (int i = 0; i < L; ++i) {
                double* row = &normal_[static_cast<size_t>(p * L + i) * BasisUnknowns + q * L];
                for (int j = 0; j < L; ++j)
                    row[j] += c * g[i][j];
            }
        }
    }
}

void BasisAccumulator::Merge(const BasisAccumulator& other) {
    for (size_t i = 0; i < normal_.size(); ++i)
        normal_[i] += other.normal_[i];
    for (size_t i = 0; i < rhs_.size(); ++i)
        rhs_[i] += other.rhs_[i];
}

std::array<Basis, 2> BasisAccumulator::Solve(const std::array<Basis, 2>& current) const {
    auto full = [&](int r, int c) {
        return r / L <= c / L ? normal_[static_cast<size_t>(r) * BasisUnknowns + c]
                              : normal_[static_cast<size_t>(c) * BasisUnknowns + r];
    };
    std::vector<int> free;
    for (int u = 0; u < BasisUnknowns; ++u) {
        if (u % L >= FixedBasisSamples)
            free.push_back(u);
    }
    const int n = static_cast<int>(free.size());
    std::vector<double> a(static_cast<size_t>(n) * n), b(n);
    double trace = 0.0;
    for (int i = 0; i < n; ++i) {
        b[i] = rhs_[free[i]];
        for (int u = 0; u < BasisUnknowns; ++u) {
            if (u % L < FixedBasisSamples)
                b[i] -= full(free[i], u) * SampleOf(current, u);
        }
        for (int j = 0; j < n; ++j)
            a[static_cast<size_t>(i) * n + j] = full(free[i], free[j]);
        trace += a[static_cast<size_t>(i) * n + i];
    }
    // A light ridge keeps samples that no subframe decides at zero.
    for (int i = 0; i < n; ++i)
        a[static_cast<size_t>(i) * n + i] += 1e-6 * trace / n;
    std::array<Basis, 2> solved = current;
    if (!CholeskySolve(a, b, n))
        return solved;
    for (int i = 0; i < n; ++i)
        Sample(solved, free[i]) = static_cast<float>(b[i]);
    return solved;
}

std::array<Basis, 2> StepTowards(const std::array<Basis, 2>& current,
                                 const std::array<Basis, 2>& target, double step) {
    std::array<Basis, 2> next = current;
    for (int u = 0; u < BasisUnknowns; ++u) {
        if (u % L >= FixedBasisSamples) {
            const double c = SampleOf(current, u);
            Sample(next, u) = static_cast<float>(c + step * (SampleOf(target, u) - c));
        }
    }
    for (int book = 0; book < 2; ++book)
        ProjectBasis(next[book], book);
    return next;
}

}  // namespace qv::train
