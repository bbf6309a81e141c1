// The auditory front end of the perceptual score: short-time power spectra of
// an 8000 Hz signal heard through a telephone receive characteristic, grouped
// into bands of equal width on the Bark scale, with the threshold of hearing of
// each band.
#pragma once

#include <fftw3.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qv::perceptual {

inline constexpr int WindowSamples = 256;  // 32 ms
inline constexpr int HopSamples = 128;     // frames overlap by half
inline constexpr int SpectrumBins = WindowSamples / 2 + 1;

// Bark of a frequency (Zwicker and Terhardt's approximation).
double BarkOfHz(double hz);

// Power gain of the receive characteristic at a frequency: flat in the
// telephone band, falling off below 300 Hz and above 3400 Hz.
double ReceivePowerGain(double hz);

// Threshold of hearing in quiet, dB SPL (Terhardt's approximation).
double HearingThresholdDb(double hz);

struct BarkBand {
    int firstBin = 0, endBin = 0;  // DFT bins [firstBin, endBin)
    double widthBark = 0.0;
    double centreHz = 0.0;
};

// The bands from 100 Hz to 3900 Hz, each about 0.4 Bark wide and at
// least one bin.
std::vector<BarkBand> MakeBarkBands();

// Power spectra of Hann-windowed frames through the receive characteristic.
class ShortTimeSpectra {
public:
    ShortTimeSpectra();
    ~ShortTimeSpectra();
    ShortTimeSpectra(const ShortTimeSpectra&) = delete;
    ShortTimeSpectra& operator=(const ShortTimeSpectra&) = delete;

    // The spectra of the frames of x(start + n), n in [0, count), each frame
    // hopping by HopSamples; samples outside x count as zero.
    std::vector<std::vector<double>> Frames(std::span<const int16_t> x, std::ptrdiff_t start,
                                            std::size_t frameCount);

private:
    std::vector<double> window_, receive_;
    double* input_;
    fftw_complex* output_;
    fftw_plan plan_;
};

// Band powers of one frame's spectrum.
std::vector<double> BandPowers(const std::vector<double>& spectrum,
                               const std::vector<BarkBand>& bands);

}  // namespace qv::perceptual
