#include "codec/decoder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "codec/codebook_search.h"
#include "codec/filters.h"
#include "codec/frame_packing.h"
#include "codec/gain_update.h"
#include "codec/long_term_predictor.h"
#include "codec/lpc_analysis.h"
#include "codec/tables.h"

namespace qv::codec {

namespace {

// An analysis that found an all-zero window sends energy code 0 and resends the
// last frame's coefficient codes, leaving the coefficients of its set as they were.
bool CoefficientsUnwritten(const CodeSlots& codes, const CodeSlots& last) {
    if (codes[EnergySlot] != 0)
        return false;
    for (int j = 0; j < Order; ++j) {
        if (codes[FirstReflectionSlot + j] != last[FirstReflectionSlot + j])
            return false;
    }
    return true;
}

int LagOf(const CodeSlots& codes, int subframe) {
    const int code = codes[LagSlot(subframe)];
    return code != 0 ? code + (LagMin - 1) : 0;
}

}  // namespace

Decoder::Decoder(bool postfilter, const PostfilterSettings& settings)
    : postfilterOn_(postfilter), postfilter_(settings) {
    mirror_.sampleRate = CodecRateHz;
    mirror_.blockSamples = FrameLength;
}

void Decoder::DecodeLpcSet(const CodeSlots& codes) {
    LpcSet& current = *mirror_.current;
    current.energy = FrameEnergyQuantizer()[2 * codes[EnergySlot]];
    if (!CoefficientsUnwritten(codes, mirror_.codes)) {
        for (int j = 0; j < Order; ++j)
            current.k[j] = ReflectionQuantizers[j][2 * codes[FirstReflectionSlot + j]];
    }
    current.a = StepUp(current.k);
    current.wa = ExpandBandwidth(current.a, Gamma);
}

SubframeVector Decoder::DecodeExcitation(const CodeSlots& codes, int s) const {
    const int lag = LagOf(codes, s);
    const float expectedScale = mirror_.subframeEnergy[s];
    SubframeContributions parts{};
    parts.hasLag = lag != 0;
    if (parts.hasLag) {
        parts.lagVector = LagVector(mirror_.excitation, lag);
        parts.lagScale = NormalScale(parts.lagVector, expectedScale);
    }
    parts.code1 = CombineBasis(Codebook1Basis, SignsOfCode(codes[Codebook1Slot(s)]));
    parts.code2 = CombineBasis(Codebook2Basis, SignsOfCode(codes[Codebook2Slot(s)]));
    parts.code1Scale = NormalScale(parts.code1, expectedScale);
    parts.code2Scale = NormalScale(parts.code2, expectedScale);
    return BuildExcitation(codes[GainSlot(s)], parts);
}

void Decoder::DecodeFrame(std::span<const uint8_t, FrameBytes> frame,
                          std::span<int16_t, FrameLength> samples) {
    const CodeSlots codes = UnpackFrame(frame);

    // The frame's LPC set and the coefficients and scale of each subframe.
    DecodeLpcSet(codes);
    mirror_.codes = codes;
    InterpolateFrame(mirror_);

    for (int s = 0; s < SubframeCount; ++s) {
        // The excitation, appended to the history the next lag vectors read.
        excitation_[s] = DecodeExcitation(codes, s);
        AdvanceExcitationState(mirror_, excitation_[s], mirror_.subframeWa[s]);

        // Synthesis through 1/A(z), then the postfilter.
        SubframeVector speech;
        SynthesisFilter(excitation_[s], speech, mirror_.subframeA[s], synthesisMemory_);
        if (postfilterOn_)
            postfilter_.Process(speech, speech, mirror_.subframeA[s], LagOf(codes, s),
                                excitation_[s]);
        output_.Process(speech, samples.subspan(SubframeLength * s).first<SubframeLength>());
    }

    std::swap(mirror_.current, mirror_.previous);
    ++mirror_.frameNumber;
    mirror_.firstFrame = false;
}

void Decoder::DecodeTail(std::span<int16_t> samples) {
    const Coefficients& a = mirror_.subframeA[SubframeCount - 1];
    const SubframeVector silence{};
    std::array<int16_t, SubframeLength> block;
    for (std::size_t at = 0; at < samples.size() && at < FrameLength; at += SubframeLength) {
        SubframeVector speech;
        SynthesisFilter(silence, speech, a, synthesisMemory_);
        if (postfilterOn_)
            postfilter_.Process(speech, speech, a, 0, silence);
        output_.Process(speech, block);
        const std::size_t count = std::min<std::size_t>(SubframeLength, samples.size() - at);
        std::copy_n(block.begin(), count, samples.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

}  // namespace qv::codec
