#include "codec/encoder.h"

#include <algorithm>
#include <new>
#include <utility>

#include "codec/codebook_search.h"
#include "codec/filters.h"
#include "codec/frame_packing.h"
#include "codec/gain_update.h"
#include "codec/input_conditioning.h"
#include "codec/lag_search.h"
#include "codec/lpc_analysis.h"
#include "codec/perceptual_weighting.h"
#include "codec/stage_table.h"
#include "codec/subframe_interpolation.h"
#include "codec/tables.h"

namespace qv::codec {

namespace {

// The two codebook contributions: codes, code vectors, and the code vectors
// through the weighted synthesis filter (H1, H2).
struct CodebookChoice {
    int code1, code2;
    SubframeVector u1, u2;
    SubframeVector h1, h2;
};

// Each search works on a copy of its filtered basis made orthogonal to what is
// already chosen; the filter is linear, so the filtered code vectors are the
// signed sums of the filtered basis as it came from the filter.
CodebookChoice SearchCodebooks(const StageTable& stages, const SubframeVector& target,
                               const SubframeVector* weightedLag,
                               const FilteredSubframeVectors& filtered,
                               const SearchTables& tables) {
    CodebookChoice choice;
    Basis q = filtered.codebook1;
    if (weightedLag)
        stages.orthogonalize(*weightedLag, q);
    choice.code1 = stages.searchCodebook(target, q);
    const Signs signs1 = SignsOfCode(choice.code1);
    choice.u1 = stages.combineBasis(*tables.book1, signs1);
    choice.h1 = stages.combineFiltered(filtered.codebook1, signs1);
    const SubframeVector f1 = stages.combineBasis(q, signs1);

    q = filtered.codebook2;
    if (weightedLag)
        stages.orthogonalize(*weightedLag, q);
    stages.orthogonalize(f1, q);
    choice.code2 = stages.searchCodebook(target, q);
    const Signs signs2 = SignsOfCode(choice.code2);
    choice.u2 = stages.combineBasis(*tables.book2, signs2);
    choice.h2 = stages.combineFiltered(filtered.codebook2, signs2);
    return choice;
}

void StoreSubframeCodes(CodeSlots& codes, int s, int lag, const CodebookChoice& choice,
                        int gainCode) {
    codes[LagSlot(s)] = lag != 0 ? lag - (LagMin - 1) : 0;
    codes[Codebook1Slot(s)] = choice.code1;
    codes[Codebook2Slot(s)] = choice.code2;
    codes[GainSlot(s)] = gainCode;
}

}  // namespace

int32_t InitEncoder(std::unique_ptr<CodecState>& state, int32_t sampleRate,
                    int32_t /*bitsPerSample*/, int32_t& samplesPerFrame, int32_t& bytesPerFrame) {
    const RateConversion* conversion = FindRateConversion(sampleRate);
    if (!conversion)
        return -1;
    state.reset(new (std::nothrow) CodecState);
    if (!state)
        return -1;
    // The arithmetic's form, for the life of this encoder.
    state->stages = &ChosenStages();
    state->sampleRate = sampleRate;
    state->blockSamples = conversion->blockSamples;
    samplesPerFrame = conversion->blockSamples;
    bytesPerFrame = FrameBytes;
    return 0;
}

void EncodeSubframe(CodecState& state, int s) {
    const Coefficients& wa = state.subframeWa[s];
    const SearchTables& tables = *state.tables;
    const StageTable& stages = *state.stages;

    // Perceptual weighting and the long-term predictor.
    const SubframeTarget weighted = WeightedTarget(state, s);
    const SubframeVector& target = weighted.target;
    const int lag = stages.searchLag(target, wa, state.excitation);
    // Every field is set below (the scales with the gain terms), so none is
    // cleared first.
    SubframeContributions parts;
    parts.hasLag = lag != 0;
    parts.lagVector = parts.hasLag ? LagVector(state.excitation, lag) : SubframeVector{};
    // b' and both codebooks' filtered bases in one pass of the filter.
    const FilteredSubframeVectors filtered =
        stages.filterSubframeVectors(parts.hasLag ? &parts.lagVector : nullptr, wa, tables);
    parts.weightedLag = filtered.weightedLag;

    // The two codebooks, each orthogonal to what is already chosen.
    const CodebookChoice choice = SearchCodebooks(
        stages, target, parts.hasLag ? &parts.weightedLag : nullptr, filtered, tables);
    parts.code1 = choice.u1;
    parts.code2 = choice.u2;

    // Joint gains on the vectors normalised to the expected excitation scale.
    const GainTerms terms =
        stages.normalizedGainTerms(parts, target, choice.h1, choice.h2, state.subframeEnergy[s]);
    const int gainCode = stages.quantizeGains(terms, *tables.gainRows);
    const GainRow& row = (*tables.gainRows)[gainCode];
    StoreSubframeCodes(state.codes, s, lag, choice, gainCode);

    // The excitation a decoder rebuilds, and the memories it leaves.
    const ExcitationGains gains = ExcitationGainsOf(row, parts);
    const SubframeVector excitation = stages.buildExcitation(gains, parts);
    if (state.subframeTap) {
        state.subframeTap(state.subframeTapContext,
                          {s, target, wa, parts, lag, choice.code1, choice.code2, gainCode, terms,
                           row, excitation});
    }
    AdvanceExcitationState(
        state, excitation,
        SynthesisMemoryAfter(weighted.ringingTail, gains, parts, choice.h1, choice.h2));
}

int32_t Encode(CodecState& state, const int16_t* samples, std::span<uint8_t, FrameBytes> frame) {
    // Conditioned input at the end of the speech buffer.
    ConditionInput(state, samples);

    // LPC analysis of the newest 170 samples.
    FLATV(state);
    LpcSet& current = *state.current;
    current.a = StepUp(current.k);
    current.wa = ExpandBandwidth(current.a, Gamma);

    // Coefficients and excitation scale of each subframe.
    InterpolateFrame(state);

    // The four subframes over speech positions 0..159.
    for (int s = 0; s < SubframeCount; ++s)
        EncodeSubframe(state, s);

    // This frame's set becomes the previous one.
    std::swap(state.current, state.previous);

    PackFrame(state.codes, frame);

    // Keep the newest 65 samples for the next frame.
    std::copy(state.speech.begin() + FrameLength, state.speech.end(), state.speech.begin());
    ++state.frameNumber;
    state.firstFrame = false;
    return 0;
}

void FreeEncoder(std::unique_ptr<CodecState>& state) {
    state.reset();
}

}  // namespace qv::codec
