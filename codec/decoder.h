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
#include "codec/postfilter.h"
#include "codec/postfilter_features.h"

namespace qv::codec {

// The decoded signal lags the encoder's conditioned input by this many samples:
// the speech history of the encoder's buffer. The first frame of a clip starts
// with that much of the silence before the clip. The learned postfilter adds
// its own delay (Decoder::delaySamples).
inline constexpr int DecoderDelaySamples = SpeechHistoryLength;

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
    // After the clip's last frame: the 160 samples a delaying postfilter still
    // holds. Returns false, samples untouched, when it holds none.
    bool Finish(std::span<int16_t, FrameLength> samples);

    // How many samples the decoded speech lags the encoder's conditioned input.
    int delaySamples() const;

    // The excitation of each subframe of the last decoded frame.
    const std::array<SubframeVector, SubframeCount>& excitation() const { return excitation_; }
    // The last decoded frame's speech before any postfilter, and what the codes
    // said about it besides.
    const std::array<float, FrameLength>& synthesis() const { return synthesis_; }
    const SideFeatures& sideFeatures() const { return sideFeatures_; }

private:
    void DecodeLpcSet(const CodeSlots& codes);
    SubframeVector DecodeExcitation(const CodeSlots& codes, int subframe) const;

    // The encoder's frame state as the codes rebuild it: LPC sets, subframe
    // coefficients and scales, excitation history and code slots. Its speech
    // and analysis fields stay unused.
    CodecState mirror_;
    std::array<SubframeVector, SubframeCount> excitation_{};
    FilterMemory synthesisMemory_{};  // last outputs of 1/A(z)
    std::array<float, FrameLength> synthesis_{};
    SideFeatures sideFeatures_{};
    PostfilterMode mode_;
    Postfilter postfilter_;
    std::unique_ptr<LearnedPostfilter> learned_;  // only in PostfilterMode::Learned
};

}  // namespace qv::codec
