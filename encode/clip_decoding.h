// Decoding a clip back to samples. A ClipDecoder opens a clip, binds the decoder of
// its codec and hands out samples as they are asked for, one frame decoded at a
// time, so a clip of any length is decoded in constant memory.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "encode/clip_header.h"
#include "encode/codec_interface.h"

namespace qv {

class BufferedFile;
struct CodecEntry;

// How a clip is decoded.
struct ClipDecodeOptions {
    // What filters the built-in decoder's speech: the learned postfilter, which
    // the perceptual score of bench/quality puts above the classic one on both
    // development sets.
    codec::PostfilterMode postfilter = codec::PostfilterMode::Learned;
};

// Why a clip could not be decoded or written: the file it concerns and the words.
struct ClipDecodeFailure {
    std::string path;
    std::string message;
};

class ClipDecoder {
public:
    // Opens the clip at path and binds the decoder of its codec; plug-in clips
    // are decoded by the row of codecs that encoded them. nullptr when the clip
    // cannot be read or decoded, with failure saying why.
    static std::unique_ptr<ClipDecoder> Open(const std::string& path,
                                             const std::vector<CodecEntry>& codecs,
                                             const ClipDecodeOptions& options,
                                             ClipDecodeFailure& failure);
    ~ClipDecoder();
    ClipDecoder(const ClipDecoder&) = delete;
    ClipDecoder& operator=(const ClipDecoder&) = delete;

    const std::string& path() const { return path_; }
    const ClipHeader& header() const { return header_; }
    uint32_t sampleRate() const { return frameDecoder_->sampleRate(); }
    // The whole frames of the data part; a frame cut short at the end is left out.
    uint32_t frames() const { return frames_; }
    // One frame's worth of samples a frame: the codec's delay is dropped at the
    // start and made up by its ring-down after the last frame, so a clip of an
    // 8000 Hz input is in step with that input.
    uint64_t totalSamples() const {
        return static_cast<uint64_t>(frames_) * frameDecoder_->samplesPerFrame();
    }
    // The samples handed out so far.
    uint64_t position() const { return delivered_; }
    // A note on a data part shorter than its header says (without the path);
    // empty when the data part is whole.
    const std::string& warning() const { return warning_; }

    // Decodes up to samples.size() further samples into samples. Returns how
    // many were stored (fewer only at the end, 0 there), or -1 when a frame could
    // not be read or decoded, with failure saying why.
    int64_t Read(std::span<int16_t> samples, ClipDecodeFailure& failure);

    // Goes on from the sample at position (at most the clip's length). The codec
    // starts afresh a few frames before it and the samples of those frames are
    // dropped, so that its filters have settled where playing resumes. false,
    // with failure saying why, when the codec cannot be bound again or a frame
    // cannot be read; the decoder is then at the end.
    bool Seek(uint64_t position, ClipDecodeFailure& failure);

private:
    ClipDecoder(std::string path, std::unique_ptr<BufferedFile> file, ClipHeader header);
    bool DecodeNextFrame(ClipDecodeFailure& failure);
    // The first decoded samples of frameSamples_ ready to hand out, after
    // whatever part of the codec's delay is still to be dropped.
    void SkipDelay(std::size_t decoded);

    std::string path_;
    std::unique_ptr<BufferedFile> file_;
    ClipHeader header_;
    std::vector<CodecEntry> codecs_;  // to bind the codec again for a seek
    ClipDecodeOptions options_;
    std::unique_ptr<FrameDecoder> frameDecoder_;
    uint32_t frames_ = 0;
    uint32_t framesDecoded_ = 0;
    std::vector<uint8_t> frameBytes_;
    std::vector<int16_t> frameSamples_;
    std::size_t frameSamplesUsed_ = 0;  // of frameSamples_, already handed out
    std::size_t frameSamplesEnd_ = 0;   // of frameSamples_, decoded
    bool tailDecoded_ = false;          // the ring-down after the last frame
    uint64_t delayToSkip_ = 0;          // of the codec's delay, still to drop
    uint64_t delivered_ = 0;
    std::string warning_;
};

// A playing time as minutes and seconds, "m:ss", and from an hour on with the
// hours before them, "h:mm:ss" (seconds cut, not rounded).
std::string PlayingTimeText(uint64_t samples, uint32_t sampleRate);

}  // namespace qv
