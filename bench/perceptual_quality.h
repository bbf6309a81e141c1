// A perceptual speech-quality score of a degraded 8000 Hz recording against its
// reference, on a MOS-like scale from 1 (bad) to about 4.5 (no audible
// difference). The model follows the usual structure of such measures: both
// signals are aligned in time and in level, heard through a telephone receive
// characteristic, turned into short-time power spectra on a Bark scale and then
// into loudness densities; their differences, with a dead zone for what masking
// hides and a heavier weight for what the degraded signal adds, are the
// disturbances, gathered over frequency, over spans of frames and over the file.
//
// The score is the figure bench/quality reports as "perceptual" and the one the
// decoder's postfilter and the codec's tables are chosen by.
#pragma once

#include <cstdint>
#include <span>

namespace qv::perceptual {

inline constexpr int RateHz = 8000;

struct PerceptualScore {
    double mos = 0.0;         // the score, about 1..4.55
    double symmetric = 0.0;   // aggregated symmetric disturbance
    double asymmetric = 0.0;  // aggregated asymmetric disturbance
    int delaySamples = 0;     // degraded(n + delay) matches reference(n)
};

// Scores degraded against reference, both 16-bit samples at 8000 Hz. The
// degraded signal may lag the reference by up to 300 ms or lead it by 100 ms.
// Signals without a common audible stretch score 1.
PerceptualScore ScoreSpeech(std::span<const int16_t> reference, std::span<const int16_t> degraded);

}  // namespace qv::perceptual
