// Objective speech-quality measures of a decoded signal against its original, at
// 8000 Hz: time alignment, segmental SNR and log-spectral distance. Shared by
// bench/quality and the codec's regression tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace qv::quality {

inline constexpr int FrameSamples = 160;  // 20 ms at 8000 Hz
inline constexpr double SnrFloorDb = -10.0, SnrCeilingDb = 35.0;
// Frames quieter than this, relative to the loudest frame, are silence and
// do not count.
inline constexpr double SilenceBelowLoudestDb = -40.0;

// The delay d (minDelay..maxDelay) for which decoded(n + d) best matches
// original(n): the largest cross-correlation per unit of decoded amplitude.
inline int BestDelay(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded,
                     int minDelay, int maxDelay) {
    int best = 0;
    double bestScore = -2.0;
    const auto size = static_cast<std::ptrdiff_t>(decoded.size());
    for (int d = minDelay; d <= maxDelay; ++d) {
        double xy = 0.0, yy = 0.0;
        for (std::ptrdiff_t n = std::max(0, -d);
             n < static_cast<std::ptrdiff_t>(original.size()) && n + d < size; ++n) {
            const double y = decoded[n + d];
            xy += original[n] * y;
            yy += y * y;
        }
        const double score = yy > 0.0 ? xy / std::sqrt(yy) : -1.0;
        if (score > bestScore) {
            bestScore = score;
            best = d;
        }
    }
    return best;
}

// The speech frames of original(n) and decoded(n + delay), as doubles.
struct AlignedFrames {
    std::vector<std::vector<double>> original, decoded;
};

inline AlignedFrames SpeechFrames(const std::vector<int16_t>& original,
                                  const std::vector<int16_t>& decoded, int delay) {
    AlignedFrames frames;
    std::vector<double> energies;
    const auto decodedSize = static_cast<std::ptrdiff_t>(decoded.size());
    for (std::ptrdiff_t start = 0;
         start + FrameSamples <= static_cast<std::ptrdiff_t>(original.size()) &&
         start + delay + FrameSamples <= decodedSize;
         start += FrameSamples) {
        if (start + delay < 0)
            continue;
        std::vector<double> x(FrameSamples), y(FrameSamples);
        double energy = 0.0;
        for (int n = 0; n < FrameSamples; ++n) {
            x[n] = original[start + n];
            y[n] = decoded[start + delay + n];
            energy += x[n] * x[n];
        }
        frames.original.push_back(std::move(x));
        frames.decoded.push_back(std::move(y));
        energies.push_back(energy);
    }
    const double loudest =
        energies.empty() ? 0.0 : *std::max_element(energies.begin(), energies.end());
    const double threshold = loudest * std::pow(10.0, SilenceBelowLoudestDb / 10.0);
    AlignedFrames speech;
    for (std::size_t i = 0; i < energies.size(); ++i) {
        if (energies[i] > threshold && energies[i] > 0.0) {
            speech.original.push_back(std::move(frames.original[i]));
            speech.decoded.push_back(std::move(frames.decoded[i]));
        }
    }
    return speech;
}

// Mean over the speech frames of 10 log10(signal / error energy), each frame's
// value held within -10..35 dB.
inline double SegmentalSnrDb(const AlignedFrames& frames) {
    double sum = 0.0;
    for (std::size_t i = 0; i < frames.original.size(); ++i) {
        double signal = 0.0, error = 0.0;
        for (int n = 0; n < FrameSamples; ++n) {
            const double x = frames.original[i][n], e = x - frames.decoded[i][n];
            signal += x * x;
            error += e * e;
        }
        const double snr = error > 0.0 ? 10.0 * std::log10(signal / error) : SnrCeilingDb;
        sum += std::clamp(snr, SnrFloorDb, SnrCeilingDb);
    }
    return frames.original.empty() ? 0.0 : sum / static_cast<double>(frames.original.size());
}

// Power spectrum of a Hann-windowed frame at the 129 bins of a 256-point DFT.
class Spectrum {
public:
    static constexpr int Points = 256, Bins = Points / 2 + 1;

    Spectrum() : cosines_(Points), sines_(Points), window_(FrameSamples) {
        for (int i = 0; i < Points; ++i) {
            cosines_[i] = std::cos(2.0 * std::numbers::pi * i / Points);
            sines_[i] = std::sin(2.0 * std::numbers::pi * i / Points);
        }
        for (int n = 0; n < FrameSamples; ++n)
            window_[n] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (n + 0.5) / FrameSamples);
    }

    std::vector<double> PowerOf(const std::vector<double>& frame) const {
        std::vector<double> power(Bins);
        for (int k = 0; k < Bins; ++k) {
            double re = 0.0, im = 0.0;
            for (int n = 0; n < FrameSamples; ++n) {
                const int phase = (k * n) % Points;
                re += window_[n] * frame[n] * cosines_[phase];
                im -= window_[n] * frame[n] * sines_[phase];
            }
            power[k] = re * re + im * im;
        }
        return power;
    }

private:
    std::vector<double> cosines_, sines_, window_;
};

// Mean over the speech frames of the RMS difference of the log power spectra in
// dB, each spectrum floored 60 dB below the original frame's strongest bin.
inline double LogSpectralDistanceDb(const AlignedFrames& frames) {
    const Spectrum spectrum;
    double sum = 0.0;
    for (std::size_t i = 0; i < frames.original.size(); ++i) {
        const std::vector<double> p = spectrum.PowerOf(frames.original[i]);
        const std::vector<double> q = spectrum.PowerOf(frames.decoded[i]);
        const double floor = *std::max_element(p.begin(), p.end()) * 1e-6;
        double squares = 0.0;
        for (int k = 0; k < Spectrum::Bins; ++k) {
            const double d = 10.0 * std::log10(std::max(p[k], floor) / std::max(q[k], floor));
            squares += d * d;
        }
        sum += std::sqrt(squares / Spectrum::Bins);
    }
    return frames.original.empty() ? 0.0 : sum / static_cast<double>(frames.original.size());
}

}  // namespace qv::quality
