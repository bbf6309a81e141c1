// The wide synthesis filter over several channels, as the lanes of vectors of
// four doubles; for the *_wide.cpp files alone (wide_vectors.h).
#pragma once

#include <cstddef>

#include "codec/codec_state.h"
#include "codec/wide_vectors.h"

namespace qv::codec {

namespace wide {

// Four channels side by side, as the wide filter reads its inputs: row n holds
// sample n of each channel as a double (zero in a lane past the last channel).
struct alignas(32) LaneRows {
    double rows[SubframeLength][4];
};

// Lays out channels 4g..4g+3 of in (those below channels) as lanes, four
// samples at a time through a transpose.
QV_WIDE_INLINE void LayOutLanes(size_t channels, const float* const* in, size_t g,
                                LaneRows& lanes) {
    for (int n = 0; n < SubframeLength; n += 4) {
        __m128 v[4];
        for (size_t c = 0; c < 4; ++c)
            v[c] = 4 * g + c < channels ? _mm_loadu_ps(in[4 * g + c] + n) : _mm_setzero_ps();
        StoreAsRows(v, lanes.rows + n);
    }
}

}  // namespace wide

// The synthesis filter over 40 samples of up to MaxFilterChannels channels,
// each output the one SynthesisFilter gives. laidOut may give groups of four
// channels (4g..4g+3) already laid out as lanes, null where not (or null for
// none); memory (one per channel) may be null for a zero memory that is not
// kept, whose terms are then left out as ZeroStateSynthesis leaves them out.
void SynthesisChannelLanes(size_t channels, const float* const* in,
                           const wide::LaneRows* const* laidOut, float* const* out,
                           const Coefficients& a, FilterMemory* memory);

}  // namespace qv::codec
