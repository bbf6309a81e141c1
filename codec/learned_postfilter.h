// The learned postfilter: frame by frame, a 40-ms window of the decoded speech
// (the last frame and the one before it) goes into a short-time spectrum; the
// network turns the spectrum and the decoder's side features (and, for a network
// trained so, the spectrum of the classic postfilter's output over the same
// window) into a gain for every bin, and the filtered windows are added back
// together. Square-root Hann
// windows on both sides sum to one at this overlap, so gains of one give the
// input back. The output is one frame late: each frame's second half waits for
// the next window.
#pragma once

#include <array>
#include <span>

#include "codec/fft.h"
#include "codec/postfilter_network.h"

namespace qv::codec {

// Samples the learned postfilter adds to the decoder's delay.
inline constexpr int LearnedPostfilterDelaySamples = FrameLength;

class LearnedPostfilter {
public:
    LearnedPostfilter();

    // Filters the next frame of decoded speech (16-bit units) with the classic
    // postfilter's output of that frame (read only when PostfilterSeesClassic)
    // and its side features; out receives the frame before it.
    void Process(std::span<const float, FrameLength> in,
                 std::span<const float, FrameLength> classic, const SideFeatures& side,
                 std::span<float, FrameLength> out);
    // The last frame's output: the step after the clip's last frame, on a frame
    // of silence (for both inputs) with the last side features.
    void Finish(std::span<float, FrameLength> out);

private:
    RealFft fft_;
    PostfilterNetwork network_;
    std::array<float, FrameLength> lastInput_{};    // the first half of the next window
    std::array<float, FrameLength> lastClassic_{};  // the same of the classic output
    std::array<float, FrameLength> pending_{};      // the second half of the last output window
    SideFeatures lastSide_{};
};

}  // namespace qv::codec
