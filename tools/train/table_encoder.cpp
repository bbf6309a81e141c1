#include "tools/train/table_encoder.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "codec/codebook_search.h"
#include "codec/filters.h"
#include "codec/frame_packing.h"
#include "codec/input_conditioning.h"
#include "codec/long_term_predictor.h"
#include "codec/lpc_analysis.h"

namespace qv::train {

using namespace qv::codec;

namespace {

using GainRowTable = std::array<GainRow, GainRows>;

struct CodebookChoice {
    int code1, code2;
    SubframeVector u1, u2;
    SubframeVector h1, h2;
};

CodebookChoice SearchCodebooks(const TrainableTables& tables, const SubframeVector& target,
                               const SubframeVector* weightedLag, const Coefficients& wa) {
    CodebookChoice choice;
    const Basis filtered1 = FilterBasis(tables.books[0], wa);
    Basis q = filtered1;
    if (weightedLag)
        Orthogonalize(*weightedLag, q);
    choice.code1 = SearchCodebook(target, q);
    const Signs signs1 = SignsOfCode(choice.code1);
    choice.u1 = CombineBasis(tables.books[0], signs1);
    choice.h1 = CombineFiltered(filtered1, signs1);
    const SubframeVector f1 = CombineBasis(q, signs1);

    const Basis filtered2 = FilterBasis(tables.books[1], wa);
    q = filtered2;
    if (weightedLag)
        Orthogonalize(*weightedLag, q);
    Orthogonalize(f1, q);
    choice.code2 = SearchCodebook(target, q);
    const Signs signs2 = SignsOfCode(choice.code2);
    choice.u2 = CombineBasis(tables.books[1], signs2);
    choice.h2 = CombineFiltered(filtered2, signs2);
    return choice;
}

// The codec's gain search over the given rows: the first row with the largest
// score above -50, each score summed over the columns in order.
int QuantizeGainsWith(const GainTerms& terms, const GainRowTable& rows) {
    float best = -50.0f;
    int code = 0;
    for (int r = 0; r < GainRows; ++r) {
        double sum = 0.0;
        for (int i = 0; i < GainColumns; ++i)
            sum += static_cast<double>(terms[i]) * rows[r][i];
        const float score = static_cast<float>(sum);
        if (score > best) {
            best = score;
            code = r;
        }
    }
    return code;
}

void EncodeSubframeWith(CodecState& state, int s, const TrainableTables& tables,
                        const GainRowTable& rows, const SubframeObserver& observe) {
    const Coefficients& wa = state.subframeWa[s];
    const SubframeTarget weighted = WeightedTarget(state, s);
    const SubframeVector& target = weighted.target;
    const int lag = SearchLag(target, wa, state.excitation);
    SubframeContributions parts{};
    parts.hasLag = lag != 0;
    if (parts.hasLag) {
        parts.lagVector = LagVector(state.excitation, lag);
        ZeroStateSynthesis(parts.lagVector, parts.weightedLag, wa);
    }
    const CodebookChoice choice =
        SearchCodebooks(tables, target, parts.hasLag ? &parts.weightedLag : nullptr, wa);
    parts.code1 = choice.u1;
    parts.code2 = choice.u2;

    parts.lagScale = parts.hasLag ? NormalScale(parts.lagVector, state.subframeEnergy[s]) : 0.0f;
    parts.code1Scale = NormalScale(parts.code1, state.subframeEnergy[s]);
    parts.code2Scale = NormalScale(parts.code2, state.subframeEnergy[s]);
    const GainTerms terms = GainTermsOf(parts, target, choice.h1, choice.h2);
    const int gainCode = QuantizeGainsWith(terms, rows);

    CodeSlots& codes = state.codes;
    codes[LagSlot(s)] = lag != 0 ? lag - (LagMin - 1) : 0;
    codes[Codebook1Slot(s)] = choice.code1;
    codes[Codebook2Slot(s)] = choice.code2;
    codes[GainSlot(s)] = gainCode;
    if (observe)
        observe({target, wa, parts, choice.code1, choice.code2, gainCode, terms, rows[gainCode]});
    const GainRow& row = rows[gainCode];
    AdvanceExcitationState(state, BuildExcitation(row, parts),
                           SynthesisMemoryAfter(weighted.ringingTail, ExcitationGainsOf(row, parts),
                                                parts, choice.h1, choice.h2));
}

void EncodeFrameWith(CodecState& state, const int16_t* block, const TrainableTables& tables,
                     const GainRowTable& rows, const SubframeObserver& observe) {
    ConditionInput(state, block);
    FLATV(state);
    LpcSet& current = *state.current;
    current.a = StepUp(current.k);
    current.wa = ExpandBandwidth(current.a, Gamma);
    InterpolateFrame(state);
    for (int s = 0; s < SubframeCount; ++s)
        EncodeSubframeWith(state, s, tables, rows, observe);
    std::swap(state.current, state.previous);
    std::copy(state.speech.begin() + FrameLength, state.speech.end(), state.speech.begin());
    ++state.frameNumber;
    state.firstFrame = false;
}

}  // namespace

TrainableTables BuiltInTables() {
    TrainableTables tables{{Codebook1Basis, Codebook2Basis}, {}};
    for (int r = 0; r < GainRows; ++r) {
        for (int g = 0; g < 3; ++g)
            tables.gains[r][g] = 0.5f * GainTable[r][g];
    }
    return tables;
}

std::array<GainRow, GainRows> GainRowsOf(const GainTriples& gains) {
    std::array<GainRow, GainRows> rows{};
    for (int r = 0; r < GainRows; ++r) {
        const double b = gains[r][0], g1 = gains[r][1], g2 = gains[r][2];
        rows[r] = {static_cast<float>(2 * b),       static_cast<float>(2 * g1),
                   static_cast<float>(2 * g2),      static_cast<float>(-2 * b * g1),
                   static_cast<float>(-2 * b * g2), static_cast<float>(-2 * g1 * g2),
                   static_cast<float>(-b * b),      static_cast<float>(-g1 * g1),
                   static_cast<float>(-g2 * g2)};
    }
    rows[0] = GainTable[0];  // stored as given, not as the products of its gains
    return rows;
}

std::vector<std::array<uint8_t, FrameBytes>> EncodeWithTables(const std::vector<int16_t>& samples,
                                                              const TrainableTables& tables,
                                                              const SubframeObserver& observe) {
    const GainRowTable rows = GainRowsOf(tables.gains);
    auto state = std::make_unique<CodecState>();
    state->sampleRate = 8000;
    state->blockSamples = FrameLength;
    std::vector<std::array<uint8_t, FrameBytes>> frames;
    std::array<int16_t, FrameLength> block;
    for (size_t at = 0; at < samples.size(); at += FrameLength) {
        block.fill(0);
        std::copy(samples.begin() + at,
                  samples.begin() + std::min(samples.size(), at + FrameLength), block.begin());
        EncodeFrameWith(*state, block.data(), tables, rows, observe);
        PackFrame(state->codes, frames.emplace_back());
    }
    return frames;
}

}  // namespace qv::train
