// Adaptive postfilter of the decoded speech: a long-term postfilter
// (1 + b z^-T) / (1 + b) that deepens the valleys between the pitch harmonics, a
// formant postfilter A(z/gn) / A(z/gd) that deepens the valleys between the
// formants, a first-order tilt compensation of the low-pass tilt it adds, a
// first-order lift of the high frequencies that the coded excitation lacks, and a
// gain control that keeps the subframe's level.
#pragma once

#include "codec/codec_state.h"

namespace qv::codec {

// Chosen by the perceptual score of bench/perceptual_quality on both
// development sets of bench/quality (bench/postfilter_choice): a formant
// postfilter a little milder than the usual 0.55 / 0.7, no lift of the high
// frequencies (both lifts lowered the score on every file though they lower the
// log-spectral distance), a slow level correction and a moderate long-term
// postfilter on strongly voiced subframes.
struct PostfilterSettings {
    float numeratorGamma = 0.6f;    // gn: bandwidth of the zeros A(z/gn)
    float denominatorGamma = 0.7f;  // gd: bandwidth of the poles 1/A(z/gd)
    float tiltFactor = 0.0f;        // share of the filter's first correlation taken off
    // Share of the excitation's first correlation taken off: at low rates the
    // analysis-by-synthesis loop codes the weak high frequencies with too little
    // energy, which leaves the excitation tilted toward the low ones.
    float excitationTiltFactor = 0.0f;
    float gainSmoothing = 0.95f;    // per-sample smoothing of the level correction
    float pitchFactor = 0.25f;      // b = pitchFactor * the optimal one-tap gain, at most 1
    float voicingThreshold = 0.8f;  // least normalised pitch correlation that counts as voiced
};

class Postfilter {
public:
    // Its filters compute in the form of stages: by default the process's choice
    // when the postfilter is made; a decoder hands it its own table.
    explicit Postfilter(const PostfilterSettings& settings = {},
                        const StageTable& stages = ChosenStages());

    // Filters one subframe of decoded speech with the subframe's coefficients a,
    // its long-term predictor lag (0 for none), near which the pitch is sought,
    // and the excitation that the speech was synthesised from.
    void Process(const SubframeVector& in, SubframeVector& out, const Coefficients& a, int lag,
                 const SubframeVector& excitation);

private:
    // Lags around the transmitted one that the pitch search tries.
    static constexpr int PitchSpread = 3;
    static constexpr int HistoryLength = LagMax + PitchSpread;

    // The long-term postfilter of one subframe; advances the speech history.
    void EmphasizePitch(const SubframeVector& in, SubframeVector& out, int lag);
    // mu of the tilt compensation 1 - mu z^-1 for the formant filter of a.
    float TiltOf(const Coefficients& numerator, const Coefficients& denominator) const;

    PostfilterSettings settings_;
    const StageTable* stages_;
    FilterMemory zeroMemory_{};       // last inputs of A(z/gn)
    FilterMemory poleMemory_{};       // last outputs of 1/A(z/gd)
    float lastFormantOutput_ = 0.0f;  // input of the tilt filter one sample back
    float lastTiltedOutput_ = 0.0f;   // input of the excitation tilt lift one sample back
    float gain_ = 1.0f;               // smoothed level correction
    // Decoded speech before the postfilter: the last HistoryLength samples,
    // oldest first, then the subframe being filtered.
    std::array<float, HistoryLength + SubframeLength> speech_{};
};

}  // namespace qv::codec
