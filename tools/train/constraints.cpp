#include "tools/train/constraints.h"

#include <algorithm>
#include <cmath>

#include "tools/train/gain_training.h"

namespace qv::train {

using namespace qv::codec;

namespace {

constexpr int L = SubframeLength;
constexpr double CorrelationGoal = 0.32;
constexpr double MagnitudeGoal = 0.0049;

double Dot(const SubframeVector& x, const SubframeVector& y, int from = 0) {
    double sum = 0.0;
    for (int n = from; n < L; ++n)
        sum += static_cast<double>(x[n]) * y[n];
    return sum;
}

void ScaleTailToEnergy(SubframeVector& v, double energy) {
    const double head = Dot(v, v) - Dot(v, v, FixedBasisSamples);
    const double tail = Dot(v, v, FixedBasisSamples);
    if (tail <= 0 || energy <= head)
        return;
    const double factor = std::sqrt((energy - head) / tail);
    for (int n = FixedBasisSamples; n < L; ++n)
        v[n] = static_cast<float>(v[n] * factor);
}

// Moves the tails of two vectors apart until their correlation is the goal.
void Decorrelate(SubframeVector& x, SubframeVector& y) {
    const double c = Dot(x, y), limit = CorrelationGoal * std::sqrt(Dot(x, x) * Dot(y, y));
    if (std::abs(c) <= limit)
        return;
    const double excess = c - std::copysign(limit, c);
    const SubframeVector x0 = x, y0 = y;
    const double xt = Dot(x0, x0, FixedBasisSamples), yt = Dot(y0, y0, FixedBasisSamples);
    // Half the excess from each: x -= mu_x tail(y), y -= mu_y tail(x).
    const double mux = 0.5 * excess / yt, muy = 0.5 * excess / xt;
    for (int n = FixedBasisSamples; n < L; ++n) {
        x[n] = static_cast<float>(x0[n] - mux * y0[n]);
        y[n] = static_cast<float>(y0[n] - muy * x0[n]);
    }
}

bool Within(const Basis& basis, int book) {
    for (int m = 0; m < BasisCount; ++m) {
        const double e = Dot(basis[m], basis[m]);
        if (std::abs(e / BasisEnergy[book] - 1) > 1e-3)
            return false;
        for (float s : basis[m]) {
            if (!(std::abs(s) < MaxBasisMagnitude))
                return false;
        }
        for (int j = m + 1; j < BasisCount; ++j) {
            if (std::abs(Correlation(basis[m], basis[j])) >
                0.5 * (CorrelationGoal + MaxBasisCorrelation))
                return false;
        }
    }
    return true;
}

std::string CheckBasis(const Basis& basis, const Basis& reference, int book) {
    for (int m = 0; m < BasisCount; ++m) {
        const std::string name =
            "codebook " + std::to_string(book + 1) + " vector " + std::to_string(m + 1);
        for (int n = 0; n < FixedBasisSamples; ++n) {
            if (basis[m][n] != reference[m][n])
                return name + ": a fixed sample changed";
        }
        for (float s : basis[m]) {
            if (!(std::abs(s) < MaxBasisMagnitude))
                return name + ": a sample too large";
        }
        if (!(std::abs(Dot(basis[m], basis[m]) / BasisEnergy[book] - 1) <= BasisEnergyTolerance))
            return name + ": energy off";
        for (int j = m + 1; j < BasisCount; ++j) {
            if (!(std::abs(Correlation(basis[m], basis[j])) <= MaxBasisCorrelation))
                return name + ": too correlated with vector " + std::to_string(j + 1);
        }
    }
    return "";
}

std::string CheckGains(const GainTriples& gains, const GainTriples& reference) {
    const GainBounds bounds = GainBoundsOf(reference);
    for (int r = 0; r < GainRows; ++r) {
        const std::string name = "gain row " + std::to_string(r);
        if (IsFixedGainRow(r)) {
            if (gains[r] != reference[r])
                return name + ": a fixed row changed";
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            if (!(gains[r][i] >= bounds.low[i] && gains[r][i] < reference[237][i]))
                return name + ": a gain out of range";
        }
    }
    return "";
}

}  // namespace

double Correlation(const SubframeVector& x, const SubframeVector& y) {
    const double e = Dot(x, x) * Dot(y, y);
    return e > 0 ? Dot(x, y) / std::sqrt(e) : 0.0;
}

void ProjectBasis(Basis& basis, int book) {
    for (int round = 0; round < 500 && !(round > 0 && Within(basis, book)); ++round) {
        for (int m = 0; m < BasisCount; ++m) {
            for (int j = m + 1; j < BasisCount; ++j)
                Decorrelate(basis[m], basis[j]);
        }
        for (SubframeVector& v : basis) {
            for (int n = FixedBasisSamples; n < L; ++n)
                v[n] = std::clamp(v[n], static_cast<float>(-MagnitudeGoal),
                                  static_cast<float>(MagnitudeGoal));
            ScaleTailToEnergy(v, BasisEnergy[book]);
        }
    }
}

ConstraintSummary Summarize(const TrainableTables& tables) {
    ConstraintSummary summary;
    for (int book = 0; book < 2; ++book) {
        const Basis& basis = tables.books[book];
        for (int m = 0; m < BasisCount; ++m) {
            const double e = Dot(basis[m], basis[m]) / BasisEnergy[book];
            summary.energyLow[book] = std::min(summary.energyLow[book], e);
            summary.energyHigh[book] = std::max(summary.energyHigh[book], e);
            for (float s : basis[m])
                summary.maxMagnitude = std::max(summary.maxMagnitude, std::abs(double(s)));
            for (int j = m + 1; j < BasisCount; ++j) {
                summary.maxCorrelation[book] = std::max(summary.maxCorrelation[book],
                                                        std::abs(Correlation(basis[m], basis[j])));
            }
        }
    }
    return summary;
}

std::string CheckTables(const TrainableTables& tables, const TrainableTables& reference) {
    for (int book = 0; book < 2; ++book) {
        const std::string problem = CheckBasis(tables.books[book], reference.books[book], book);
        if (!problem.empty())
            return problem;
    }
    return CheckGains(tables.gains, reference.gains);
}

}  // namespace qv::train
