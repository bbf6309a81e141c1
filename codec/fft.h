// A complex fast Fourier transform of one fixed size, made of radix-2, -3, -4 and
// -5 passes (decimation in time): the learned postfilter's 320-point windows.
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

}  // namespace qv::codec
