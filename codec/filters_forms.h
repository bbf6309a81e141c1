// The filters' arithmetic in its two forms: the baseline (filters.cpp) and the
// wide one (filters_wide.cpp), which gives the same values bit for bit.
#pragma once

#include <array>
#include <cstddef>

#include "codec/codec_state.h"

namespace qv::codec {

// InverseFilter over n inputs, 10 <= n <= 40 (the wide form takes n a multiple
// of 4 and leaves any other n to the baseline).
void InverseFilterBaseline(const float* in, float* out, const Coefficients& a, FilterMemory& memory,
                           int n);
void InverseFilterWide(const float* in, float* out, const Coefficients& a, FilterMemory& memory,
                       int n);

// SynthesisFilterChannels over up to MaxFilterChannels channels.
void SynthesisFilterChannelsBaseline(size_t channels, const float* const* in, float* const* out,
                                     const Coefficients& a, FilterMemory* memory);
void SynthesisFilterChannelsWide(size_t channels, const float* const* in, float* const* out,
                                 const Coefficients& a, FilterMemory* memory);

// FilterResidualAndRinging on 40 samples of speech.
void FilterResidualAndRingingBaseline(const float* speech, const Coefficients& a,
                                      FilterMemory& residualMemory, const Coefficients& wa,
                                      std::array<FilterMemory, 2>& memory,
                                      std::array<SubframeVector, 2>& out);
void FilterResidualAndRingingWide(const float* speech, const Coefficients& a,
                                  FilterMemory& residualMemory, const Coefficients& wa,
                                  std::array<FilterMemory, 2>& memory,
                                  std::array<SubframeVector, 2>& out);

}  // namespace qv::codec
