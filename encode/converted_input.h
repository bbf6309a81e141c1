// Any recording libsndfile opens, read as the encoder's input: the channels
// mixed down to their mean, resampled with libsoxr (high quality) to a rate
// the codec takes unless it takes the recording's own, and handed out as 16-bit
// little-endian samples through the byte-stream interface the encode driver
// reads. It works a block at a time, so memory stays the same whatever the
// length, and nothing is written to disk. The conversion runs on a thread of
// its own, a few blocks ahead of the reader, so that decoding the source
// overlaps the encoder's work.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "encode/app_state.h"
#include "encode/codec_interface.h"
#include "platform/byte_stream.h"

namespace qv {

// The frame count of a recording whose length is not known (a stream).
inline constexpr int64_t SoundFramesUnknown = INT64_MAX;

// The source file's format as libsndfile reports it.
struct SoundFormat {
    int32_t format = 0;  // libsndfile's major type and subtype bits
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int64_t frames = 0;  // frames libsndfile says the file holds
    // Frames the file's header states, when more than libsndfile reports (a
    // cut WAVE or AIFF file); -1 otherwise.
    int64_t statedFrames = -1;
};

// The description a recording carries in its tags (a FLAC's or Ogg file's
// TITLE, ARTIST and COPYRIGHT comments); "" where it has none.
struct SoundTags {
    std::string title;
    std::string artist;
    std::string copyright;
};

// The sample rates the codecs of the encoder take, in Hz.
inline const std::vector<uint32_t> CodecSampleRates = {8000, 11025, 22050, 44100};

// Samples without a header (the raw inputs of the input formats), which
// libsndfile cannot recognise alone: one channel from the first byte on.
struct RawSamples {
    SampleKind kind = SampleKind::Linear;
    uint16_t bitsPerSample = 16;
    uint32_t sampleRate = 8000;
};

class ConvertedInput final : public ByteStream {
public:
    // Opens the recording in source, to be converted to a rate of rates (those
    // the codec takes; see ConvertedRate); raw describes samples without a
    // header. nullptr when libsndfile cannot read it, with its reason in reason.
    static std::unique_ptr<ConvertedInput> Open(
        std::unique_ptr<ByteStream> source, std::string& reason,
        const std::vector<uint32_t>& rates = CodecSampleRates,
        const std::optional<RawSamples>& raw = {});
    ~ConvertedInput() override;
    ConvertedInput(const ConvertedInput&) = delete;
    ConvertedInput& operator=(const ConvertedInput&) = delete;

    // The converted samples: bytes read, 0 at the end (also at damaged data,
    // see EndReason), -1 once reading the source or converting it failed.
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void*, int32_t) override { return 0; }
    // The end, the current position and the start can be sought: reads at the
    // end give 0, and the start begins the conversion again. Other offsets give -1.
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    bool Flush() override { return true; }

    // What the driver is handed: linear 16-bit mono at the output rate.
    WaveFormat Format() const;
    // Bytes of converted samples the source's frame count gives.
    int64_t Length() const;
    const SoundFormat& Source() const { return source_; }
    const SoundTags& Tags() const { return tags_; }
    // Samples beyond the 16-bit range, stored as its ends.
    int64_t ClippedSamples() const { return clipped_; }
    // Once a read gave -1: what went wrong in the conversion, or "" when
    // reading the source failed.
    const std::string& FailureText() const { return failureText_; }
    // Once a read gave 0: why the recording ended before the length its header
    // states ("flac decoder lost sync" at damaged data, or a cut file), or ""
    // when it did not. The samples up to there were handed out.
    const std::string& EndReason() const { return endReason_; }
    // Once a read gave 0: the source frames that were read.
    int64_t FramesRead() const { return framesRead_; }

private:
    struct Resampler;
    struct Reader;

    ConvertedInput(std::unique_ptr<Reader> reader, const SoundFormat& source, uint32_t outputRate);
    bool Rewind();

    // The conversion thread: converts block after block into blocks_, waiting
    // while the queue is full, until the source ends or fails.
    void StartConversion();
    void StopConversion();
    void Convert();
    // Converts the next block into ready_; false at the end or on a failure.
    bool Refill();
    void AppendSamples(const float* samples, std::size_t count);
    void CheckSourceLength();
    // The reader's next block from the queue; false when the conversion ended.
    bool TakeBlock();

    std::unique_ptr<Reader> reader_;
    std::unique_ptr<Resampler> resampler_;  // none when the rate is kept
    SoundFormat source_;
    SoundTags tags_;
    uint32_t outputRate_ = 0;

    // The conversion thread's own.
    std::vector<float> interleaved_;  // one block of source frames
    std::vector<float> mono_;         // the block mixed down
    std::vector<float> resampled_;    // the block at the output rate
    std::vector<uint8_t> ready_;      // the block's converted bytes
    bool sourceEnded_ = false;
    bool finished_ = false;
    bool failed_ = false;
    std::string failureText_;  // these three are written before the end is handed over
    std::string endReason_;
    int64_t framesRead_ = 0;
    std::atomic<int64_t> clipped_ = 0;

    // Between the two, under mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<uint8_t>> blocks_;
    bool conversionEnded_ = false;  // no more blocks will come
    bool conversionFailed_ = false;
    bool stopping_ = false;
    std::thread thread_;

    // The reader's own.
    std::vector<uint8_t> current_;  // the block being read
    std::size_t currentPos_ = 0;
    int64_t position_ = 0;  // converted bytes read so far
    bool atEnd_ = false;    // sought to the end: reads give 0
    bool ended_ = false;    // every block has been read
    bool endedInFailure_ = false;
};

// The frames a recording states it holds: its header's count, else what
// libsndfile reports; 0 when its length is not known.
int64_t StatedLength(const SoundFormat& format);

// The rate a recording of sampleRate Hz is converted to: its own when it is
// one of rates (those the codec takes), else 8000 when that is one, else the
// first of rates (8000 when there are none).
uint32_t ConvertedRate(int64_t sampleRate, const std::vector<uint32_t>& rates = CodecSampleRates);

// Samples at outputRate for frames at sampleRate, as the resampler gives
// them: the product rounded half up.
int64_t ResampledCount(int64_t frames, int64_t sampleRate, int64_t outputRate);

// Samples at the converted rate for frames at sampleRate.
inline int64_t ConvertedSampleCount(int64_t frames, int64_t sampleRate) {
    return ResampledCount(frames, sampleRate, ConvertedRate(sampleRate));
}

// One 16-bit sample of a full-scale value (1.0 = 32768), rounded; values beyond
// the range are stored as its ends and counted in clipped.
int16_t FullScaleToSample(float value, int64_t& clipped);

}  // namespace qv
