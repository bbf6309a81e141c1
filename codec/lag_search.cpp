#include "codec/lag_search.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "codec/filters.h"
#include "codec/lag_search_forms.h"
#include "codec/stage_table.h"

namespace qv::codec {

namespace {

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

int SearchLagBaseline(const SubframeVector& target, const Coefficients& wa,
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

int SearchLag(const SubframeVector& target, const Coefficients& wa,
              const ExcitationHistory& excitation) {
    return ChosenStages().searchLag(target, wa, excitation);
}

SubframeVector LagVector(const ExcitationHistory& excitation, int lag) {
    // The stretch, repeated from its start for a lag shorter than the subframe.
    SubframeVector b;
    const int stretch = std::min(lag, SubframeLength);
    std::copy_n(excitation.begin() + (LagMax - lag), stretch, b.begin());
    for (int n = stretch; n < SubframeLength; ++n)
        b[n] = b[n - lag];
    return b;
}

}  // namespace qv::codec
