#include <cstdint>
#include <limits>

#include "codec/ratio_choice_forms.h"
#include "codec/wide_vectors.h"

namespace qv::codec {

namespace {

// The same eight candidates at a time; the lanes past count are not loaded.
NearMasks NearWide(const float* correlation, const float* energy, int count, float startRatio,
                   bool positiveOnly) {
    constexpr int MaxBlocks = MaxRatioCandidates / 8;
    const int blocks = (count + 7) / 8;
    __m256 ratio[MaxBlocks];
    NearMasks masks;
    int faults = 0;
    __m256 largest = _mm256_set1_ps(startRatio);
    const __m256 finite = _mm256_set1_ps(std::numeric_limits<float>::max());
    const __m256 zero = _mm256_setzero_ps();
    const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (int b = 0; b < blocks; ++b) {
        const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - 8 * b), laneIndex);
        const __m256 c = _mm256_maskload_ps(correlation + 8 * b, inside);
        const __m256 g = _mm256_maskload_ps(energy + 8 * b, inside);
        __m256 present = _mm256_castsi256_ps(inside);
        if (positiveOnly)
            present = _mm256_and_ps(present, _mm256_cmp_ps(c, zero, _CMP_GT_OQ));
        ratio[b] = _mm256_div_ps(_mm256_mul_ps(c, c), g);
        const __m256 good = _mm256_and_ps(_mm256_cmp_ps(g, zero, _CMP_GT_OQ),
                                          _mm256_cmp_ps(ratio[b], finite, _CMP_LE_OQ));
        const int presentBits = _mm256_movemask_ps(present);
        faults |= presentBits & ~_mm256_movemask_ps(good);
        masks.present |= static_cast<uint64_t>(presentBits) << (8 * b);
        // Candidates left out read as 0, which raises nothing.
        ratio[b] = _mm256_and_ps(present, ratio[b]);
        largest = _mm256_max_ps(largest, ratio[b]);
    }
    // The largest lane, in every lane.
    largest = _mm256_max_ps(largest, _mm256_permute2f128_ps(largest, largest, 1));
    largest = _mm256_max_ps(largest, _mm256_shuffle_ps(largest, largest, 0x4e));
    largest = _mm256_max_ps(largest, _mm256_shuffle_ps(largest, largest, 0xb1));
    const float top = _mm256_cvtss_f32(largest);
    const __m256 nearBound = _mm256_set1_ps(top * NearRatio);
    const __m256 bandBound = _mm256_set1_ps(top * BandRatio);
    for (int b = 0; b < blocks; ++b) {
        const __m256 isNear = _mm256_cmp_ps(ratio[b], nearBound, _CMP_GE_OQ);
        const __m256 isBand =
            _mm256_andnot_ps(isNear, _mm256_cmp_ps(ratio[b], bandBound, _CMP_GE_OQ));
        masks.near |= static_cast<uint64_t>(_mm256_movemask_ps(isNear)) << (8 * b);
        masks.inBand |= static_cast<uint64_t>(_mm256_movemask_ps(isBand)) << (8 * b);
    }
    masks.near &= masks.present;
    masks.inBand &= masks.present;
    masks.ordered = faults == 0 && !(startRatio < top * NearRatio && startRatio >= top * BandRatio);
    return masks;
}

}  // namespace

int FirstLargestRatioWide(const float* correlation, const float* energy, int count,
                          RatioStart start, bool positiveOnly) {
    return FirstLargestRatioWith(NearWide, correlation, energy, count, start, positiveOnly);
}

}  // namespace qv::codec
