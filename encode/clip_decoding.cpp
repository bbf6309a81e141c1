#include "encode/clip_decoding.h"

#include <algorithm>
#include <cstring>

#include "codec/decoder.h"
#include "encode/app_state.h"
#include "encode/plugin_decoder.h"
#include "platform/buffered_file.h"
#include "platform/file_errors.h"

namespace qv {

namespace {

constexpr uint16_t BuiltinCompressionType = 1;

// The built-in codec's decoder: 20-byte frames to 160 samples at 8000 Hz.
class BuiltinFrameDecoder final : public FrameDecoder {
public:
    explicit BuiltinFrameDecoder(codec::PostfilterMode postfilter) : decoder_(postfilter) {}
    uint32_t sampleRate() const override { return codec::CodecRateHz; }
    uint32_t samplesPerFrame() const override { return codec::FrameLength; }
    uint32_t bytesPerFrame() const override { return codec::FrameBytes; }
    bool DecodeFrame(const uint8_t* frame, int16_t* samples) override {
        decoder_.DecodeFrame(std::span<const uint8_t, codec::FrameBytes>(frame, codec::FrameBytes),
                             std::span<int16_t, codec::FrameLength>(samples, codec::FrameLength));
        return true;
    }
    // The clip's sound starts where its 8000 Hz input did.
    uint32_t delaySamples() const override {
        return static_cast<uint32_t>(decoder_.delaySamples());
    }
    void DecodeTail(int16_t* samples) override {
        decoder_.DecodeTail(std::span<int16_t>(samples, delaySamples()));
    }

private:
    codec::Decoder decoder_;
};

std::string ReadFailure(int errorCode) {
    return "Could not read file: " + ErrorText(errorCode);
}

// How the user is told which codec compressed a clip.
std::string CodecOfClip(const ClipHeader& header) {
    return header.CodecId.empty()
               ? "of type " + std::to_string(header.CompressionType)
               : header.CodecId + " (type " + std::to_string(header.CompressionType) + ")";
}

std::unique_ptr<FrameDecoder> BindFrameDecoder(const ClipHeader& header,
                                               const std::vector<CodecEntry>& codecs,
                                               const ClipDecodeOptions& options,
                                               std::string& failure) {
    if (header.CompressionType == BuiltinCompressionType)
        return std::make_unique<BuiltinFrameDecoder>(options.postfilter);
    std::string reason;
    std::unique_ptr<FrameDecoder> decoder = BindPluginDecoder(codecs, header, reason);
    if (!decoder)
        failure = "compressed by the plug-in codec " + CodecOfClip(header) + ", which " + reason;
    return decoder;
}

// How many whole frames the data part holds, and a warning when it ends inside a
// frame or before the length the header gives.
uint32_t WholeFrames(const ClipHeader& header, int64_t fileLength, uint32_t bytesPerFrame,
                     std::string& warning) {
    const int64_t present = fileLength - static_cast<int64_t>(header.HeaderLength);
    const uint32_t bytes = present < static_cast<int64_t>(header.DataLength)
                               ? static_cast<uint32_t>(present > 0 ? present : 0)
                               : header.DataLength;
    const uint32_t frames = bytes / bytesPerFrame;
    if (bytes % bytesPerFrame != 0) {
        warning = "the data part ends inside frame " + std::to_string(frames + 1) +
                  "; decoding the " + std::to_string(frames) + " whole frames before it";
    } else if (bytes < header.DataLength) {
        warning = "the data part has " + std::to_string(bytes) + " of the " +
                  std::to_string(header.DataLength) + " bytes its header gives; decoding its " +
                  std::to_string(frames) + " frames";
    }
    return frames;
}

}  // namespace

ClipDecoder::ClipDecoder(std::string path, std::unique_ptr<BufferedFile> file, ClipHeader header)
    : path_(std::move(path)), file_(std::move(file)), header_(std::move(header)) {}

ClipDecoder::~ClipDecoder() = default;

std::unique_ptr<ClipDecoder> ClipDecoder::Open(
    const std::string& path, [[maybe_unused]] const std::vector<CodecEntry>& codecs,
    const ClipDecodeOptions& options, ClipDecodeFailure& failure) {
    failure.path = path;
    int errorCode = 0;
    std::unique_ptr<BufferedFile> file = BufferedFile::Open(path, FileMode::Read, &errorCode);
    if (!file) {
        failure.message = "Could not open file: " + ErrorText(errorCode);
        return nullptr;
    }
    ClipHeader header;
    switch (ReadClipHeader(*file, header)) {
        case ClipReadResult::Ok:
            break;
        case ClipReadResult::UnknownFormat:
            failure.message = "This file has unknown format";
            return nullptr;
        case ClipReadResult::ReadFailed:
            failure.message = ReadFailure(file->lastError());
            return nullptr;
    }
    std::unique_ptr<ClipDecoder> clip(new ClipDecoder(path, std::move(file), std::move(header)));
    clip->frameDecoder_ = BindFrameDecoder(clip->header_, codecs, options, failure.message);
    if (!clip->frameDecoder_)
        return nullptr;
    const int64_t length = clip->file_->Length();
    if (length < 0) {
        failure.message = ReadFailure(clip->file_->lastError());
        return nullptr;
    }
    clip->frames_ =
        WholeFrames(clip->header_, length, clip->frameDecoder_->bytesPerFrame(), clip->warning_);
    clip->frameBytes_.resize(clip->frameDecoder_->bytesPerFrame());
    // Room for a frame, or for the ring-down when the delay is longer.
    clip->frameSamples_.resize(
        std::max(clip->frameDecoder_->samplesPerFrame(), clip->frameDecoder_->delaySamples()));
    clip->frameSamplesUsed_ = clip->frameSamplesEnd_ = 0;  // nothing decoded yet
    clip->delayToSkip_ = clip->frameDecoder_->delaySamples();
    return clip;
}

bool ClipDecoder::DecodeNextFrame(ClipDecodeFailure& failure) {
    if (framesDecoded_ == frames_) {
        // The ring-down in place of the delay dropped at the start.
        frameDecoder_->DecodeTail(frameSamples_.data());
        SkipDelay(frameDecoder_->delaySamples());
        tailDecoded_ = true;
        return true;
    }
    const auto size = static_cast<int32_t>(frameBytes_.size());
    const std::string frameNumber = std::to_string(framesDecoded_ + 1);
    if (file_->Read(frameBytes_.data(), size) != size) {
        failure = {path_, "Could not read frame " + frameNumber};
        return false;
    }
    if (!frameDecoder_->DecodeFrame(frameBytes_.data(), frameSamples_.data())) {
        failure = {path_, "Could not decode frame " + frameNumber};
        return false;
    }
    SkipDelay(frameDecoder_->samplesPerFrame());
    ++framesDecoded_;
    return true;
}

void ClipDecoder::SkipDelay(std::size_t decoded) {
    const std::size_t skipped = static_cast<std::size_t>(std::min<uint64_t>(delayToSkip_, decoded));
    delayToSkip_ -= skipped;
    frameSamplesUsed_ = skipped;
    frameSamplesEnd_ = decoded;
}

int64_t ClipDecoder::Read(std::span<int16_t> samples, ClipDecodeFailure& failure) {
    std::size_t stored = 0;
    while (stored < samples.size()) {
        if (frameSamplesUsed_ == frameSamplesEnd_) {
            if (tailDecoded_ || frames_ == 0)
                break;
            if (!DecodeNextFrame(failure))
                return -1;
            continue;
        }
        const std::size_t count =
            std::min(samples.size() - stored, frameSamplesEnd_ - frameSamplesUsed_);
        std::copy_n(frameSamples_.begin() + static_cast<std::ptrdiff_t>(frameSamplesUsed_), count,
                    samples.begin() + static_cast<std::ptrdiff_t>(stored));
        frameSamplesUsed_ += count;
        stored += count;
    }
    delivered_ += stored;
    return static_cast<int64_t>(stored);
}

std::string PlayingTimeText(uint64_t samples, uint32_t sampleRate) {
    const uint64_t seconds = sampleRate == 0 ? 0 : samples / sampleRate;
    const uint64_t rest = seconds % 60;
    return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

}  // namespace qv
