#include "codec/subframe_interpolation.h"

#include <algorithm>
#include <cmath>

#include "codec/loop_hints.h"
#include "codec/stage_table.h"
#include "codec/subframe_interpolation_forms.h"

namespace qv::codec {

namespace {

// Product of (1 - k_j^2) of each set, rounded to float after every factor. The
// sets' products are independent chains, computed side by side.
template <size_t Sets>
std::array<float, Sets> PredictionGains(const std::array<const Coefficients*, Sets>& k) {
    std::array<float, Sets> product;
    product.fill(1.0f);
    for (int j = 0; j < Order; ++j) {
        for (size_t c = 0; c < Sets; ++c) {
            const double kj = (*k[c])[j];
            product[c] = static_cast<float>(product[c] * (1.0 - kj * kj));
        }
    }
    return product;
}

// The reflection coefficients of several coefficient sets side by side. Each
// set's recursion is a chain of divisions, each stage waiting for the last; the
// sets are independent, so running them together keeps the divider busy.
template <size_t Sets>
std::array<StepDownResult, Sets> StepDownSets(const std::array<Coefficients, Sets>& a) {
    // stage[j][c]: a_(j+1) of set c at the current stage, a float held as a double.
    double stage[Order][Sets];
    for (int j = 0; j < Order; ++j) {
        for (size_t c = 0; c < Sets; ++c)
            stage[j][c] = a[c][j];
    }
    std::array<StepDownResult, Sets> result{};
    QV_UNROLL(9)
    for (int i = Order; i >= 2; --i) {
        double ki[Sets], divisor[Sets];
        for (size_t c = 0; c < Sets; ++c) {
            ki[c] = stage[i - 1][c];
            divisor[c] = 1.0 - ki[c] * ki[c];
        }
        // a_j and a_(i-j) of the stage give each other's next value.
        QV_UNROLL(5)
        for (int j = 1; j <= i - j; ++j) {
            for (size_t c = 0; c < Sets; ++c) {
                const double low = stage[j - 1][c], high = stage[i - j - 1][c];
                stage[j - 1][c] = static_cast<float>((low - ki[c] * high) / divisor[c]);
                if (j < i - j)
                    stage[i - j - 1][c] = static_cast<float>((high - ki[c] * low) / divisor[c]);
            }
        }
    }
    for (size_t c = 0; c < Sets; ++c) {
        for (int j = 0; j < Order; ++j)
            SetReflection(result[c], j, stage[j][c]);
    }
    return result;
}

// The set given the larger weight in subframe s (0..2) and the subframe's
// energy before the prediction gain; fills subframeA and subframeWa.
const LpcSet& InterpolateCoefficients(CodecState& state, int s, float& energy) {
    const LpcSet& previous = *state.previous;
    const LpcSet& current = *state.current;
    const float t = static_cast<float>(s + 1) / 4.0f;
    const float w = t >= 0.5f ? t : 1.0f - t;
    const LpcSet* first = &previous;
    const LpcSet* second = &current;
    energy = previous.energy;
    if (s == 1) {
        if (previous.energy < current.energy)
            std::swap(first, second);
        energy =
            static_cast<float>(std::sqrt(static_cast<double>(previous.energy) * current.energy));
    } else if (s == 2) {
        std::swap(first, second);
        energy = current.energy;
    }
    Coefficients& a = state.subframeA[s];
    Coefficients& wa = state.subframeWa[s];
    for (int j = 0; j < Order; ++j) {
        a[j] = static_cast<float>(static_cast<double>(w) * first->a[j] + (1.0 - w) * second->a[j]);
        wa[j] =
            static_cast<float>(static_cast<double>(w) * first->wa[j] + (1.0 - w) * second->wa[j]);
    }
    return *first;
}

}  // namespace

std::array<StepDownResult, 3> StepDownThreeBaseline(const std::array<Coefficients, 3>& a) {
    return StepDownSets(a);
}

void InterpolateFrame(CodecState& state) {
    constexpr int Interpolated = SubframeCount - 1;
    std::array<const LpcSet*, Interpolated> first;
    std::array<float, SubframeCount> energy;
    std::array<Coefficients, Interpolated> a;
    for (int s = 0; s < Interpolated; ++s) {
        first[s] = &InterpolateCoefficients(state, s, energy[s]);
        a[s] = state.subframeA[s];
    }
    // An unstable mixture falls back to the first set's coefficients.
    const std::array<StepDownResult, Interpolated> reflection = state.stages->stepDownThree(a);
    const LpcSet& current = *state.current;
    std::array<const Coefficients*, SubframeCount> k;
    for (int s = 0; s < Interpolated; ++s) {
        k[s] = &reflection[s].k;
        if (reflection[s].unstable) {
            state.subframeA[s] = first[s]->a;
            state.subframeWa[s] = first[s]->wa;
            k[s] = &first[s]->k;
        }
    }
    k[3] = &current.k;
    energy[3] = current.energy;
    state.subframeA[3] = current.a;
    state.subframeWa[3] = current.wa;
    const std::array<float, SubframeCount> gain = PredictionGains(k);
    for (int s = 0; s < SubframeCount; ++s)
        state.subframeEnergy[s] = energy[s] * std::sqrt(gain[s]);
}

StepDownResult StepDown(const Coefficients& a) {
    return StepDownSets(std::array<Coefficients, 1>{a})[0];
}

}  // namespace qv::codec
