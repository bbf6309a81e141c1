#include "bench/perceptual_bands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>

#include "bench/perceptual_quality.h"

namespace qv::perceptual {

namespace {

constexpr double LowestHz = 100.0, HighestHz = 3900.0;
// About 0.4 Bark, the resolution of the published narrowband models (some forty
// bands from 0 to 4000 Hz): finer bands resolve the troughs between harmonics,
// where any added noise shows as a large power ratio. Below 1000 Hz a band is
// one DFT bin.
constexpr double BandWidthBark = 0.4;
constexpr double BinHz = static_cast<double>(RateHz) / WindowSamples;

// The receive characteristic in dB at a few frequencies, linear in between: a
// handset's band-pass, flat from 400 to 3000 Hz.
constexpr std::array<std::pair<double, double>, 10> ReceiveDb = {{
    {0.0, -40.0},
    {100.0, -24.0},
    {200.0, -10.0},
    {300.0, -3.0},
    {400.0, 0.0},
    {3000.0, 0.0},
    {3400.0, -3.0},
    {3600.0, -8.0},
    {3800.0, -18.0},
    {4000.0, -40.0},
}};

// FFTW's planner is not thread-safe; executing a plan is.
std::mutex& PlannerMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

double BarkOfHz(double hz) {
    return 13.0 * std::atan(0.00076 * hz) + 3.5 * std::atan((hz / 7500.0) * (hz / 7500.0));
}

double ReceivePowerGain(double hz) {
    hz = std::clamp(hz, 0.0, ReceiveDb.back().first);
    std::size_t i = 1;
    while (i + 1 < ReceiveDb.size() && ReceiveDb[i].first < hz)
        ++i;
    const auto [f0, g0] = ReceiveDb[i - 1];
    const auto [f1, g1] = ReceiveDb[i];
    const double db = g0 + (g1 - g0) * (hz - f0) / (f1 - f0);
    return std::pow(10.0, db / 10.0);
}

double HearingThresholdDb(double hz) {
    const double khz = std::max(hz, 20.0) / 1000.0;
    return 3.64 * std::pow(khz, -0.8) - 6.5 * std::exp(-0.6 * (khz - 3.3) * (khz - 3.3)) +
           1e-3 * std::pow(khz, 4.0);
}

std::vector<BarkBand> MakeBarkBands() {
    std::vector<BarkBand> bands;
    int bin = static_cast<int>(std::ceil(LowestHz / BinHz));
    const int lastBin = static_cast<int>(std::floor(HighestHz / BinHz));
    while (bin <= lastBin) {
        const double startBark = BarkOfHz((bin - 0.5) * BinHz);
        int end = bin + 1;
        while (end <= lastBin && BarkOfHz((end + 0.5) * BinHz) - startBark < BandWidthBark)
            ++end;
        BarkBand band;
        band.firstBin = bin;
        band.endBin = end;
        band.widthBark = BarkOfHz((end - 0.5) * BinHz) - startBark;
        band.centreHz = 0.5 * (bin + end - 1) * BinHz;
        bands.push_back(band);
        bin = end;
    }
    return bands;
}

ShortTimeSpectra::ShortTimeSpectra() : window_(WindowSamples), receive_(SpectrumBins) {
    for (int n = 0; n < WindowSamples; ++n)
        window_[n] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (n + 0.5) / WindowSamples);
    for (int k = 0; k < SpectrumBins; ++k)
        receive_[k] = ReceivePowerGain(k * BinHz);
    const std::lock_guard lock(PlannerMutex());
    input_ = fftw_alloc_real(WindowSamples);
    output_ = fftw_alloc_complex(SpectrumBins);
    plan_ = fftw_plan_dft_r2c_1d(WindowSamples, input_, output_, FFTW_ESTIMATE);
}

ShortTimeSpectra::~ShortTimeSpectra() {
    const std::lock_guard lock(PlannerMutex());
    fftw_destroy_plan(plan_);
    fftw_free(output_);
    fftw_free(input_);
}

std::vector<std::vector<double>> ShortTimeSpectra::Frames(std::span<const int16_t> x,
                                                          std::ptrdiff_t start,
                                                          std::size_t frameCount) {
    const auto size = static_cast<std::ptrdiff_t>(x.size());
    std::vector<std::vector<double>> spectra(frameCount, std::vector<double>(SpectrumBins));
    for (std::size_t f = 0; f < frameCount; ++f) {
        const std::ptrdiff_t at = start + static_cast<std::ptrdiff_t>(f) * HopSamples;
        for (int n = 0; n < WindowSamples; ++n) {
            const std::ptrdiff_t i = at + n;
            input_[n] = i >= 0 && i < size ? window_[n] * x[i] : 0.0;
        }
        fftw_execute(plan_);
        for (int k = 0; k < SpectrumBins; ++k) {
            const double re = output_[k][0], im = output_[k][1];
            spectra[f][k] = receive_[k] * (re * re + im * im);
        }
    }
    return spectra;
}

std::vector<double> BandPowers(const std::vector<double>& spectrum,
                               const std::vector<BarkBand>& bands) {
    std::vector<double> powers(bands.size());
    for (std::size_t b = 0; b < bands.size(); ++b) {
        for (int k = bands[b].firstBin; k < bands[b].endBin; ++k)
            powers[b] += spectrum[k];
    }
    return powers;
}

}  // namespace qv::perceptual
