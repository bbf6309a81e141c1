#include "codec/learned_postfilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::codec {

namespace {

// The network was trained on samples scaled to +-1.
constexpr float SampleScale = 1.0f / 32768.0f;
// Keeps the log power of silence finite.
constexpr float PowerFloor = 1e-8f;
// Inputs the network can take whatever frames it is given: far beyond what
// speech gives (a full-scale window's log power is about 11), and never NaN,
// which would stay in its recurrent state for the rest of the clip.
constexpr float FeatureLimit = 50.0f;

float Bounded(float feature) {
    return std::fmin(std::fmax(feature, -FeatureLimit), FeatureLimit);
}

using Window = std::array<float, PostfilterWindow>;
using Spectrum = std::array<Complex, PostfilterBins>;

// Periodic square-root Hann window: its squares at a hop of half its length sum to one.
const Window& SquareRootHann() {
    static const Window window = [] {
        Window w;
        for (int n = 0; n < PostfilterWindow; ++n) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / PostfilterWindow);
            w[n] = static_cast<float>(std::sqrt(hann));
        }
        return w;
    }();
    return window;
}

// The half spectrum of the window whose halves are previous and current (16-bit units).
void WindowSpectrum(RealFft& fft, std::span<const float, FrameLength> previous,
                    std::span<const float, FrameLength> current, Spectrum& spectrum) {
    const Window& window = SquareRootHann();
    Window samples;
    for (int n = 0; n < FrameLength; ++n) {
        samples[n] = previous[n] * SampleScale * window[n];
        samples[FrameLength + n] = current[n] * SampleScale * window[FrameLength + n];
    }
    fft.Forward(samples, spectrum);
}

float LogPower(Complex c) {
    return std::log(c.re * c.re + c.im * c.im + PowerFloor);
}

}  // namespace

LearnedPostfilter::LearnedPostfilter() : fft_(PostfilterWindow) {}

void LearnedPostfilter::Process(std::span<const float, FrameLength> in,
                                std::span<const float, FrameLength> classic,
                                const SideFeatures& side, std::span<float, FrameLength> out) {
    Spectrum spectrum;
    WindowSpectrum(fft_, lastInput_, in, spectrum);

    PostfilterFeatures features;
    for (int k = 0; k < PostfilterBins; ++k)
        features[k] = Bounded(LogPower(spectrum[k]));
    for (int j = 0; j < SideFeatureCount; ++j)
        features[PostfilterBins + j] = Bounded(side[j]);
    if constexpr (PostfilterSeesClassic) {
        Spectrum classicSpectrum;
        WindowSpectrum(fft_, lastClassic_, classic, classicSpectrum);
        constexpr int First = PostfilterBins + SideFeatureCount;
        for (int k = 0; k < PostfilterBins; ++k)
            features[First + k] = Bounded(LogPower(classicSpectrum[k]) - LogPower(spectrum[k]));
        std::copy(classic.begin(), classic.end(), lastClassic_.begin());
    }
    const PostfilterGains gains = network_.Step(features);

    Spectrum filtered;
    for (int k = 0; k < PostfilterBins; ++k)
        filtered[k] = {gains[k] * spectrum[k].re, gains[k] * spectrum[k].im};
    Window samples;
    fft_.Inverse(filtered, samples);

    const Window& window = SquareRootHann();
    constexpr float Unscale = 1.0f / (PostfilterWindow * SampleScale);
    for (int n = 0; n < FrameLength; ++n) {
        out[n] = pending_[n] + samples[n] * Unscale * window[n];
        pending_[n] = samples[FrameLength + n] * Unscale * window[FrameLength + n];
    }
    std::copy(in.begin(), in.end(), lastInput_.begin());
    lastSide_ = side;
}

void LearnedPostfilter::Finish(std::span<float, FrameLength> out) {
    const std::array<float, FrameLength> silence{};
    const SideFeatures side = lastSide_;
    Process(silence, silence, side, out);
}

}  // namespace qv::codec
