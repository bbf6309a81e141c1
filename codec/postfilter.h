// Adaptive postfilter of the decoded speech: a long-term postfilter
// (1 + b z^-T) / (1 + b) that deepens the valleys between the pitch harmonics, a
// formant postfilter A(z/gn) / A(z/gd) that deepens the valleys between the
// formants, a first-order tilt compensation of the low-pass tilt it adds, and a
// gain control that keeps the subframe's level.
#pragma once

#include "codec/codec_state.h"

namespace qv::codec {

struct PostfilterSettings {
    float numeratorGamma = 0.55f;   // gn: bandwidth of the zeros A(z/gn)
    float denominatorGamma = 0.7f;  // gd: bandwidth of the poles 1/A(z/gd)
    float tiltFactor = 0.8f;        // share of the filter's first correlation taken off
    float gainSmoothing = 0.9f;     // per-sample smoothing of the level correction
    float pitchFactor = 0.5f;       // b = pitchFactor * the optimal one-tap gain, at most 1
    float voicingThreshold = 0.5f;  // least normalised pitch correlation that counts as voiced
};

class Postfilter {
public:
    explicit Postfilter(const PostfilterSettings& settings = {});

    // Filters one subframe of decoded speech with the subframe's coefficients a
    // and its long-term predictor lag (0 for none), near which the pitch is sought.
    void Process(const SubframeVector& in, SubframeVector& out, const Coefficients& a, int lag);

private:
    // Lags around the transmitted one that the pitch search tries.
    static constexpr int PitchSpread = 3;
    static constexpr int HistoryLength = LagMax + PitchSpread;

    // The long-term postfilter of one subframe; advances the speech history.
    void EmphasizePitch(const SubframeVector& in, SubframeVector& out, int lag);
    // mu of the tilt compensation 1 - mu z^-1 for the formant filter of a.
    float TiltOf(const Coefficients& numerator, const Coefficients& denominator) const;

    PostfilterSettings settings_;
    FilterMemory zeroMemory_{};       // last inputs of A(z/gn)
    FilterMemory poleMemory_{};       // last outputs of 1/A(z/gd)
    float lastFormantOutput_ = 0.0f;  // input of the tilt filter one sample back
    float gain_ = 1.0f;               // smoothed level correction
    // Decoded speech before the postfilter: the last HistoryLength samples,
    // oldest first, then the subframe being filtered.
    std::array<float, HistoryLength + SubframeLength> speech_{};
};

}  // namespace qv::codec
