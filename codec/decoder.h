// The built-in decoder (compression type 1): 20-byte frames back to 160 samples
// of 8000 Hz speech. It rebuilds the encoder's frame state from the codes alone,
// so it drives its synthesis filter with exactly the excitation the encoder's
// analysis-by-synthesis loop assumed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "codec/codec_state.h"
#include "codec/learned_postfilter.h"
#include "codec/output_stage.h"
#include "codec/postfilter.h"
#include "codec/postfilter_features.h"

namespace qv::codec {

// The decoded signal lags the encoder's conditioned input by this many samples:
// the speech history of the encoder's buffer. The first frame of a clip starts
// with that much of the silence before the clip.
inline constexpr int DecoderDelaySamples = SpeechHistoryLength;
// The decoded signal lags a clip's 8000 Hz input by this many samples: the
// decoder's delay and the input conditioning's one-sample delay at that rate.
// The learned postfilter adds its own (Decoder::delaySamples).
inline constexpr int CodingDelaySamples = DecoderDelaySamples + 1;

// What filters the decoded speech: nothing, the adaptive postfilter, or the
// learned one.
enum class PostfilterMode { Off, Classic, Learned };

class Decoder {
public:
    explicit Decoder(PostfilterMode mode = PostfilterMode::Classic,
                     const PostfilterSettings& settings = {});
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Decodes the next frame of the clip into 160 16-bit samples.
    void DecodeFrame(std::span<const uint8_t, FrameBytes> frame,
                     std::span<int16_t, FrameLength> samples);

    // After the last frame: up to delaySamples() samples of the decoder's
    // ring-down, the synthesis and postfilter of the last coefficients fed with
    // silence (with the learned postfilter, first the frame it still holds).
    // The decoder is spent afterwards.
    void DecodeTail(std::span<int16_t> samples);

    // How many samples the decoded signal lags a clip's 8000 Hz input.
    int delaySamples() const;

    // The excitation of each subframe of the last decoded frame.
    const std::array<SubframeVector, SubframeCount>& excitation() const { return excitation_; }
    // The last decoded frame's speech before any postfilter, and what the codes
    // said about it besides.
    const std::array<float, FrameLength>& synthesis() const { return synthesis_; }
    // The last decoded frame after the classic postfilter: with Classic, and with
    // Learned when its network sees the classic output.
    const std::array<float, FrameLength>& classicOutput() const { return classic_; }
    const SideFeatures& sideFeatures() const { return sideFeatures_; }

private:
    void DecodeLpcSet(const CodeSlots& codes);
    SubframeVector DecodeExcitation(const CodeSlots& codes, int subframe) const;
    // Whether the classic postfilter runs: for its own output or the network's input.
    bool RunsClassic() const;
    // The learned postfilter's output frame (16-bit units) through the output stage.
    void WriteLearned(const std::array<float, FrameLength>& frame,
                      std::span<int16_t, FrameLength> samples);

    // The encoder's frame state as the codes rebuild it: LPC sets, subframe
    // coefficients and scales, excitation history and code slots. Its speech
    // and analysis fields stay unused. Its stage table, chosen when the decoder
    // is made, is the one the decoder and its postfilter compute with.
    CodecState mirror_;
    std::array<SubframeVector, SubframeCount> excitation_{};
    FilterMemory synthesisMemory_{};  // last outputs of 1/A(z)
    std::array<float, FrameLength> synthesis_{};
    std::array<float, FrameLength> classic_{};
    SideFeatures sideFeatures_{};
    PostfilterMode mode_;
    Postfilter postfilter_;
    std::unique_ptr<LearnedPostfilter> learned_;  // only in PostfilterMode::Learned
    OutputStage output_;
};

}  // namespace qv::codec
