#include "codec/fft.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace qv::codec {

namespace {

inline Complex Multiply(Complex a, Complex b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

inline Complex Add(Complex a, Complex b) {
    return {a.re + b.re, a.im + b.im};
}

inline Complex Subtract(Complex a, Complex b) {
    return {a.re - b.re, a.im - b.im};
}

inline Complex Conjugate(Complex a) {
    return {a.re, -a.im};
}

// a times -i.
inline Complex TurnedBack(Complex a) {
    return {a.im, -a.re};
}

Complex UnitRoot(int j, int n) {
    const double angle = -2.0 * std::numbers::pi * j / n;
    return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

// The butterflies of the forward transform on the twiddled values a[0..radix).
void Butterfly2(Complex* a) {
    const Complex t = a[1];
    a[1] = Subtract(a[0], t);
    a[0] = Add(a[0], t);
}

void Butterfly3(Complex* a) {
    constexpr float Half = 0.5f;
    const float sine = static_cast<float>(std::sqrt(3.0) / 2.0);  // sin(2 pi / 3)
    const Complex sum = Add(a[1], a[2]);
    const Complex difference = Subtract(a[1], a[2]);
    const Complex middle = {a[0].re - Half * sum.re, a[0].im - Half * sum.im};
    const Complex turned = {sine * difference.im, -sine * difference.re};  // -i sin * d
    a[0] = Add(a[0], sum);
    a[1] = Add(middle, turned);
    a[2] = Subtract(middle, turned);
}

void Butterfly4(Complex* a) {
    const Complex s02 = Add(a[0], a[2]), d02 = Subtract(a[0], a[2]);
    const Complex s13 = Add(a[1], a[3]), d13 = TurnedBack(Subtract(a[1], a[3]));
    a[0] = Add(s02, s13);
    a[1] = Add(d02, d13);
    a[2] = Subtract(s02, s13);
    a[3] = Subtract(d02, d13);
}

void Butterfly5(Complex* a) {
    const double angle = 2.0 * std::numbers::pi / 5.0;
    const float c1 = static_cast<float>(std::cos(angle)), s1 = static_cast<float>(std::sin(angle));
    const float c2 = static_cast<float>(std::cos(2 * angle));
    const float s2 = static_cast<float>(std::sin(2 * angle));
    const Complex s14 = Add(a[1], a[4]), d14 = Subtract(a[1], a[4]);
    const Complex s23 = Add(a[2], a[3]), d23 = Subtract(a[2], a[3]);
    const Complex first = {a[0].re + c1 * s14.re + c2 * s23.re,
                           a[0].im + c1 * s14.im + c2 * s23.im};
    const Complex second = {a[0].re + c2 * s14.re + c1 * s23.re,
                            a[0].im + c2 * s14.im + c1 * s23.im};
    // -i (s1 d14 + s2 d23) and -i (s2 d14 - s1 d23)
    const Complex firstTurn = TurnedBack({s1 * d14.re + s2 * d23.re, s1 * d14.im + s2 * d23.im});
    const Complex secondTurn = TurnedBack({s2 * d14.re - s1 * d23.re, s2 * d14.im - s1 * d23.im});
    a[0] = Add(a[0], Add(s14, s23));
    a[1] = Add(first, firstTurn);
    a[4] = Subtract(first, firstTurn);
    a[2] = Add(second, secondTurn);
    a[3] = Subtract(second, secondTurn);
}

constexpr int MaxRadix = 5;

}  // namespace

ComplexFft::ComplexFft(int size) : size_(size), twiddles_(size) {
    for (int n = size; n > 1;) {
        const int radix = n % 4 == 0 ? 4 : n % 2 == 0 ? 2 : n % 3 == 0 ? 3 : n % 5 == 0 ? 5 : 0;
        if (radix == 0)
            throw std::invalid_argument("FFT size not a product of 2, 3 and 5");
        radices_.push_back(radix);
        n /= radix;
    }
    for (int j = 0; j < size; ++j)
        twiddles_[j] = UnitRoot(j, size);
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
    Complex a[MaxRadix];
    for (int k = 0; k < m; ++k) {
        a[0] = out[k];
        for (int q = 1; q < radix; ++q)
            a[q] = Multiply(out[k + q * m], twiddles_[q * k * stride]);
        switch (radix) {
            case 2:
                Butterfly2(a);
                break;
            case 3:
                Butterfly3(a);
                break;
            case 4:
                Butterfly4(a);
                break;
            default:
                Butterfly5(a);
                break;
        }
        for (int u = 0; u < radix; ++u)
            out[k + u * m] = a[u];
    }
}

void ComplexFft::Forward(std::span<const Complex> in, std::span<Complex> out) const {
    if (size_ == 1) {
        out[0] = in[0];
        return;
    }
    Pass(in.data(), out.data(), size_, 1, 0);
}

RealFft::RealFft(int size)
    : half_(size / 2), twiddles_(size / 2), packed_(size / 2), transformed_(size / 2) {
    if (size < 2 || size % 2 != 0)
        throw std::invalid_argument("real FFT size not even");
    for (int k = 0; k < size / 2; ++k)
        twiddles_[k] = UnitRoot(k, size);
}

// With z[n] = x[2n] + i x[2n + 1] and Z its transform, the even samples'
// spectrum is E[k] = (Z[k] + conj Z[M - k]) / 2 and the odd ones' O[k] =
// (Z[k] - conj Z[M - k]) / 2i, and X[k] = E[k] + W^k O[k] (M = size / 2, W the
// size-th root of unity).
void RealFft::Forward(std::span<const float> samples, std::span<Complex> spectrum) {
    const int m = half_.size();
    for (int n = 0; n < m; ++n)
        packed_[n] = {samples[2 * n], samples[2 * n + 1]};
    half_.Forward(packed_, transformed_);
    const std::vector<Complex>& transformed = transformed_;
    spectrum[0] = {transformed[0].re + transformed[0].im, 0.0f};
    spectrum[m] = {transformed[0].re - transformed[0].im, 0.0f};
    for (int k = 1; k < m; ++k) {
        const Complex a = transformed[k], b = Conjugate(transformed[m - k]);
        const Complex even = {0.5f * (a.re + b.re), 0.5f * (a.im + b.im)};
        const Complex odd = TurnedBack({0.5f * (a.re - b.re), 0.5f * (a.im - b.im)});
        spectrum[k] = Add(even, Multiply(twiddles_[k], odd));
    }
}

// The other way: 2 E[k] = X[k] + conj X[M - k] and 2 O[k] = (X[k] - conj X[M -
// k]) W^-k; the inverse transform of 2 (E + i O), as the conjugate of the
// forward transform of its conjugate, gives size x[2n] and size x[2n + 1].
void RealFft::Inverse(std::span<const Complex> spectrum, std::span<float> samples) {
    const int m = half_.size();
    for (int k = 0; k < m; ++k) {
        Complex a = spectrum[k], b = Conjugate(spectrum[m - k]);
        if (k == 0) {
            a.im = 0.0f;
            b.im = 0.0f;
        }
        const Complex even = Add(a, b);
        const Complex odd = Multiply(Subtract(a, b), Conjugate(twiddles_[k]));
        packed_[k] = Conjugate({even.re - odd.im, even.im + odd.re});  // even + i odd
    }
    half_.Forward(packed_, transformed_);
    for (int n = 0; n < m; ++n) {
        samples[2 * n] = transformed_[n].re;
        samples[2 * n + 1] = -transformed_[n].im;
    }
}

}  // namespace qv::codec
