#include "codec/postfilter.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "codec/filters.h"
#include "codec/lpc_analysis.h"

namespace qv::codec {

namespace {

// Samples of the formant filter's impulse response that set the tilt.
constexpr int TiltResponseLength = 20;
// Below this energy a subframe is silence and the level correction holds.
constexpr double SilentEnergy = 1e-12;

// The normalised first correlation of the excitation, when positive: how much it
// leans toward the low frequencies.
float LowTiltOf(const SubframeVector& excitation) {
    double r0 = 0.0, r1 = 0.0;
    for (int n = 0; n < SubframeLength; ++n) {
        r0 += static_cast<double>(excitation[n]) * excitation[n];
        if (n >= 1)
            r1 += static_cast<double>(excitation[n]) * excitation[n - 1];
    }
    return r0 > SilentEnergy && r1 > 0.0 ? static_cast<float>(r1 / r0) : 0.0f;
}

}  // namespace

Postfilter::Postfilter(const PostfilterSettings& settings) : settings_(settings) {}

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
    double r0 = 0.0, r1 = 0.0;
    for (int n = 0; n < TiltResponseLength; ++n) {
        r0 += static_cast<double>(h[n]) * h[n];
        if (n >= 1)
            r1 += static_cast<double>(h[n]) * h[n - 1];
    }
    const double k = r1 / r0;  // r0 >= 1: h(0) is 1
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
    InverseFilter(pitched, zeros, numerator, zeroMemory_);
    SynthesisFilter(zeros, formant, denominator, poleMemory_);

    const float mu = TiltOf(numerator, denominator);
    SubframeVector tilted;
    for (int n = 0; n < SubframeLength; ++n) {
        const float before = n == 0 ? lastFormantOutput_ : formant[n - 1];
        tilted[n] = formant[n] - mu * before;
    }
    lastFormantOutput_ = formant[SubframeLength - 1];

    const float lift = settings_.excitationTiltFactor * LowTiltOf(excitation);
    SubframeVector lifted;
    for (int n = 0; n < SubframeLength; ++n) {
        const float before = n == 0 ? lastTiltedOutput_ : tilted[n - 1];
        lifted[n] = tilted[n] - lift * before;
    }
    lastTiltedOutput_ = tilted[SubframeLength - 1];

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
