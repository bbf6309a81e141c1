#include "codec/subframe_interpolation_forms.h"
#include "codec/wide_vectors.h"

namespace qv::codec {

// StepDownSets of three sets, one in each of the first three lanes.
std::array<StepDownResult, 3> StepDownThreeWide(const std::array<Coefficients, 3>& a) {
    wide::Doubles stage[Order];
    for (int j = 0; j < Order; ++j)
        stage[j] = _mm256_set_pd(0.0, a[2][j], a[1][j], a[0][j]);
    const wide::Doubles one = _mm256_set1_pd(1.0);
    QV_UNROLL(9)
    for (int i = Order; i >= 2; --i) {
        const wide::Doubles ki = stage[i - 1];
        const wide::Doubles divisor = _mm256_sub_pd(one, _mm256_mul_pd(ki, ki));
        // a_j and a_(i-j) of the stage give each other's next value.
        QV_UNROLL(5)
        for (int j = 1; j <= i - j; ++j) {
            const wide::Doubles low = stage[j - 1], high = stage[i - j - 1];
            stage[j - 1] = wide::RoundToFloat(
                _mm256_div_pd(_mm256_sub_pd(low, _mm256_mul_pd(ki, high)), divisor));
            if (j < i - j) {
                stage[i - j - 1] = wide::RoundToFloat(
                    _mm256_div_pd(_mm256_sub_pd(high, _mm256_mul_pd(ki, low)), divisor));
            }
        }
    }
    std::array<StepDownResult, 3> result{};
    for (int j = 0; j < Order; ++j) {
        alignas(32) double k[4];
        _mm256_store_pd(k, stage[j]);
        for (size_t c = 0; c < 3; ++c)
            SetReflection(result[c], j, k[c]);
    }
    return result;
}

}  // namespace qv::codec
