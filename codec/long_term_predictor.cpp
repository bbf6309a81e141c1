#include "codec/long_term_predictor.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "codec/filters.h"

namespace qv::codec {

namespace {

// Product of (1 - k_j^2), rounded to float after every factor.
float PredictionGain(const Coefficients& k) {
    float product = 1.0f;
    for (float kj : k)
        product = static_cast<float>(product * (1.0 - static_cast<double>(kj) * kj));
    return product;
}

void InterpolateSubframe(CodecState& state, int s) {
    const LpcSet& previous = *state.previous;
    const LpcSet& current = *state.current;
    const float t = static_cast<float>(s + 1) / 4.0f;
    const float w = t >= 0.5f ? t : 1.0f - t;
    const LpcSet* first = &previous;
    const LpcSet* second = &current;
    float energy = previous.energy;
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
    const StepDownResult reflection = StepDown(a);
    if (!reflection.unstable) {
        state.subframeEnergy[s] = energy * std::sqrt(PredictionGain(reflection.k));
    } else {
        a = first->a;
        wa = first->wa;
        state.subframeEnergy[s] = energy * std::sqrt(PredictionGain(first->k));
    }
}

using ImpulseResponse = std::array<float, ImpulseLength>;

ImpulseResponse ImpulseResponseOf(const Coefficients& wa) {
    ImpulseResponse h{};
    h[0] = 1.0f;
    for (int n = 1; n < ImpulseLength; ++n) {
        double sum = 0.0;
        for (int j = std::min(n, Order); j >= 1; --j)
            sum -= static_cast<double>(wa[j - 1]) * h[n - j];
        h[n] = static_cast<float>(sum);
    }
    return h;
}

// The running best of the lag search: lag 0 with correlation 0 and energy 1.
struct LagScore {
    float correlation = 0.0f;
    float energy = 1.0f;
    int lag = 0;
};

// Scores lag L with response y (of the first min(L, 40) samples of its stretch);
// true when it becomes the new best, a strictly larger c^2 / g with c > 0.
inline bool ScoreLag(const SubframeVector& target, const float* y, int lag, LagScore& best) {
    // Lags shorter than the subframe repeat their stretch: Y(n) = y(n) + y(n - L).
    SubframeVector folded;
    const float* periodic = y;
    if (lag < SubframeLength) {
        std::copy(y, y + SubframeLength, folded.begin());
        for (int n = lag; n < SubframeLength; ++n)
            folded[n] += y[n - lag];
        periodic = folded.data();
    }
    const std::span<const float> response(periodic, SubframeLength);
    const float c = static_cast<float>(Dot(target, response));
    const float g = static_cast<float>(Dot(response, response));
    const double bestC = best.correlation;
    if (c > 0.0f && bestC * bestC * g < static_cast<double>(best.energy) * c * c) {
        best = {c, g, lag};
        return true;
    }
    return false;
}

// e_L(k): sample k of the stretch that starts L samples back.
float Stretch(const ExcitationHistory& excitation, int lag, int k) {
    return excitation[LagMax - lag + k];
}

// The response y of the lag under test. Moving to a longer lag shifts y and adds
// the new samples' contributions; the buffer makes the shift a move of its start.
class LagResponse {
public:
    explicit LagResponse(const SubframeVector& y) { Reset(y); }

    void Reset(const SubframeVector& y) {
        start_ = Capacity - SubframeLength;
        std::copy(y.begin(), y.end(), buffer_ + start_);
    }
    const float* Values() const { return buffer_ + start_; }
    SubframeVector Copy() const {
        SubframeVector y;
        std::copy(Values(), Values() + SubframeLength, y.begin());
        return y;
    }
    // From lag L to L + step: y'(n) = y(n - step), then the step new samples of
    // the longer stretch through the 20-tap response, the last one first.
    void Advance(const ImpulseResponse& h, const ExcitationHistory& excitation, int newLag,
                 int step) {
        start_ -= step;
        float* y = buffer_ + start_;
        for (int k = step - 1; k >= 0; --k) {
            const float sample = Stretch(excitation, newLag, k);
            y[k] = h[0] * sample;
            const int end = std::min(ImpulseLength - 1, SubframeLength - k);
            for (int t = 1; t < end; ++t) {
                y[k + t] = static_cast<float>(y[k + t] + static_cast<double>(h[t]) * sample);
            }
        }
    }

private:
    // Room for the coarse pass: 31 moves of 4 samples.
    static constexpr int Capacity = SubframeLength + 4 * 32;
    float buffer_[Capacity];
    int start_ = 0;
};

// The response to the first 20 samples of the stretch of lag 20 through the
// 21-tap response. Each sample's contribution is spread over the outputs it
// reaches, in order of the samples, so every output still sums in that order.
SubframeVector FirstLagResponse(const ImpulseResponse& h, const ExcitationHistory& excitation) {
    double sum[SubframeLength] = {};
    for (int k = 0; k < LagMin; ++k) {
        const double sample = Stretch(excitation, LagMin, k);
        for (int t = 0; t < ImpulseLength; ++t)
            sum[k + t] += static_cast<double>(h[t]) * sample;
    }
    SubframeVector y;
    for (int n = 0; n < SubframeLength; ++n)
        y[n] = static_cast<float>(sum[n]);
    return y;
}

}  // namespace

void InterpolateFrame(CodecState& state) {
    for (int s = 0; s < SubframeCount - 1; ++s)
        InterpolateSubframe(state, s);
    const LpcSet& current = *state.current;
    state.subframeA[3] = current.a;
    state.subframeWa[3] = current.wa;
    state.subframeEnergy[3] = current.energy * std::sqrt(PredictionGain(current.k));
}

StepDownResult StepDown(const Coefficients& a) {
    StepDownResult result{};
    Coefficients stage = a;
    result.k[Order - 1] = stage[Order - 1];
    for (int i = Order; i >= 2; --i) {
        const double ki = result.k[i - 1];
        const double divisor = 1.0 - ki * ki;
        const Coefficients before = stage;
        for (int j = 1; j < i; ++j) {
            stage[j - 1] = static_cast<float>((before[j - 1] - ki * before[i - j - 1]) / divisor);
        }
        result.k[i - 2] = stage[i - 2];
    }
    for (float k : result.k) {
        if (!(k >= -1.0f && k < 1.0f))
            result.unstable = true;
    }
    return result;
}

SubframeVector WeightedTarget(CodecState& state, int s) {
    const Coefficients& a = state.subframeA[s];
    const Coefficients& wa = state.subframeWa[s];
    const std::span<const float> speech(state.speech.data() + SubframeLength * s, SubframeLength);
    SubframeVector residual;
    InverseFilter(speech, residual, a, state.residualMemory);
    // The weighting filter on the residual and the ringing of the synthesis
    // memory (zero input, on a copy) share the filter, so they run side by side.
    const std::array<SubframeVector, 2> in{residual, SubframeVector{}};
    std::array<SubframeVector, 2> out;
    std::array<FilterMemory, 2> memory{state.weightedMemory, state.synthesisMemory};
    SynthesisFilterChannels(in, out, wa, memory);
    state.weightedMemory = memory[0];
    SubframeVector& target = out[0];
    const SubframeVector& ringing = out[1];
    for (int n = 0; n < SubframeLength; ++n) {
        target[n] -= ringing[n];
    }
    return target;
}

int SearchLag(const SubframeVector& target, const Coefficients& wa,
              const ExcitationHistory& excitation) {
    const ImpulseResponse h = ImpulseResponseOf(wa);
    LagScore best;
    // Coarse pass in steps of 4, keeping the response of the lag before each new best.
    LagResponse y(FirstLagResponse(h, excitation));
    SubframeVector before = y.Copy(), fineStart = before;
    for (int lag = LagMin;; lag += 4) {
        if (ScoreLag(target, y.Values(), lag, best))
            fineStart = before;
        if (lag > LagMax - 4)
            break;
        before = y.Copy();
        y.Advance(h, excitation, lag + 4, 4);
    }
    if (best.lag == 0)
        return 0;
    // Fine pass in steps of 1 around the coarse best.
    const int lo = std::max(best.lag - 4, LagMin);
    const int hi = std::min(best.lag + 4, LagMax);
    y.Reset(fineStart);
    for (int lag = lo; lag <= hi; ++lag) {
        ScoreLag(target, y.Values(), lag, best);
        if (lag == hi)
            break;
        y.Advance(h, excitation, lag + 1, 1);
    }
    return best.lag;
}

SubframeVector LagVector(const ExcitationHistory& excitation, int lag) {
    SubframeVector b;
    for (int n = 0; n < SubframeLength; ++n)
        b[n] = excitation[LagMax - lag + n % lag];
    return b;
}

}  // namespace qv::codec
