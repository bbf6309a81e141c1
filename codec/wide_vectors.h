// Helpers of the wide code path (256-bit vectors of four doubles, fused
// multiply-add), for the *_wide.cpp files alone: they are the only ones built
// for those instructions, and the processor is asked before any of them runs
// (vector_path.h). Every helper keeps the baseline's arithmetic: a lane
// accumulates every fourth product in order, as the baseline's partial sums do,
// and a fused multiply-add only ever multiplies two floats, whose product is
// exact in double.
#pragma once

#include <immintrin.h>

#include <cstddef>

#include "codec/loop_hints.h"

#if !defined(__AVX2__) || !defined(__FMA__)
#error "the wide code path is built with AVX2 and FMA enabled (codec/CMakeLists.txt)"
#endif

#define QV_WIDE_INLINE [[gnu::always_inline]] inline

namespace qv::codec::wide {

using Doubles = __m256d;

// Four floats as doubles.
QV_WIDE_INLINE Doubles Load(const float* p) {
    return _mm256_cvtps_pd(_mm_loadu_ps(p));
}

// Four doubles rounded to float.
QV_WIDE_INLINE void Store(float* p, Doubles v) {
    _mm_storeu_ps(p, _mm256_cvtpd_ps(v));
}

// Each lane rounded to float and back: the value a float store would keep.
QV_WIDE_INLINE Doubles RoundToFloat(Doubles v) {
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(v));
}

// (lane 0 + lane 1) + (lane 2 + lane 3), as the baseline joins its partial sums.
QV_WIDE_INLINE double Join(Doubles v) {
    const __m128d low = _mm256_castpd256_pd128(v), high = _mm256_extractf128_pd(v, 1);
    const __m128d first = _mm_add_sd(low, _mm_unpackhi_pd(low, low));
    const __m128d second = _mm_add_sd(high, _mm_unpackhi_pd(high, high));
    return _mm_cvtsd_f64(_mm_add_sd(first, second));
}

// Four floats of each of four columns to four rows of doubles, through a
// transpose: rows[r][c] = value r of columns[c]. rows is 32-byte aligned.
QV_WIDE_INLINE void StoreAsRows(__m128 (&columns)[4], double (*rows)[4]) {
    _MM_TRANSPOSE4_PS(columns[0], columns[1], columns[2], columns[3]);
    for (int r = 0; r < 4; ++r)
        _mm256_store_pd(rows[r], _mm256_cvtps_pd(columns[r]));
}

// Join of four sums at once, each (lane 0 + lane 1) + (lane 2 + lane 3): lane k
// of the result belongs to sums[k].
QV_WIDE_INLINE Doubles JoinFour(const Doubles* sums) {
    const Doubles low = _mm256_hadd_pd(sums[0], sums[1]);             // a01 b01 a23 b23
    const Doubles high = _mm256_hadd_pd(sums[2], sums[3]);            // c01 d01 c23 d23
    const Doubles firsts = _mm256_permute2f128_pd(low, high, 0x20);   // a01 b01 c01 d01
    const Doubles seconds = _mm256_permute2f128_pd(low, high, 0x31);  // a23 b23 c23 d23
    return _mm256_add_pd(firsts, seconds);
}

// Sum of x(i) y(i) over n values, n a multiple of 4.
QV_WIDE_INLINE double Dot(const float* x, const float* y, size_t n) {
    Doubles sum = _mm256_setzero_pd();
    for (size_t i = 0; i < n; i += 4)
        sum = _mm256_fmadd_pd(Load(x + i), Load(y + i), sum);
    return Join(sum);
}

// p, with the compiler no longer knowing what it points at: loads through it
// are made again rather than kept in registers (or moved out of a loop), and
// stores through it are not forwarded to later loads.
template <typename T>
QV_WIDE_INLINE T* Opaque(T* p) {
    asm("" : "+r"(p));
    return p;
}

// v loaded into a register once for all its uses, rather than loaded again as
// the memory operand of each.
QV_WIDE_INLINE Doubles InRegister(Doubles v) {
    asm("" : "+x"(v));
    return v;
}

}  // namespace qv::codec::wide
