// Adaptive postfilter of the decoded speech: a formant postfilter
// A(z/gn) / A(z/gd) that deepens the valleys between the formants, a first-order
// tilt compensation of the low-pass tilt it adds, and a gain control that keeps
// the subframe's level.
#pragma once

#include "codec/codec_state.h"

namespace qv::codec {

struct PostfilterSettings {
    float numeratorGamma = 0.55f;   // gn: bandwidth of the zeros A(z/gn)
    float denominatorGamma = 0.7f;  // gd: bandwidth of the poles 1/A(z/gd)
    float tiltFactor = 0.8f;        // share of the filter's first correlation taken off
    float gainSmoothing = 0.9f;     // per-sample smoothing of the level correction
};

class Postfilter {
public:
    explicit Postfilter(const PostfilterSettings& settings = {});

    // Filters one subframe of decoded speech with the subframe's coefficients a.
    void Process(const SubframeVector& in, SubframeVector& out, const Coefficients& a);

private:
    // mu of the tilt compensation 1 - mu z^-1 for the formant filter of a.
    float TiltOf(const Coefficients& numerator, const Coefficients& denominator) const;

    PostfilterSettings settings_;
    FilterMemory zeroMemory_{};       // last inputs of A(z/gn)
    FilterMemory poleMemory_{};       // last outputs of 1/A(z/gd)
    float lastFormantOutput_ = 0.0f;  // input of the tilt filter one sample back
    float gain_ = 1.0f;               // smoothed level correction
};

}  // namespace qv::codec
