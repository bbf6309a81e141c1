#include "codec/ratio_choice.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "codec/vector_path.h"
#include "codec/wide_vectors.h"

namespace qv::codec {

namespace {

// Whether a candidate takes over: each side is one rounding of an exact
// product of three floats, so the squares can be formed first.
bool TakesOver(double square, float energy, double bestSquare, float bestEnergy) {
    return bestSquare * energy < bestEnergy * square;
}

// The rule applied in order to the candidates whose bit is set (every one
// of them with a positive correlation when only those take part).
int ScanCandidates(const float* correlation, const float* energy, uint64_t candidates,
                   RatioStart start) {
    int best = -1;
    double bestSquare = static_cast<double>(start.correlation) * start.correlation;
    float bestEnergy = start.energy;
    for (; candidates != 0; candidates &= candidates - 1) {
        const int i = std::countr_zero(candidates);
        const double square = static_cast<double>(correlation[i]) * correlation[i];
        if (TakesOver(square, energy[i], bestSquare, bestEnergy)) {
            best = i;
            bestSquare = square;
            bestEnergy = energy[i];
        }
    }
    return best;
}

// Scanning every candidate in turn mispredicts a branch at every new best, so
// the scan visits only the candidates whose ratio is near the largest one. A
// candidate takes over only when its exact ratio exceeds the best one's, and the
// best one's is within a few roundings of the largest before it (the start's
// included). So when every energy is positive, every ratio finite and no ratio
// lies in the band just below the near ones (where roundings could decide), only
// near candidates can be chosen in the end, the first of them takes over from
// any best that is not near, and scanning the near ones alone gives the same
// choice. The margins are far wider than the roundings involved.
constexpr float NearRatio = 1.0f - 1e-4f, BandRatio = 1.0f - 2e-4f;

// Which candidates take part, which are near the largest ratio and which lie
// in the band below them, as a bit per candidate; ordered is false when some
// candidate taking part has an energy that is not positive or a ratio that is
// not finite, or the start's ratio lies in the band.
struct NearMasks {
    uint64_t present = 0, near = 0, inBand = 0;
    bool ordered = true;
};

NearMasks NearBaseline(const float* correlation, const float* energy, int count, float startRatio,
                       bool positiveOnly) {
    float ratio[MaxRatioCandidates];
    NearMasks masks;
    float largest = startRatio;
    for (int i = 0; i < count; ++i) {
        if (positiveOnly && !(correlation[i] > 0.0f))
            continue;
        masks.present |= uint64_t{1} << i;
        ratio[i] = correlation[i] * correlation[i] / energy[i];
        masks.ordered &= energy[i] > 0.0f && ratio[i] <= std::numeric_limits<float>::max();
        largest = std::max(largest, ratio[i]);
    }
    for (uint64_t left = masks.present; left != 0; left &= left - 1) {
        const int i = std::countr_zero(left);
        const bool near = ratio[i] >= largest * NearRatio;
        masks.near |= static_cast<uint64_t>(near) << i;
        masks.inBand |= static_cast<uint64_t>(!near && ratio[i] >= largest * BandRatio) << i;
    }
    masks.ordered &= !(startRatio < largest * NearRatio && startRatio >= largest * BandRatio);
    return masks;
}

// The same eight candidates at a time; the lanes past count are not loaded.
QV_WIDE NearMasks NearWide(const float* correlation, const float* energy, int count,
                           float startRatio, bool positiveOnly) {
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

int FirstLargestRatio(const float* correlation, const float* energy, int count, RatioStart start,
                      bool positiveOnly) {
    const float startRatio = start.correlation * start.correlation / start.energy;
    const bool startOrdered =
        start.energy > 0.0f && startRatio <= std::numeric_limits<float>::max();
    const NearMasks masks =
        WideVectorsInUse()
            ? NearWide(correlation, energy, count, startOrdered ? startRatio : 0.0f, positiveOnly)
            : NearBaseline(correlation, energy, count, startOrdered ? startRatio : 0.0f,
                           positiveOnly);
    const bool narrow = startOrdered && masks.ordered && masks.inBand == 0;
    return ScanCandidates(correlation, energy, narrow ? masks.near : masks.present, start);
}

}  // namespace qv::codec
