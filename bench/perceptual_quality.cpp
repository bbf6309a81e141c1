#include "bench/perceptual_quality.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "bench/perceptual_bands.h"
#include "bench/quality_measures.h"

namespace qv::perceptual {

namespace {

// Time alignment: a coarse search on a quarter-rate copy, then a fine one.
constexpr int MaxLagSamples = 2400, MaxLeadSamples = 800;
constexpr int CoarseFactor = 4, FineSpread = 2 * CoarseFactor;

// Level alignment: the mean frame power, in the dB SPL of the loudness model,
// of speech heard at a loud listening level, where the weak high bands are
// well above the threshold of hearing.
constexpr double ListeningLevelDb = 85.0;

// Frequency equalisation: the reference takes on the degraded signal's
// long-term response, within these limits, so that a fixed linear filter
// costs little.
constexpr double MaxEqualisationDb = 10.0;
// Gain compensation: the degraded signal follows the reference's slow level
// changes (per frame, limited and smoothed).
constexpr double MinFrameGain = 3e-4, MaxFrameGain = 5.0, FrameGainSmoothing = 0.8;
constexpr double QuietPower = 1e3;  // 30 dB SPL: keeps silent frames' ratios near 1

// Loudness (Zwicker's law) of a band's power over its threshold.
constexpr double LoudnessExponent = 0.23, LowBandExponentRise = 0.05, LowBandBark = 4.0;
constexpr double LoudnessScale = 0.6;

// Disturbances.
constexpr double MaskedShare = 0.5;  // of the smaller loudness, which masking hides
// What the degraded signal adds weighs more than what it loses: by the ratio of
// the band powers, each over this multiple of the threshold of hearing, to a
// power, counted from LeastAsymmetry and held at MostAsymmetry.
constexpr double AsymmetryFloor = 1e3;
constexpr double AsymmetryPower = 1.2, LeastAsymmetry = 3.0, MostAsymmetry = 12.0;
// A frame's disturbances are held here: a lost or garbled frame counts as bad,
// not as worse than bad.
constexpr double MaxFrameDisturbance = 45.0;
// Frames gather into 320 ms spans that overlap by half, the spans into the
// file. Within a span a sixth-power mean lets its worst frames decide it, as a
// listener judges a split second by its worst moment (a garbled onset counts
// more than steady small noise spread over the span); over the spans a
// quadratic mean.
constexpr int SpanFrames = 20, SpanHop = 10;
constexpr double WithinSpanNorm = 6.0, OverSpansNorm = 2.0;

// The score: a linear combination of the two disturbances, then a logistic
// mapping onto the MOS-like scale.
constexpr double TopRawScore = 4.5, LeastRawScore = -0.5;
constexpr double SymmetricWeight = 0.1, AsymmetricWeight = 0.0309;
constexpr double MappingFloor = 0.999, MappingRange = 4.0;
constexpr double MappingSlope = 1.4945, MappingOffset = 4.6607;

std::vector<int16_t> Decimated(std::span<const int16_t> x) {
    std::vector<int16_t> out(x.size() / CoarseFactor);
    for (std::size_t i = 0; i < out.size(); ++i) {
        int sum = 0;
        for (int j = 0; j < CoarseFactor; ++j)
            sum += x[CoarseFactor * i + j];
        out[i] = static_cast<int16_t>(sum / CoarseFactor);
    }
    return out;
}

int AlignedDelay(std::span<const int16_t> reference, std::span<const int16_t> degraded) {
    const std::vector<int16_t> x(reference.begin(), reference.end());
    const std::vector<int16_t> y(degraded.begin(), degraded.end());
    const int coarse = CoarseFactor * quality::BestDelay(Decimated(reference), Decimated(degraded),
                                                         -MaxLeadSamples / CoarseFactor,
                                                         MaxLagSamples / CoarseFactor);
    return quality::BestDelay(x, y, coarse - FineSpread, coarse + FineSpread);
}

using BandFrames = std::vector<std::vector<double>>;  // [frame][band]

BandFrames BandPowersOf(ShortTimeSpectra& spectra, std::span<const int16_t> x, std::ptrdiff_t start,
                        std::size_t frameCount, const std::vector<BarkBand>& bands) {
    BandFrames powers;
    for (const std::vector<double>& spectrum : spectra.Frames(x, start, frameCount))
        powers.push_back(BandPowers(spectrum, bands));
    return powers;
}

double Total(const std::vector<double>& v) {
    double sum = 0.0;
    for (double x : v)
        sum += x;
    return sum;
}

// Scales the powers so that their mean frame power is the listening level.
void AlignLevel(BandFrames& powers) {
    double mean = 0.0;
    for (const std::vector<double>& frame : powers)
        mean += Total(frame) / static_cast<double>(powers.size());
    if (mean <= 0.0)
        return;
    const double scale = std::pow(10.0, ListeningLevelDb / 10.0) / mean;
    for (std::vector<double>& frame : powers) {
        for (double& p : frame)
            p *= scale;
    }
}

// Gives the reference the degraded signal's long-term response, band by band,
// within MaxEqualisationDb.
void EqualiseReference(BandFrames& reference, const BandFrames& degraded,
                       const std::vector<double>& thresholds) {
    const double limit = std::pow(10.0, MaxEqualisationDb / 10.0);
    for (std::size_t b = 0; b < thresholds.size(); ++b) {
        double ref = 0.0, deg = 0.0;
        for (std::size_t f = 0; f < reference.size(); ++f) {
            if (reference[f][b] > thresholds[b]) {
                ref += reference[f][b];
                deg += degraded[f][b];
            }
        }
        const double quiet = thresholds[b] * static_cast<double>(reference.size());
        const double ratio = std::clamp((deg + quiet) / (ref + quiet), 1.0 / limit, limit);
        for (std::vector<double>& frame : reference)
            frame[b] *= ratio;
    }
}

// Lets the degraded signal follow the reference's frame-to-frame level.
void CompensateGain(const BandFrames& reference, BandFrames& degraded,
                    const std::vector<double>& thresholds) {
    double smoothed = 1.0;
    for (std::size_t f = 0; f < reference.size(); ++f) {
        double ref = 0.0, deg = 0.0;
        for (std::size_t b = 0; b < thresholds.size(); ++b) {
            if (reference[f][b] > thresholds[b])
                ref += reference[f][b];
            if (degraded[f][b] > thresholds[b])
                deg += degraded[f][b];
        }
        const double gain =
            std::clamp((ref + QuietPower) / (deg + QuietPower), MinFrameGain, MaxFrameGain);
        smoothed = FrameGainSmoothing * smoothed + (1.0 - FrameGainSmoothing) * gain;
        for (double& p : degraded[f])
            p *= smoothed;
    }
}

double Loudness(double power, double threshold, double exponent) {
    if (power <= threshold)
        return 0.0;
    return LoudnessScale * std::pow(threshold / 0.5, exponent) *
           (std::pow(0.5 + 0.5 * power / threshold, exponent) - 1.0);
}

struct FrameDisturbance {
    double symmetric = 0.0, asymmetric = 0.0;
};

FrameDisturbance DisturbanceOf(const std::vector<double>& reference,
                               const std::vector<double>& degraded,
                               const std::vector<BarkBand>& bands,
                               const std::vector<double>& thresholds,
                               const std::vector<double>& exponents) {
    double squares = 0.0, asymmetric = 0.0;
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const double nRef = Loudness(reference[b], thresholds[b], exponents[b]);
        const double nDeg = Loudness(degraded[b], thresholds[b], exponents[b]);
        const double masked = MaskedShare * std::min(nRef, nDeg);
        const double d = std::max(std::abs(nDeg - nRef) - masked, 0.0);
        squares += bands[b].widthBark * d * d;
        const double floor = AsymmetryFloor * thresholds[b];
        double h = std::pow((degraded[b] + floor) / (reference[b] + floor), AsymmetryPower);
        h = h < LeastAsymmetry ? 0.0 : std::min(h, MostAsymmetry);
        asymmetric += bands[b].widthBark * d * h;
    }
    return {std::min(std::sqrt(squares), MaxFrameDisturbance),
            std::min(asymmetric, MaxFrameDisturbance)};
}

// Lp norm within spans of frames, then Lq norm over the spans.
double Aggregate(const std::vector<double>& frames) {
    if (frames.empty())
        return 0.0;
    std::vector<double> spans;
    for (std::size_t start = 0;; start += SpanHop) {
        const std::size_t end = std::min(frames.size(), start + SpanFrames);
        double sum = 0.0;
        for (std::size_t f = start; f < end; ++f)
            sum += std::pow(frames[f], WithinSpanNorm);
        spans.push_back(std::pow(sum / static_cast<double>(end - start), 1.0 / WithinSpanNorm));
        if (end == frames.size())
            break;
    }
    double sum = 0.0;
    for (double s : spans)
        sum += std::pow(s, OverSpansNorm);
    return std::pow(sum / static_cast<double>(spans.size()), 1.0 / OverSpansNorm);
}

double MosOf(double symmetric, double asymmetric) {
    const double raw =
        std::clamp(TopRawScore - SymmetricWeight * symmetric - AsymmetricWeight * asymmetric,
                   LeastRawScore, TopRawScore);
    return MappingFloor + MappingRange / (1.0 + std::exp(-MappingSlope * raw + MappingOffset));
}

}  // namespace

PerceptualScore ScoreSpeech(std::span<const int16_t> reference, std::span<const int16_t> degraded) {
    PerceptualScore score;
    score.mos = MosOf(MaxFrameDisturbance, MaxFrameDisturbance);
    if (reference.size() < WindowSamples || degraded.size() < WindowSamples)
        return score;
    score.delaySamples = AlignedDelay(reference, degraded);
    const std::size_t frameCount = (reference.size() - WindowSamples) / HopSamples + 1;

    const std::vector<BarkBand> bands = MakeBarkBands();
    std::vector<double> thresholds, exponents;
    for (const BarkBand& band : bands) {
        thresholds.push_back(std::pow(10.0, HearingThresholdDb(band.centreHz) / 10.0));
        const double bark = BarkOfHz(band.centreHz);
        exponents.push_back(LoudnessExponent +
                            LowBandExponentRise *
                                std::max(0.0, (LowBandBark - bark) / LowBandBark));
    }
    ShortTimeSpectra spectra;
    BandFrames ref = BandPowersOf(spectra, reference, 0, frameCount, bands);
    BandFrames deg = BandPowersOf(spectra, degraded, score.delaySamples, frameCount, bands);
    AlignLevel(ref);
    AlignLevel(deg);
    EqualiseReference(ref, deg, thresholds);
    CompensateGain(ref, deg, thresholds);

    std::vector<double> symmetric, asymmetric;
    for (std::size_t f = 0; f < frameCount; ++f) {
        const FrameDisturbance d = DisturbanceOf(ref[f], deg[f], bands, thresholds, exponents);
        symmetric.push_back(d.symmetric);
        asymmetric.push_back(d.asymmetric);
    }
    score.symmetric = Aggregate(symmetric);
    score.asymmetric = Aggregate(asymmetric);
    score.mos = MosOf(score.symmetric, score.asymmetric);
    return score;
}

}  // namespace qv::perceptual
