#include "codec/fft.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace qv::codec {

namespace {

constexpr int MaxRadix = 5;

inline Complex Multiply(Complex a, Complex b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

}  // namespace

ComplexFft::ComplexFft(int size) : size_(size), twiddles_(size) {
    for (int n = size; n > 1;) {
        const int radix = n % 4 == 0 ? 4 : n % 2 == 0 ? 2 : n % 3 == 0 ? 3 : n % 5 == 0 ? 5 : 0;
        if (radix == 0)
            throw std::invalid_argument("FFT size not a product of 2, 3 and 5");
        radices_.push_back(radix);
        n /= radix;
    }
    for (int j = 0; j < size; ++j) {
        const double angle = -2.0 * std::numbers::pi * j / size;
        twiddles_[j] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    }
}

// The transform of the n samples in[0], in[stride], ... into out[0..n): the
// transforms of the radix interleaved subsequences, then one butterfly per bin.
void ComplexFft::Pass(const Complex* in, Complex* out, int n, int stride, int level) const {
    const int radix = radices_[level];
    const int m = n / radix;
    if (m == 1) {
        for (int q = 0; q < radix; ++q)
            out[q] = in[q * stride];
    } else {
        for (int q = 0; q < radix; ++q)
            Pass(in + q * stride, out + q * m, m, stride * radix, level + 1);
    }
    const int rootStep = size_ / radix;  // e^(-2 pi i / radix) in twiddles_
    Complex turned[MaxRadix];
    for (int k = 0; k < m; ++k) {
        for (int q = 0; q < radix; ++q)
            turned[q] = Multiply(out[k + q * m], twiddles_[q * k * stride]);
        for (int u = 0; u < radix; ++u) {
            Complex sum = turned[0];
            for (int q = 1; q < radix; ++q) {
                const Complex t = Multiply(turned[q], twiddles_[(q * u % radix) * rootStep]);
                sum.re += t.re;
                sum.im += t.im;
            }
            out[k + u * m] = sum;
        }
    }
}

void ComplexFft::Forward(std::span<const Complex> in, std::span<Complex> out) const {
    if (size_ == 1) {
        out[0] = in[0];
        return;
    }
    Pass(in.data(), out.data(), size_, 1, 0);
}

}  // namespace qv::codec
