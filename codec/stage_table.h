// The arithmetic of the codec's stages, in one of two forms: the baseline,
// plain C++ for any processor, or the wide one, with 256-bit vectors and fused
// multiply-add, for x86-64 processors that have them (the *_wide.cpp files).
// Both give the same values bit for bit but for one rounding in the lag search
// (vector_path.h). An encoder takes its table once, when InitEncoder makes its
// state, and a decoder when it is made, for itself and its postfilter. The
// stage functions of the stages' headers (SearchLag, InverseFilter, ...) look
// up the process's choice at every call: they serve tests and benchmarks.
#pragma once

#include <array>
#include <cstddef>

#include "codec/codebook_search.h"
#include "codec/codec_state.h"
#include "codec/gain_update.h"
#include "codec/input_conditioning.h"
#include "codec/lag_search.h"
#include "codec/lpc_analysis_forms.h"
#include "codec/subframe_interpolation.h"

namespace qv::codec {

struct StageTable {
    // Input conditioning: the first filter at the input rate and the
    // interpolation to the codec rate, over one block.
    void (*firstFilter)(const RateConversion& conversion, const float* input, float* filtered);
    void (*interpolate)(const RateConversion& conversion, const float* block, float* out);

    // LPC analysis: the first row of the windowed speech's covariance, and the
    // lattice's ten stages.
    void (*covarianceRow)(const Window& x, Covariance& phi);
    void (*latticeStages)(CodecState& state, Lattice& lattice);

    // Subframe interpolation: the reflection coefficients of the three mixtures.
    std::array<StepDownResult, 3> (*stepDownThree)(const std::array<Coefficients, 3>& a);

    // The filters (filters.h).
    void (*inverseFilter)(const float* in, float* out, const Coefficients& a, FilterMemory& memory,
                          int n);
    void (*synthesisFilterChannels)(size_t channels, const float* const* in, float* const* out,
                                    const Coefficients& a, FilterMemory* memory);
    void (*filterResidualAndRinging)(const float* speech, const Coefficients& a,
                                     FilterMemory& residualMemory, const Coefficients& wa,
                                     std::array<FilterMemory, 2>& memory,
                                     std::array<SubframeVector, 2>& out);

    // The lag search.
    int (*searchLag)(const SubframeVector& target, const Coefficients& wa,
                     const ExcitationHistory& excitation);

    // The codebook search.
    FilteredSubframeVectors (*filterSubframeVectors)(const SubframeVector* lagVector,
                                                     const Coefficients& wa,
                                                     const SearchTables& tables);
    void (*orthogonalize)(const SubframeVector& ref, Basis& q);
    int (*searchCodebook)(const SubframeVector& target, const Basis& q);
    SubframeVector (*combineBasis)(const Basis& vectors, const Signs& signs);
    SubframeVector (*combineFiltered)(const Basis& filtered, const Signs& signs);

    // Gain quantisation and the excitation.
    GainTerms (*normalizedGainTerms)(SubframeContributions& parts, const SubframeVector& target,
                                     const SubframeVector& filteredCode1,
                                     const SubframeVector& filteredCode2, float expectedScale);
    int (*quantizeGains)(const GainTerms& terms, const std::array<GainRow, GainRows>& rows);
    SubframeVector (*buildExcitation)(const ExcitationGains& gains,
                                      const SubframeContributions& parts);
};

// The table of the path WideVectorsInUse() names.
const StageTable& ChosenStages();

}  // namespace qv::codec
