// Fast Fourier transforms of one fixed size each: a complex one made of radix-2,
// -3, -4 and -5 passes (decimation in time), and a real one of twice a complex
// one's size, for the learned postfilter's 320-point windows.
#pragma once

#include <span>
#include <vector>

namespace qv::codec {

struct Complex {
    float re = 0.0f, im = 0.0f;
};

class ComplexFft {
public:
    // size must be a product of 2, 3, 4 and 5.
    explicit ComplexFft(int size);

    int size() const { return size_; }
    // out = sum over n of in[n] e^(-2 pi i k n / size); in and out have size entries
    // and must not overlap.
    void Forward(std::span<const Complex> in, std::span<Complex> out) const;

private:
    void Pass(const Complex* in, Complex* out, int n, int stride, int level) const;

    int size_;
    std::vector<int> radices_;       // outermost pass first
    std::vector<Complex> twiddles_;  // e^(-2 pi i j / size) for j < size
};

// The transform of size real samples, size even and size / 2 a product of 2, 3,
// 4 and 5: one complex transform of half the size on the samples taken in
// pairs, and a pass that separates the two halves' spectra.
class RealFft {
public:
    explicit RealFft(int size);

    int size() const { return 2 * half_.size(); }
    // spectrum[k] = sum over n of samples[n] e^(-2 pi i k n / size) for k = 0 ..
    // size / 2 (the rest mirrors it); samples has size entries, spectrum size / 2 + 1.
    void Forward(std::span<const float> samples, std::span<Complex> spectrum);
    // samples[n] = sum over k < size of X[k] e^(2 pi i k n / size), the real signal
    // of the half spectrum X[0 .. size / 2] (the imaginary parts of its first and
    // last bins are taken as zero): size times the inverse transform.
    void Inverse(std::span<const Complex> spectrum, std::span<float> samples);

private:
    ComplexFft half_;
    std::vector<Complex> twiddles_;              // e^(-2 pi i k / size) for k < size / 2
    std::vector<Complex> packed_, transformed_;  // the half-size transform's input and output
};

}  // namespace qv::codec
