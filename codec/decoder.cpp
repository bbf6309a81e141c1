#include "codec/decoder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "codec/codebook_search.h"
#include "codec/filters.h"
#include "codec/frame_packing.h"
#include "codec/gain_update.h"
#include "codec/lag_search.h"
#include "codec/lpc_analysis.h"
#include "codec/stage_table.h"
#include "codec/subframe_interpolation.h"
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

Decoder::Decoder(PostfilterMode mode, const PostfilterSettings& settings)
    : mode_(mode), postfilter_(settings, *mirror_.stages) {
    if (mode == PostfilterMode::Learned)
        learned_ = std::make_unique<LearnedPostfilter>();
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
    const StageTable& stages = *mirror_.stages;
    const int lag = LagOf(codes, s);
    const float expectedScale = mirror_.subframeEnergy[s];
    SubframeContributions parts{};
    parts.hasLag = lag != 0;
    if (parts.hasLag) {
        parts.lagVector = LagVector(mirror_.excitation, lag);
        parts.lagScale = NormalScale(parts.lagVector, expectedScale);
    }
    parts.code1 = stages.combineBasis(Codebook1Basis, SignsOfCode(codes[Codebook1Slot(s)]));
    parts.code2 = stages.combineBasis(Codebook2Basis, SignsOfCode(codes[Codebook2Slot(s)]));
    parts.code1Scale = NormalScale(parts.code1, expectedScale);
    parts.code2Scale = NormalScale(parts.code2, expectedScale);
    return stages.buildExcitation(ExcitationGainsOf(GainTable[codes[GainSlot(s)]], parts), parts);
}

void Decoder::DecodeFrame(std::span<const uint8_t, FrameBytes> frame,
                          std::span<int16_t, FrameLength> samples) {
    const CodeSlots codes = UnpackFrame(frame);

    // The frame's LPC set and the coefficients and scale of each subframe.
    DecodeLpcSet(codes);
    mirror_.codes = codes;
    InterpolateFrame(mirror_);

    std::array<int, SubframeCount> lags{};
    for (int s = 0; s < SubframeCount; ++s) {
        // The excitation, appended to the history the next lag vectors read.
        excitation_[s] = DecodeExcitation(codes, s);
        AdvanceExcitationState(mirror_, excitation_[s], mirror_.subframeWa[s]);
        lags[s] = LagOf(codes, s);

        // Synthesis through 1/A(z), then the classic postfilter.
        SubframeVector speech;
        SynthesisFilter(excitation_[s], speech, mirror_.subframeA[s], synthesisMemory_);
        std::copy(speech.begin(), speech.end(), synthesis_.begin() + SubframeLength * s);
        if (RunsClassic()) {
            postfilter_.Process(speech, speech, mirror_.subframeA[s], lags[s], excitation_[s]);
            std::copy(speech.begin(), speech.end(), classic_.begin() + SubframeLength * s);
        }
        if (!learned_)
            output_.Process(speech, samples.subspan(SubframeLength * s).first<SubframeLength>());
    }
    sideFeatures_ = FrameSideFeaturesOf(*mirror_.current, lags, excitation_);
    if (learned_) {
        std::array<float, FrameLength> in, classic, out;
        for (int n = 0; n < FrameLength; ++n) {
            in[n] = synthesis_[n] / InputScale;
            classic[n] = classic_[n] / InputScale;
        }
        learned_->Process(in, classic, sideFeatures_, out);
        WriteLearned(out, samples);
    }

    std::swap(mirror_.current, mirror_.previous);
    ++mirror_.frameNumber;
    mirror_.firstFrame = false;
}

bool Decoder::RunsClassic() const {
    return mode_ == PostfilterMode::Classic ||
           (mode_ == PostfilterMode::Learned && PostfilterSeesClassic);
}

void Decoder::WriteLearned(const std::array<float, FrameLength>& frame,
                           std::span<int16_t, FrameLength> samples) {
    for (int s = 0; s < SubframeCount; ++s) {
        SubframeVector speech;
        for (int n = 0; n < SubframeLength; ++n)
            speech[n] = frame[SubframeLength * s + n] * InputScale;
        output_.Process(speech, samples.subspan(SubframeLength * s).first<SubframeLength>());
    }
}

void Decoder::DecodeTail(std::span<int16_t> samples) {
    const Coefficients& a = mirror_.subframeA[SubframeCount - 1];
    const SubframeVector silence{};
    if (learned_) {
        // The ring-down frame goes in and gives back the frame the filter held;
        // closing it gives the ring-down's own.
        std::array<float, FrameLength> ringDown, classic{}, out;
        for (int s = 0; s < SubframeCount; ++s) {
            SubframeVector speech;
            SynthesisFilter(silence, speech, a, synthesisMemory_);
            for (int n = 0; n < SubframeLength; ++n)
                ringDown[SubframeLength * s + n] = speech[n] / InputScale;
            if (RunsClassic()) {
                postfilter_.Process(speech, speech, a, 0, silence);
                for (int n = 0; n < SubframeLength; ++n)
                    classic[SubframeLength * s + n] = speech[n] / InputScale;
            }
        }
        std::array<int16_t, 2 * FrameLength> tail;
        learned_->Process(ringDown, classic, sideFeatures_, out);
        WriteLearned(out, std::span(tail).first<FrameLength>());
        learned_->Finish(out);
        WriteLearned(out, std::span(tail).last<FrameLength>());
        std::copy_n(tail.begin(), std::min(samples.size(), tail.size()), samples.begin());
        return;
    }
    std::array<int16_t, SubframeLength> block;
    for (std::size_t at = 0; at < samples.size() && at < FrameLength; at += SubframeLength) {
        SubframeVector speech;
        SynthesisFilter(silence, speech, a, synthesisMemory_);
        if (RunsClassic())
            postfilter_.Process(speech, speech, a, 0, silence);
        output_.Process(speech, block);
        const std::size_t count = std::min<std::size_t>(SubframeLength, samples.size() - at);
        std::copy_n(block.begin(), count, samples.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

int Decoder::delaySamples() const {
    return CodingDelaySamples + (learned_ ? LearnedPostfilterDelaySamples : 0);
}

}  // namespace qv::codec
