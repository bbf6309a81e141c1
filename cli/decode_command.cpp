// qv decode: decodes a clip of the built-in codec to an 8000 Hz mono 16-bit WAVE
// file. The WAVE file is written under a temporary name beside the output and
// renamed into place only when it is complete.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "cli/command.h"
#include "codec/decoder.h"
#include "encode/clip_header.h"
#include "platform/buffered_file.h"

namespace qv::cli {

namespace {

struct DecodeOptions {
    std::string postfilter = "classic";
    bool noPostfilter = false;
    std::string clip;
    std::string output;
};

constexpr uint16_t BuiltinCompressionType = 1;
constexpr uint32_t WaveHeaderBytes = 44;
constexpr uint32_t BytesPerSample = 2;
constexpr uint32_t FrameOutputBytes = codec::FrameLength * BytesPerSample;

// A failure with its message, printed after the path it concerns.
struct Failure {
    std::string path;
    std::string message;
};

void StoreLe16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
void StoreLe32(uint8_t* at, uint32_t value) {
    StoreLe16(at, value);
    StoreLe16(at + 2, value >> 16);
}

// The canonical 44-byte header of a mono 16-bit PCM WAVE file at 8000 Hz.
std::array<uint8_t, WaveHeaderBytes> WaveHeader(uint32_t dataBytes) {
    std::array<uint8_t, WaveHeaderBytes> h{};
    std::memcpy(&h[0], "RIFF", 4);
    StoreLe32(&h[4], WaveHeaderBytes - 8 + dataBytes);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    StoreLe32(&h[16], 16);  // format chunk size
    StoreLe16(&h[20], 1);   // PCM
    StoreLe16(&h[22], 1);   // mono
    StoreLe32(&h[24], codec::CodecRateHz);
    StoreLe32(&h[28], codec::CodecRateHz * BytesPerSample);
    StoreLe16(&h[32], BytesPerSample);
    StoreLe16(&h[34], 16);
    std::memcpy(&h[36], "data", 4);
    StoreLe32(&h[40], dataBytes);
    return h;
}

// The clip, opened and checked, positioned at its first frame.
struct OpenClip {
    std::unique_ptr<BufferedFile> file;
    uint32_t frames = 0;
};

// How many whole frames the data part holds; warns when it ends inside a frame
// or before the length the header gives.
uint32_t WholeFrames(const std::string& path, const ClipHeader& header, int64_t fileLength) {
    const int64_t present = fileLength - static_cast<int64_t>(header.HeaderLength);
    const uint32_t bytes = present < static_cast<int64_t>(header.DataLength)
                               ? static_cast<uint32_t>(present > 0 ? present : 0)
                               : header.DataLength;
    const uint32_t frames = bytes / codec::FrameBytes;
    if (bytes % codec::FrameBytes != 0) {
        std::fprintf(stderr,
                     "%s: warning: the data part ends inside frame %u; decoding the %u whole "
                     "frames before it\n",
                     path.c_str(), frames + 1, frames);
    } else if (bytes < header.DataLength) {
        std::fprintf(stderr,
                     "%s: warning: the data part has %u of the %u bytes its header gives; "
                     "decoding its %u frames\n",
                     path.c_str(), bytes, header.DataLength, frames);
    }
    return frames;
}

bool OpenBuiltinClip(const std::string& path, OpenClip& clip, Failure& failure) {
    int errorCode = 0;
    clip.file = BufferedFile::Open(path, FileMode::Read, &errorCode);
    if (!clip.file) {
        failure = {path, std::string("Could not open file: ") + std::strerror(errorCode)};
        return false;
    }
    ClipHeader header;
    switch (ReadClipHeader(*clip.file, header)) {
        case ClipReadResult::Ok:
            break;
        case ClipReadResult::UnknownFormat:
            failure = {path, "This file has unknown format"};
            return false;
        case ClipReadResult::ReadFailed:
            failure = {
                path, std::string("Could not read file: ") + std::strerror(clip.file->lastError())};
            return false;
    }
    if (header.CompressionType != BuiltinCompressionType) {
        const std::string codec =
            header.CodecId.empty()
                ? "of type " + std::to_string(header.CompressionType)
                : header.CodecId + " (type " + std::to_string(header.CompressionType) + ")";
        failure = {path, "compressed by the plug-in codec " + codec +
                             "; only clips of the built-in codec can be decoded"};
        return false;
    }
    const int64_t length = clip.file->Length();
    if (length < 0) {
        failure = {path,
                   std::string("Could not read file: ") + std::strerror(clip.file->lastError())};
        return false;
    }
    clip.frames = WholeFrames(path, header, length);
    if (clip.frames > (UINT32_MAX - WaveHeaderBytes) / FrameOutputBytes) {
        failure = {path, "too long to decode into one WAVE file"};
        return false;
    }
    return true;
}

// A new file beside the output that becomes the output when it is complete.
class PendingOutput {
public:
    explicit PendingOutput(std::string path) : path_(std::move(path)) {}
    ~PendingOutput() {
        file_.reset();
        if (!temporary_.empty())
            ::unlink(temporary_.c_str());
    }
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    bool Create(Failure& failure) {
        std::string name = path_ + ".XXXXXX";
        const int descriptor = ::mkstemp(name.data());
        if (descriptor < 0)
            return Fail(failure, errno);
        temporary_ = name;
        file_ = std::make_unique<BufferedFile>(descriptor);
        // mkstemp creates the file for its owner only; give it the usual mode.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(descriptor, 0666 & ~mask);
        return true;
    }
    bool Write(const void* bytes, int32_t count, Failure& failure) {
        if (file_->Write(bytes, count) == count)
            return true;
        return Fail(failure, file_->lastError());
    }
    // Closes the file and renames it to the output.
    bool Commit(Failure& failure) {
        if (!file_->Close())
            return Fail(failure, file_->lastError());
        if (::rename(temporary_.c_str(), path_.c_str()) != 0)
            return Fail(failure, errno);
        temporary_.clear();
        return true;
    }

private:
    bool Fail(Failure& failure, int errorCode) {
        failure = {path_, std::string("Could not write file: ") + std::strerror(errorCode)};
        return false;
    }

    std::string path_;
    std::string temporary_;  // empty once renamed
    std::unique_ptr<BufferedFile> file_;
};

// The names of --postfilter.
const std::map<std::string, codec::PostfilterMode>& PostfilterModes() {
    static const std::map<std::string, codec::PostfilterMode> modes{
        {"classic", codec::PostfilterMode::Classic},
        {"learned", codec::PostfilterMode::Learned},
        {"off", codec::PostfilterMode::Off}};
    return modes;
}

bool DecodeClip(const DecodeOptions& options, Failure& failure) {
    OpenClip clip;
    if (!OpenBuiltinClip(options.clip, clip, failure))
        return false;
    PendingOutput output(options.output);
    if (!output.Create(failure))
        return false;
    const auto header = WaveHeader(clip.frames * FrameOutputBytes);
    if (!output.Write(header.data(), WaveHeaderBytes, failure))
        return false;

    codec::Decoder decoder(options.noPostfilter ? codec::PostfilterMode::Off
                                                : PostfilterModes().at(options.postfilter));
    // A postfilter's own delay is left out: the output keeps the frames' timing.
    int skip = decoder.delaySamples() - codec::DecoderDelaySamples;
    uint64_t remaining = static_cast<uint64_t>(clip.frames) * codec::FrameLength;
    std::array<int16_t, codec::FrameLength> samples;
    const auto writeSamples = [&](int count) {
        const int from = std::min(skip, count);
        skip -= from;
        const int to = static_cast<int>(std::min<uint64_t>(count, from + remaining));
        std::array<uint8_t, FrameOutputBytes> bytes;
        for (int n = from; n < to; ++n)
            StoreLe16(&bytes[BytesPerSample * (n - from)], static_cast<uint16_t>(samples[n]));
        remaining -= to - from;
        return output.Write(bytes.data(), static_cast<int32_t>(BytesPerSample * (to - from)),
                            failure);
    };
    std::array<uint8_t, codec::FrameBytes> frame;
    for (uint32_t f = 0; f < clip.frames; ++f) {
        if (clip.file->Read(frame.data(), codec::FrameBytes) != codec::FrameBytes) {
            failure = {options.clip, "Could not read frame " + std::to_string(f + 1)};
            return false;
        }
        decoder.DecodeFrame(frame, samples);
        if (!writeSamples(codec::FrameLength))
            return false;
    }
    if (clip.frames > 0 && decoder.Finish(samples) && !writeSamples(codec::FrameLength))
        return false;
    return output.Commit(failure);
}

}  // namespace

void AddDecodeCommand(CLI::App& app, CommandContext& context) {
    auto options = std::make_shared<DecodeOptions>();
    CLI::App* decode = app.add_subcommand(
        "decode", "Decode a clip of the built-in codec to an 8000 Hz mono 16-bit WAVE file");
    decode
        ->add_option("--postfilter", options->postfilter,
                     "How the decoded speech is filtered: classic (the adaptive postfilter, "
                     "the default), learned (the trained network) or off")
        ->check(CLI::IsMember(PostfilterModes()));
    decode->add_flag("--no-postfilter", options->noPostfilter, "The same as --postfilter=off");
    decode->add_option("CLIP.QV", options->clip, "The clip to decode")->required();
    decode->add_option("OUT.wav", options->output, "The WAVE file to write")->required();
    decode->callback([options, &context] {
        Failure failure;
        if (!DecodeClip(*options, failure)) {
            std::fprintf(stderr, "%s: %s\n", failure.path.c_str(), failure.message.c_str());
            context.exitStatus = ExitSomeFailed;
        }
    });
}

}  // namespace qv::cli
