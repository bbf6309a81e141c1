#include "codec/codebook_search.h"

#include "codec/filters.h"

namespace qv::codec {

namespace {

constexpr int AllCodeBits = CodebookSize - 1;

// Squared correlation per energy of a code beats the best one strictly.
bool Beats(float correlation, float energy, float bestCorrelation, float bestEnergy) {
    const double bestC = bestCorrelation, c = correlation;
    return bestC * bestC * energy < static_cast<double>(bestEnergy) * c * c;
}

}  // namespace

Basis FilterBasis(const Basis& basis, const Coefficients& wa) {
    Basis q;
    std::array<FilterMemory, BasisCount> memory{};
    SynthesisFilterChannels(basis, q, wa, memory);
    return q;
}

void Orthogonalize(const SubframeVector& ref, Basis& q) {
    const float energy = static_cast<float>(Dot(ref, ref));
    // A zero reference has no direction to remove (and would divide by zero).
    if (energy == 0.0f)
        return;
    for (SubframeVector& vector : q) {
        const float d = static_cast<float>(Dot(ref, vector));
        const float mu = d / energy;
        for (int n = 0; n < SubframeLength; ++n) {
            vector[n] = static_cast<float>(vector[n] - static_cast<double>(mu) * ref[n]);
        }
    }
}

int SearchCodebook(const SubframeVector& target, const Basis& q) {
    float twiceCorrelation[BasisCount];        // R_m = 2 <p, q_m>
    float cross[BasisCount][BasisCount] = {};  // D_ij = 4 <q_i, q_j>, 0 on the diagonal
    double correlationSum = 0.0, energySum = 0.0;
    for (int m = 0; m < BasisCount; ++m) {
        const float pq = static_cast<float>(Dot(target, q[m]));
        twiceCorrelation[m] = 2.0f * pq;
        correlationSum -= pq;
        energySum += static_cast<float>(Dot(q[m], q[m]));
        for (int j = m + 1; j < BasisCount; ++j) {
            const float qq = static_cast<float>(Dot(q[m], q[j]));
            cross[m][j] = cross[j][m] = 4.0f * qq;
            energySum += 2.0f * qq;
        }
    }
    float correlation = static_cast<float>(correlationSum);
    float energy = static_cast<float>(energySum);
    // Start from code 0, every sign minus.
    double signs[BasisCount];
    for (double& sign : signs)
        sign = -1.0;
    int bestCode = 0;
    float bestCorrelation = correlation, bestEnergy = energy;
    for (const SignWalkStep& step : SignWalk) {
        const int m = step.changedBit;
        const bool plus = (step.code >> m) & 1;
        signs[m] = plus ? 1.0 : -1.0;
        correlation = plus ? correlation + twiceCorrelation[m] : correlation - twiceCorrelation[m];
        // Sum of theta_m theta_j D_mj over j != m (the diagonal of D is 0).
        double change = 0.0;
        for (int j = 0; j < BasisCount; ++j)
            change += signs[j] * cross[m][j];
        energy = static_cast<float>(energy + signs[m] * change);
        // Select rather than branch: which step wins is unpredictable.
        const bool better = Beats(correlation, energy, bestCorrelation, bestEnergy);
        bestCode = better ? step.code : bestCode;
        bestCorrelation = better ? correlation : bestCorrelation;
        bestEnergy = better ? energy : bestEnergy;
    }
    // A negative correlation is made positive by inverting every sign.
    return bestCorrelation < 0.0f ? bestCode ^ AllCodeBits : bestCode;
}

Signs SignsOfCode(int code) {
    Signs signs;
    for (int m = 0; m < BasisCount; ++m)
        signs[m] = (code >> m) & 1 ? 1 : -1;
    return signs;
}

SubframeVector CombineBasis(const Basis& vectors, const Signs& signs) {
    SubframeVector u;
    for (int n = 0; n < SubframeLength; ++n)
        u[n] = static_cast<float>(signs[0]) * vectors[0][n];
    for (int m = 1; m < BasisCount; ++m) {
        for (int n = 0; n < SubframeLength; ++n)
            u[n] += static_cast<float>(signs[m]) * vectors[m][n];
    }
    return u;
}

}  // namespace qv::codec
