#include "codec/postfilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

#include "codec/filters.h"
#include "codec/lpc_analysis.h"
#include "codec/stage_table.h"

namespace qv::codec {

namespace {

// Samples of the formant filter's impulse response that set the tilt.
constexpr int TiltResponseLength = 20;
// Below this energy a subframe is silence and the level correction holds.
constexpr double SilentEnergy = 1e-12;

// r1 / r0 of x: its normalised first correlation, 0 for silence. Positive
// when x leans toward the low frequencies.
double FirstCorrelation(std::span<const float> x) {
    double r0 = 0.0, r1 = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        r0 += static_cast<double>(x[n]) * x[n];
        if (n >= 1)
            r1 += static_cast<double>(x[n]) * x[n - 1];
    }
    return r0 > SilentEnergy ? r1 / r0 : 0.0;
}

// y(n) = x(n) - mu x(n - 1): a first-order lift of the high frequencies.
// last holds x(-1) on entry and the subframe's last input after.
void LiftHighs(const SubframeVector& x, float mu, float& last, SubframeVector& y) {
    for (int n = 0; n < SubframeLength; ++n) {
        const float before = n == 0 ? last : x[n - 1];
        y[n] = x[n] - mu * before;
    }
    last = x[SubframeLength - 1];
}

}  // namespace

Postfilter::Postfilter(const PostfilterSettings& settings, const StageTable& stages)
    : settings_(settings), stages_(&stages) {}

float Postfilter::TiltOf(const Coefficients& numerator, const Coefficients& denominator) const {
    // Impulse response h of A(z/gn) / A(z/gd), then its normalised first correlation.
    float h[TiltResponseLength];
    for (int n = 0; n < TiltResponseLength; ++n) {
        double sum = n == 0 ? 1.0 : 0.0;
        if (n >= 1 && n <= Order)
            sum += numerator[n - 1];
        for (int j = 1; j <= Order && j <= n; ++j)
            sum -= static_cast<double>(denominator[j - 1]) * h[n - j];
        h[n] = static_cast<float>(sum);
    }
    const double k = FirstCorrelation(h);
    return k > 0.0 ? static_cast<float>(settings_.tiltFactor * k) : 0.0f;
}

void Postfilter::EmphasizePitch(const SubframeVector& in, SubframeVector& out, int lag) {
    std::copy(in.begin(), in.end(), speech_.begin() + HistoryLength);
    const std::span<const float> now(speech_.data() + HistoryLength, SubframeLength);
    // The pitch: the lag near the transmitted one with the best normalised
    // positive correlation.
    int pitch = 0;
    double bestC = 0.0, bestE = 1.0;
    if (lag != 0) {
        const int lo = std::max(lag - PitchSpread, LagMin - PitchSpread);
        for (int t = lo; t <= lag + PitchSpread; ++t) {
            const std::span<const float> past(speech_.data() + HistoryLength - t, SubframeLength);
            const double c = Dot(now, past), e = Dot(past, past);
            if (c > 0.0 && e > SilentEnergy && c * c * bestE > bestC * bestC * e) {
                pitch = t;
                bestC = c;
                bestE = e;
            }
        }
    }
    float b = 0.0f;
    const double energy = Dot(now, now);
    if (pitch != 0 && energy > SilentEnergy) {
        const double voicing = bestC / std::sqrt(bestE * energy);
        if (voicing >= settings_.voicingThreshold)
            b = static_cast<float>(settings_.pitchFactor * std::min(1.0, bestC / bestE));
    }
    const float scale = 1.0f / (1.0f + b);
    for (int n = 0; n < SubframeLength; ++n) {
        const float delayed = pitch != 0 ? speech_[HistoryLength + n - pitch] : 0.0f;
        out[n] = scale * (in[n] + b * delayed);
    }
    std::copy(speech_.begin() + SubframeLength, speech_.end(), speech_.begin());
}

void Postfilter::Process(const SubframeVector& in, SubframeVector& out, const Coefficients& a,
                         int lag, const SubframeVector& excitation) {
    SubframeVector pitched;
    EmphasizePitch(in, pitched, lag);

    const Coefficients numerator = ExpandBandwidth(a, settings_.numeratorGamma);
    const Coefficients denominator = ExpandBandwidth(a, settings_.denominatorGamma);
    SubframeVector zeros, formant;
    stages_->inverseFilter(pitched.data(), zeros.data(), numerator, zeroMemory_, SubframeLength);
    SynthesisFilter(zeros, formant, denominator, poleMemory_);

    SubframeVector tilted, lifted;
    LiftHighs(formant, TiltOf(numerator, denominator), lastFormantOutput_, tilted);
    const float excitationTilt = static_cast<float>(std::max(0.0, FirstCorrelation(excitation)));
    LiftHighs(tilted, settings_.excitationTiltFactor * excitationTilt, lastTiltedOutput_, lifted);

    // Level correction toward the input's energy, smoothed sample by sample.
    const double inEnergy = Dot(in, in), outEnergy = Dot(lifted, lifted);
    const float target = inEnergy > SilentEnergy && outEnergy > SilentEnergy
                             ? static_cast<float>(std::sqrt(inEnergy / outEnergy))
                             : gain_;
    const float alpha = settings_.gainSmoothing;
    for (int n = 0; n < SubframeLength; ++n) {
        gain_ = alpha * gain_ + (1.0f - alpha) * target;
        out[n] = gain_ * lifted[n];
    }
}

}  // namespace qv::codec
