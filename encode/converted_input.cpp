#include "encode/converted_input.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string_view>
#include <system_error>

#include "encode/sound_libraries.h"
#include "encode/stated_length.h"
#include "platform/byte_order.h"

namespace qv {

namespace {

// Floats of source frames read at once; a file with many channels reads fewer frames.
constexpr std::size_t BlockValues = 16384;
// Converted samples one block yields at most, so that memory stays bounded
// however far a low rate is raised.
constexpr std::size_t BlockOutputSamples = 4096;
// Blocks the conversion may be ahead of the reader.
constexpr std::size_t QueuedBlocks = 8;
constexpr uint32_t FallbackRate = 8000;
// Two frames of MPEG layer III: how far the frame count of an MP3 without a
// length in its header may be off.
constexpr int64_t MpegEstimateSlack_frames = 2 * 1152;

// The mean of each frame's channels; mono and stereo, the common cases, in
// loops the compiler turns into vector code.
void MixToMono(const float* interleaved, std::size_t frames, std::size_t channels, float* mono) {
    if (channels == 1) {
        std::copy_n(interleaved, frames, mono);
    } else if (channels == 2) {
        for (std::size_t i = 0; i < frames; ++i)
            mono[i] = 0.5f * (interleaved[2 * i] + interleaved[2 * i + 1]);
    } else {
        const float scale = 1.0f / static_cast<float>(channels);
        for (std::size_t i = 0; i < frames; ++i) {
            float sum = 0.0f;
            for (std::size_t c = 0; c < channels; ++c)
                sum += interleaved[i * channels + c];
            mono[i] = sum * scale;
        }
    }
}

}  // namespace

int64_t StatedLength(const SoundFormat& format) {
    if (format.statedFrames > 0)
        return format.statedFrames;
    return format.frames == SoundFramesUnknown ? 0 : format.frames;
}

uint32_t ConvertedRate(int64_t sampleRate, const std::vector<uint32_t>& rates) {
    if (std::find(rates.begin(), rates.end(), sampleRate) != rates.end())
        return static_cast<uint32_t>(sampleRate);
    if (rates.empty() || std::find(rates.begin(), rates.end(), FallbackRate) != rates.end())
        return FallbackRate;
    return rates.front();
}

int64_t ResampledCount(int64_t frames, int64_t sampleRate, int64_t outputRate) {
    if (frames <= 0 || sampleRate <= 0)
        return 0;
    if (outputRate == sampleRate)
        return frames;
    // frames * rate can exceed 64 bits only for absurd frame counts; long double holds it.
    const long double exact = static_cast<long double>(frames) * outputRate / sampleRate;
    return static_cast<int64_t>(std::floor(exact + 0.5L));
}

int16_t FullScaleToSample(float value, int64_t& clipped) {
    const float scaled = std::isnan(value) ? 0.0f : value * 32768.0f;
    if (scaled >= 32767.5f) {
        ++clipped;
        return std::numeric_limits<int16_t>::max();
    }
    if (scaled < -32768.5f) {
        ++clipped;
        return std::numeric_limits<int16_t>::min();
    }
    return static_cast<int16_t>(std::lrint(scaled));
}

// libsndfile reading through a byte stream, so that the project's file layer
// (and the streams of the tests) serve it.
struct ConvertedInput::Reader {
    Reader(std::unique_ptr<ByteStream> stream, const SndfileFunctions& functions)
        : source(std::move(stream)), sf(functions) {}
    ~Reader() {
        if (file)
            sf.close(file);
    }

    static Reader& Of(void* user) { return *static_cast<Reader*>(user); }

    static sf_count_t Length(void* user) {
        ByteStream& stream = *Of(user).source;
        const int64_t here = stream.Position();
        const int64_t end = stream.Seek(0, SeekOrigin::End);
        stream.Seek(here, SeekOrigin::Begin);
        return end;
    }
    static sf_count_t SeekTo(sf_count_t offset, int whence, void* user) {
        const SeekOrigin origin = whence == SEEK_SET   ? SeekOrigin::Begin
                                  : whence == SEEK_CUR ? SeekOrigin::Current
                                                       : SeekOrigin::End;
        return Of(user).source->Seek(offset, origin);
    }
    static sf_count_t ReadInto(void* buffer, sf_count_t count, void* user) {
        Reader& reader = Of(user);
        auto* bytes = static_cast<uint8_t*>(buffer);
        sf_count_t done = 0;
        while (done < count) {
            const auto wanted = static_cast<int32_t>(
                std::min<sf_count_t>(count - done, std::numeric_limits<int32_t>::max()));
            const int32_t got = reader.source->Read(bytes + done, wanted);
            if (got < 0)
                reader.readFailed = true;
            if (got <= 0)
                break;
            done += got;
        }
        return done;
    }
    static sf_count_t Refuse(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t Tell(void* user) { return Of(user).source->Position(); }

    // Opens the sound file (info describes raw samples, or is zeroed); false
    // with libsndfile's reason.
    bool OpenSound(SF_INFO& info, std::string& reason) {
        static SF_VIRTUAL_IO io = {&Length, &SeekTo, &ReadInto, &Refuse, &Tell};
        file = sf.open_virtual(&io, SFM_READ, &info, this);
        if (!file) {
            reason = sf.strerror(nullptr);
            return false;
        }
        return true;
    }

    // Frames read into buffer (interleaved); 0 at the end, -1 when reading
    // the source failed. When the decoder stopped at damaged data, the frames
    // before it and libsndfile's words for it in damage.
    int64_t ReadFrames(float* buffer, int64_t frames, std::string& damage) {
        const sf_count_t got = sf.readf_float(file, buffer, frames);
        if (readFailed)
            return -1;
        if (got < frames && sf.error(file) != SF_ERR_NO_ERROR)
            damage = PlainError(sf.strerror(file));
        return got;
    }

    // The recording's text of one kind (SF_STR_TITLE), or "".
    std::string Text(int kind) const {
        const char* text = sf.get_string(file, kind);
        return text ? text : "";
    }

    // "Error : flac decoder lost sync." without its label and full stop.
    static std::string PlainError(std::string text) {
        constexpr std::string_view label = "Error : ";
        if (text.starts_with(label))
            text.erase(0, label.size());
        if (!text.empty() && text.back() == '.')
            text.pop_back();
        return text;
    }

    std::unique_ptr<ByteStream> source;
    const SndfileFunctions& sf;
    SNDFILE* file = nullptr;
    bool readFailed = false;
};

struct ConvertedInput::Resampler {
    Resampler(const SoxrFunctions& functions, double inputRate, double outputRate,
              soxr_error_t& error)
        : soxr(functions) {
        const soxr_io_spec_t io = soxr.io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr.quality_spec(SOXR_HQ, 0);
        state = soxr.create(inputRate, outputRate, 1, &error, &io, &quality, nullptr);
    }
    ~Resampler() {
        if (state)
            soxr.destroy(state);
    }

    // Resamples count samples (none: drains what the filter still holds) into
    // out; the samples written.
    std::size_t Process(const float* in, std::size_t count, std::vector<float>& out,
                        std::size_t& consumed) {
        std::size_t written = 0;
        soxr.process(state, in, count, &consumed, out.data(), out.size(), &written);
        return written;
    }

    const SoxrFunctions& soxr;
    soxr_t state = nullptr;
};

namespace {

// What libsndfile needs to be told of samples without a header.
SF_INFO RawInfo(const RawSamples& raw) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(raw.sampleRate);
    info.channels = 1;
    int encoding = SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    if (raw.kind == SampleKind::MuLaw)
        encoding = SF_FORMAT_ULAW;
    else if (raw.bitsPerSample == 8)
        encoding = raw.kind == SampleKind::SignedBigEndian ? SF_FORMAT_PCM_S8 : SF_FORMAT_PCM_U8;
    else if (raw.kind == SampleKind::SignedBigEndian)
        encoding = SF_FORMAT_PCM_16 | SF_ENDIAN_BIG;
    info.format = SF_FORMAT_RAW | encoding;
    return info;
}

}  // namespace

std::unique_ptr<ConvertedInput> ConvertedInput::Open(std::unique_ptr<ByteStream> stream,
                                                     std::string& reason,
                                                     const std::vector<uint32_t>& rates,
                                                     const std::optional<RawSamples>& raw) {
    const SndfileFunctions* sndfile = Sndfile(reason);
    if (!sndfile)
        return nullptr;
    auto reader = std::make_unique<Reader>(std::move(stream), *sndfile);
    SF_INFO info = raw ? RawInfo(*raw) : SF_INFO{};
    if (!reader->OpenSound(info, reason))
        return nullptr;
    if (info.channels < 1 || info.samplerate < 1) {
        reason = "no channels or no sample rate";
        return nullptr;
    }
    SoundFormat source;
    source.format = info.format;
    source.sampleRate = info.samplerate;
    source.channels = info.channels;
    source.frames = info.frames;
    if (const int64_t stated = StatedFrames(*reader->source, info.format, info.channels);
        stated > info.frames) {
        source.statedFrames = stated;
    }
    SoundTags tags{reader->Text(SF_STR_TITLE), reader->Text(SF_STR_ARTIST),
                   reader->Text(SF_STR_COPYRIGHT)};
    std::unique_ptr<ConvertedInput> input(
        new ConvertedInput(std::move(reader), source, ConvertedRate(source.sampleRate, rates)));
    input->tags_ = std::move(tags);
    if (input->outputRate_ != static_cast<uint32_t>(source.sampleRate)) {
        const SoxrFunctions* soxr = Soxr(reason);
        if (!soxr)
            return nullptr;
        soxr_error_t error = nullptr;
        input->resampler_ =
            std::make_unique<Resampler>(*soxr, source.sampleRate, input->outputRate_, error);
        if (error || !input->resampler_->state) {
            reason = error ? error : "the resampler could not be set up";
            return nullptr;
        }
    }
    try {
        input->StartConversion();
    } catch (const std::system_error&) {
        reason = "no thread could be started for the conversion";
        return nullptr;
    }
    return input;
}

ConvertedInput::ConvertedInput(std::unique_ptr<Reader> reader, const SoundFormat& source,
                               uint32_t outputRate)
    : reader_(std::move(reader)), source_(source), outputRate_(outputRate) {
    const auto channels = static_cast<std::size_t>(source.channels);
    std::size_t frames = std::max<std::size_t>(1, BlockValues / channels);
    // Raising the rate: read fewer frames, so one block's output stays bounded.
    if (outputRate_ > static_cast<uint32_t>(source.sampleRate)) {
        frames = std::max<std::size_t>(
            1, BlockOutputSamples * static_cast<std::size_t>(source.sampleRate) / outputRate_);
    }
    interleaved_.resize(frames * channels);
    mono_.resize(frames);
    resampled_.resize(BlockOutputSamples + frames * outputRate_ / source.sampleRate + 64);
}

ConvertedInput::~ConvertedInput() {
    StopConversion();
}

void ConvertedInput::StartConversion() {
    stopping_ = conversionEnded_ = conversionFailed_ = false;
    blocks_.clear();
    thread_ = std::thread(&ConvertedInput::Convert, this);
}

void ConvertedInput::StopConversion() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void ConvertedInput::Convert() {
    for (;;) {
        bool more = false;
        try {
            more = Refill();
        } catch (const std::bad_alloc&) {
            failed_ = true;
            failureText_ = "out of memory";
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || blocks_.size() < QueuedBlocks; });
        if (stopping_)
            return;
        if (more) {
            blocks_.push_back(std::move(ready_));
        } else {
            conversionEnded_ = true;
            conversionFailed_ = failed_;
        }
        lock.unlock();
        changed_.notify_all();
        if (!more)
            return;
    }
}

bool ConvertedInput::TakeBlock() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !blocks_.empty() || conversionEnded_; });
    if (blocks_.empty()) {
        ended_ = true;
        endedInFailure_ = conversionFailed_;
        return false;
    }
    current_ = std::move(blocks_.front());
    blocks_.pop_front();
    currentPos_ = 0;
    lock.unlock();
    changed_.notify_all();
    return true;
}

WaveFormat ConvertedInput::Format() const {
    WaveFormat format;
    format.FormatTag = 1;
    format.Channels = 1;
    format.SampleRate = outputRate_;
    format.BitsPerSample = 16;
    format.BlockAlign = 2;
    format.AvgBytesPerSecond = outputRate_ * 2;
    return format;
}

// A recording of unknown length has the length 0, as a stream has.
int64_t ConvertedInput::Length() const {
    if (source_.frames == SoundFramesUnknown)
        return 0;
    return 2 * ResampledCount(source_.frames, source_.sampleRate, outputRate_);
}

int32_t ConvertedInput::Read(void* buffer, int32_t count) {
    if (atEnd_ || count <= 0)
        return 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        if (currentPos_ == current_.size() && (ended_ || !TakeBlock()))
            break;
        const std::size_t take =
            std::min(current_.size() - currentPos_, static_cast<std::size_t>(count - done));
        std::copy_n(current_.begin() + static_cast<std::ptrdiff_t>(currentPos_), take,
                    bytes + done);
        currentPos_ += take;
        done += static_cast<int32_t>(take);
    }
    position_ += done;
    // Samples converted before a failure are handed out first; the next read reports it.
    if (done == 0 && endedInFailure_)
        return -1;
    return done;
}

int64_t ConvertedInput::Seek(int64_t offset, SeekOrigin origin) {
    const int64_t here = atEnd_ ? Length() : position_;
    const int64_t target = origin == SeekOrigin::Begin     ? offset
                           : origin == SeekOrigin::Current ? here + offset
                                                           : Length() + offset;
    if (origin == SeekOrigin::End && offset == 0) {
        atEnd_ = true;
        return target;
    }
    // The read position first: of a recording of unknown length, the end and
    // the start are both 0.
    if (target == position_) {
        atEnd_ = false;
        return target;
    }
    if (target == here)
        return here;
    if (target == 0 && Rewind())
        return 0;
    return -1;
}

bool ConvertedInput::Rewind() {
    StopConversion();
    const bool rewound = reader_->file && reader_->sf.seek(reader_->file, 0, SEEK_SET) == 0 &&
                         (!resampler_ || resampler_->soxr.clear(resampler_->state) == nullptr);
    if (!rewound) {
        // Nothing more can be read: the stream ends in a failure.
        ended_ = endedInFailure_ = true;
        failureText_ = "the recording cannot be read from its start again";
        return false;
    }
    ready_.clear();
    current_.clear();
    currentPos_ = 0;
    position_ = 0;
    atEnd_ = sourceEnded_ = finished_ = failed_ = ended_ = endedInFailure_ = false;
    failureText_.clear();
    endReason_.clear();
    framesRead_ = 0;
    reader_->readFailed = false;
    clipped_ = 0;
    StartConversion();
    return true;
}

bool ConvertedInput::Refill() {
    ready_.clear();
    ready_.reserve(2 * resampled_.size());
    while (!finished_ && ready_.empty()) {
        std::size_t frames = 0;
        if (!sourceEnded_) {
            const auto channels = static_cast<std::size_t>(source_.channels);
            // Damaged data ends the recording: what decoded before it stands.
            const int64_t got =
                endReason_.empty()
                    ? reader_->ReadFrames(interleaved_.data(), static_cast<int64_t>(mono_.size()),
                                          endReason_)
                    : 0;
            if (got < 0) {
                failed_ = finished_ = true;
                break;
            }
            frames = static_cast<std::size_t>(got);
            framesRead_ += got;
            sourceEnded_ = frames == 0;
            if (sourceEnded_)
                CheckSourceLength();
            MixToMono(interleaved_.data(), frames, channels, mono_.data());
        }
        if (!resampler_) {
            AppendSamples(mono_.data(), frames);
            finished_ = sourceEnded_;
            continue;
        }
        // The resampler may hold input back; feed it until the block is taken.
        // At the end, an empty feed drains the filter until it gives nothing.
        std::size_t fed = 0;
        do {
            std::size_t consumed = 0;
            const std::size_t written = resampler_->Process(
                sourceEnded_ ? nullptr : mono_.data() + fed, frames - fed, resampled_, consumed);
            fed += consumed;
            AppendSamples(resampled_.data(), written);
            if (sourceEnded_ && written == 0)
                finished_ = true;
            if (!sourceEnded_ && consumed == 0 && written == 0) {
                failed_ = finished_ = true;
                failureText_ = "the resampler takes no more samples";
                break;
            }
        } while (fed < frames);
    }
    return !ready_.empty();
}

// A source that ended without damage but short of the frames its header
// states was cut. An MP3's frame count may be an estimate from its size, so a
// shortfall of a frame or two of its own is no cut.
void ConvertedInput::CheckSourceLength() {
    if (!endReason_.empty())
        return;
    const int32_t container = source_.format & SF_FORMAT_TYPEMASK;
    // A whole Ogg stream ends with a page that says so, which gives its length.
    if (container == SF_FORMAT_OGG && source_.frames == SoundFramesUnknown) {
        endReason_ = "its stream stops without its last page";
        return;
    }
    const int64_t stated = StatedLength(source_);
    if (stated <= 0)
        return;
    const int64_t slack = container == SF_FORMAT_MPEG ? MpegEstimateSlack_frames : 0;
    if (framesRead_ + slack < stated)
        endReason_ = "its data stops before the length its header states";
}

void ConvertedInput::AppendSamples(const float* samples, std::size_t count) {
    const std::size_t start = ready_.size();
    ready_.resize(start + 2 * count);
    uint8_t* out = ready_.data() + start;
    int64_t clipped = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto bits = static_cast<uint16_t>(FullScaleToSample(samples[i], clipped));
        StoreLe16(out + 2 * i, bits);
    }
    if (clipped)
        clipped_ += clipped;
}

}  // namespace qv
