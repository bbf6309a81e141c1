#include "codec/learned_postfilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "codec/fft.h"

namespace qv::codec {
namespace {

#include "tests/codec/postfilter_reference.inc"

// The transform as its definition writes it, in double.
std::vector<std::complex<double>> NaiveDft(const std::vector<Complex>& x) {
    const size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    for (size_t k = 0; k < n; ++k) {
        for (size_t j = 0; j < n; ++j) {
            const double angle = -2.0 * std::numbers::pi * static_cast<double>(k * j % n) / n;
            out[k] += std::complex<double>(x[j].re, x[j].im) * std::polar(1.0, angle);
        }
    }
    return out;
}

double WorstDistance(const std::vector<Complex>& out,
                     const std::vector<std::complex<double>>& expected, size_t count) {
    double worst = 0.0;
    for (size_t k = 0; k < count; ++k)
        worst = std::max(worst, std::abs(std::complex<double>(out[k].re, out[k].im) - expected[k]));
    return worst;
}

TEST(ComplexFft, MatchesTheDefinitionForEveryMixOfRadices) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (const int size : {1, 2, 3, 4, 5, 8, 12, 20, 45, 64, 320}) {
        std::vector<Complex> in(size), out(size);
        for (Complex& c : in)
            c = {value(random), value(random)};
        ComplexFft(size).Forward(in, out);
        EXPECT_LT(WorstDistance(out, NaiveDft(in), out.size()), 1e-5 * size) << size;
    }
}

TEST(ComplexFft, RefusesASizeWithOtherPrimeFactors) {
    EXPECT_THROW(ComplexFft(14), std::invalid_argument);
}

// Every size whose half mixes the radices differently, and the postfilter's.
constexpr int RealSizes[] = {2, 4, 6, 10, 16, 24, 90, 160, 320};

TEST(RealFft, ForwardGivesTheHalfSpectrumOfTheDefinition) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (const int size : RealSizes) {
        std::vector<float> samples(size);
        std::vector<Complex> asComplex(size), spectrum(size / 2 + 1);
        for (int n = 0; n < size; ++n)
            asComplex[n] = {samples[n] = value(random), 0.0f};
        RealFft(size).Forward(samples, spectrum);
        EXPECT_LT(WorstDistance(spectrum, NaiveDft(asComplex), spectrum.size()), 1e-5 * size)
            << size;
        EXPECT_EQ(spectrum[0].im, 0.0f) << size;
        EXPECT_EQ(spectrum[size / 2].im, 0.0f) << size;
    }
}

// The inverse of a half spectrum is the real signal of the whole conjugate-
// symmetric spectrum; the imaginary parts of the first and last bins, which no
// real signal has, are left out.
TEST(RealFft, InverseGivesTheRealSignalOfTheHalfSpectrum) {
    std::mt19937 random(12);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (const int size : RealSizes) {
        const int half = size / 2;
        std::vector<Complex> spectrum(half + 1), whole(size);
        for (Complex& c : spectrum)
            c = {value(random), value(random)};
        for (int k = 0; k < size; ++k) {
            const Complex c = k <= half ? spectrum[k] : spectrum[size - k];
            whole[k] = {c.re, k == 0 || k == half ? 0.0f : k <= half ? -c.im : c.im};
        }
        // sum X[k] e^(+2 pi i k n / N) is the conjugate of the forward transform of conj X.
        const std::vector<std::complex<double>> expected = NaiveDft(whole);
        std::vector<float> samples(size);
        RealFft(size).Inverse(spectrum, samples);
        double worst = 0.0;
        for (int n = 0; n < size; ++n)
            worst = std::max(worst, std::abs(samples[n] - expected[n].real()));
        EXPECT_LT(worst, 1e-5 * size) << size;
    }
}

TEST(RealFft, RefusesASizeItCannotTransform) {
    EXPECT_THROW(RealFft(15), std::invalid_argument);
    EXPECT_THROW(RealFft(28), std::invalid_argument);  // its half has the factor 7
}

using Frame = std::array<float, FrameLength>;

// Runs the postfilter over frames (16-bit units) with the classic postfilter's
// output of them and their side features and closes it: one frame more than
// given, the first one frame before the input.
std::vector<float> Filtered(const std::vector<float>& samples, const std::vector<float>& classic,
                            const std::vector<SideFeatures>& side) {
    LearnedPostfilter postfilter;
    std::vector<float> out;
    Frame in, classicIn, frame;
    for (size_t f = 0; f < side.size(); ++f) {
        std::copy_n(samples.begin() + f * FrameLength, FrameLength, in.begin());
        std::copy_n(classic.begin() + f * FrameLength, FrameLength, classicIn.begin());
        postfilter.Process(in, classicIn, side[f], frame);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    postfilter.Finish(frame);
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

std::vector<SideFeatures> ReferenceSideFeatures() {
    std::vector<SideFeatures> side(ReferenceFrames);
    for (int f = 0; f < ReferenceFrames; ++f)
        std::copy_n(ReferenceSide.begin() + f * SideFeatureCount, SideFeatureCount,
                    side[f].begin());
    return side;
}

// The training tool computes the whole stretch at once (its spectra, the
// network over the sequence, the windows added up); frame by frame here must
// give the same samples up to float rounding.
TEST(LearnedPostfilter, MatchesTheTrainingToolsModel) {
    const std::vector<float> decoded(ReferenceDecoded.begin(), ReferenceDecoded.end());
    const std::vector<float> classic(ReferenceClassic.begin(), ReferenceClassic.end());
    const std::vector<float> out = Filtered(decoded, classic, ReferenceSideFeatures());
    ASSERT_EQ(out.size(), ReferenceOutput.size());
    float peak = 0.0f, worst = 0.0f, changed = 0.0f;
    for (size_t n = 0; n < out.size(); ++n) {
        peak = std::max(peak, std::abs(ReferenceOutput[n]));
        worst = std::max(worst, std::abs(out[n] - ReferenceOutput[n]));
        if (n >= FrameLength)  // the filter changes the speech it was given
            changed = std::max(changed, std::abs(ReferenceOutput[n] - decoded[n - FrameLength]));
    }
    EXPECT_GT(peak, 1000.0f);
    EXPECT_LT(worst, 2e-4f * peak);
    EXPECT_GT(changed, 0.01f * peak);
}

TEST(LearnedPostfilter, SilenceStaysSilenceWhateverCameBefore) {
    std::vector<float> samples(ReferenceDecoded.begin(), ReferenceDecoded.end());
    std::vector<float> classic(ReferenceClassic.begin(), ReferenceClassic.end());
    std::vector<SideFeatures> side = ReferenceSideFeatures();
    const size_t speechFrames = side.size();
    samples.resize(samples.size() + 20 * FrameLength, 0.0f);
    classic.resize(samples.size(), 0.0f);
    side.resize(speechFrames + 20, side.back());
    const std::vector<float> out = Filtered(samples, classic, side);
    // The speech's last window reaches one frame into the silence, and the
    // output is one frame late.
    for (size_t n = (speechFrames + 2) * FrameLength; n < out.size(); ++n)
        ASSERT_EQ(out[n], 0.0f) << n;

    const std::vector<float> zeros(10 * FrameLength, 0.0f);
    const std::vector<float> silent = Filtered(zeros, zeros, std::vector<SideFeatures>(10));
    EXPECT_EQ(silent, std::vector<float>(silent.size(), 0.0f));
}

// Wild frames (a broken clip's synthesis can overflow) cost their own windows
// and nothing after them: the recurrent state never takes a NaN.
TEST(LearnedPostfilter, AFrameOfNonNumbersSpoilsOnlyItsOwnWindows) {
    std::vector<float> samples(3 * FrameLength, std::numeric_limits<float>::quiet_NaN());
    std::fill(samples.begin() + FrameLength, samples.begin() + 2 * FrameLength,
              std::numeric_limits<float>::infinity());
    std::vector<SideFeatures> side(3);
    side[0].fill(std::numeric_limits<float>::quiet_NaN());
    samples.resize(samples.size() + 2 * FrameLength, 0.0f);  // two windows that reach back
    side.resize(side.size() + 2);
    std::vector<float> classic = samples;
    samples.insert(samples.end(), ReferenceDecoded.begin(), ReferenceDecoded.end());
    classic.insert(classic.end(), ReferenceClassic.begin(), ReferenceClassic.end());
    const std::vector<SideFeatures> speech = ReferenceSideFeatures();
    side.insert(side.end(), speech.begin(), speech.end());
    const std::vector<float> out = Filtered(samples, classic, side);
    size_t spoilt = 0;
    float peak = 0.0f;
    for (size_t n = 0; n < out.size(); ++n) {
        if (!std::isfinite(out[n]))
            spoilt = n + 1;
        else
            peak = std::max(peak, std::abs(out[n]));
    }
    EXPECT_LE(spoilt, 5 * FrameLength);
    EXPECT_GT(peak, 1000.0f);  // the speech after them comes through
}

}  // namespace
}  // namespace qv::codec
