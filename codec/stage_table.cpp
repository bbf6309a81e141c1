#include "codec/stage_table.h"

#include "codec/codebook_search_forms.h"
#include "codec/filters_forms.h"
#include "codec/gain_update_forms.h"
#include "codec/input_conditioning_forms.h"
#include "codec/lag_search_forms.h"
#include "codec/lpc_analysis_forms.h"
#include "codec/subframe_interpolation_forms.h"
#include "codec/vector_path.h"

namespace qv::codec {

namespace {

constexpr StageTable Baseline = {
    .firstFilter = FirstFilterBaseline,
    .interpolate = InterpolateBaseline,
    .covarianceRow = CovarianceRowBaseline,
    .latticeStages = LatticeStagesBaseline,
    .stepDownThree = StepDownThreeBaseline,
    .inverseFilter = InverseFilterBaseline,
    .synthesisFilterChannels = SynthesisFilterChannelsBaseline,
    .filterResidualAndRinging = FilterResidualAndRingingBaseline,
    .searchLag = SearchLagBaseline,
    .filterSubframeVectors = FilterSubframeVectorsBaseline,
    .orthogonalize = OrthogonalizeBaseline,
    .searchCodebook = SearchCodebookBaseline,
    .combineBasis = CombineBasisBaseline,
    .combineFiltered = CombineFilteredBaseline,
    .normalizedGainTerms = NormalizedGainTermsBaseline,
    .quantizeGains = QuantizeGainsBaseline,
    .buildExcitation = BuildExcitationBaseline,
};

#if QV_WIDE_VECTORS
constexpr StageTable Wide = {
    .firstFilter = FirstFilterWide,
    .interpolate = InterpolateWide,
    .covarianceRow = CovarianceRowWide,
    .latticeStages = LatticeStagesWide,
    .stepDownThree = StepDownThreeWide,
    .inverseFilter = InverseFilterWide,
    .synthesisFilterChannels = SynthesisFilterChannelsWide,
    .filterResidualAndRinging = FilterResidualAndRingingWide,
    .searchLag = SearchLagWide,
    .filterSubframeVectors = FilterSubframeVectorsWide,
    .orthogonalize = OrthogonalizeWide,
    .searchCodebook = SearchCodebookWide,
    .combineBasis = CombineBasisWide,
    .combineFiltered = CombineFilteredWide,
    .normalizedGainTerms = NormalizedGainTermsWide,
    .quantizeGains = QuantizeGainsWide,
    .buildExcitation = BuildExcitationWide,
};
#endif

}  // namespace

const StageTable& ChosenStages() {
#if QV_WIDE_VECTORS
    if (WideVectorsInUse())
        return Wide;
#endif
    return Baseline;
}

}  // namespace qv::codec
