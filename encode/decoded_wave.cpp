#include "encode/decoded_wave.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>

#include "encode/clip_decoding.h"
#include "platform/buffered_file.h"
#include "platform/byte_order.h"
#include "platform/file_errors.h"
#include "platform/file_system.h"
#include "platform/output_target.h"
#include "platform/pending_file.h"
#include "platform/stop_signals.h"
#include "platform/stream_file.h"
#include "platform/wave_file.h"

namespace qv {

namespace {

constexpr uint32_t BytesPerSample = 2;
constexpr std::size_t SamplesPerWrite = 4096;

// Whether the samples still to come fit a WAVE file's 32-bit lengths.
bool FitsOneWave(const ClipDecoder& decoder, ClipDecodeFailure& failure) {
    const uint64_t remaining = decoder.totalSamples() - decoder.position();
    if (remaining <= (UINT32_MAX - Mono16WaveHeaderSize) / BytesPerSample)
        return true;
    failure = {decoder.path(), "too long to decode into one WAVE file"};
    return false;
}

constexpr std::string_view AlreadyExists = "already exists";
constexpr std::string_view Stopped = "stopped before the end";

// The output in messages.
std::string NameOfOutput(const std::string& outputPath) {
    return outputPath == StandardOutputName ? "standard output" : outputPath;
}

std::string WriteFailure(int errorCode) {
    return "Could not write file: " + ErrorText(errorCode);
}

// Whether the WAVE file may go to outputPath: never into the clip being
// decoded, whatever names it (standard output too), never over what is not a
// file or a stream, and over another file only when asked to.
bool MayWriteOutput(const ClipDecoder& decoder, const std::string& outputPath,
                    const OutputTarget& target, ExistingWave existing, ClipDecodeFailure& failure) {
    const std::optional<FileIdentity> output = IdentityOfOutput(outputPath);
    if (output && output == IdentityOf(decoder.path())) {
        failure = {NameOfOutput(outputPath), "is the clip being decoded"};
        return false;
    }
    if (target.kind == OutputKind::Refused) {
        failure = {outputPath, WriteFailure(target.error)};
        return false;
    }
    struct stat entry {};
    if (target.kind == OutputKind::File && existing == ExistingWave::Keep &&
        ::lstat(outputPath.c_str(), &entry) == 0) {
        failure = {outputPath, std::string(AlreadyExists)};
        return false;
    }
    return true;
}

bool WriteBytes(ByteStream& output, const uint8_t* bytes, std::size_t count,
                const std::string& outputName, ClipDecodeFailure& failure) {
    const auto size = static_cast<int32_t>(count);
    if (output.Write(bytes, size) == size)
        return true;
    failure = {outputName, WriteFailure(output.lastError())};
    return false;
}

}  // namespace

bool WriteDecodedWave(ClipDecoder& decoder, ByteStream& output, const std::string& outputName,
                      ClipDecodeFailure& failure) {
    if (!FitsOneWave(decoder, failure))
        return false;
    const uint64_t samples = decoder.totalSamples() - decoder.position();
    const auto header =
        Mono16WaveHeader(decoder.sampleRate(), static_cast<uint32_t>(samples * BytesPerSample));
    if (!WriteBytes(output, header.data(), header.size(), outputName, failure))
        return false;
    std::array<int16_t, SamplesPerWrite> block;
    std::array<uint8_t, SamplesPerWrite * BytesPerSample> bytes;
    for (;;) {
        if (StopRequested()) {
            failure = {outputName, std::string(Stopped)};
            return false;
        }
        const int64_t count = decoder.Read(block, failure);
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        for (int64_t n = 0; n < count; ++n)
            StoreLe16(&bytes[BytesPerSample * n], static_cast<uint16_t>(block[n]));
        if (!WriteBytes(output, bytes.data(), static_cast<std::size_t>(count) * BytesPerSample,
                        outputName, failure))
            return false;
    }
}

bool WriteDecodedWaveFile(ClipDecoder& decoder, const std::string& wavePath,
                          ClipDecodeFailure& failure, ExistingWave existing) {
    const OutputTarget target = ExamineOutput(wavePath);
    if (!MayWriteOutput(decoder, wavePath, target, existing, failure) ||
        !FitsOneWave(decoder, failure))
        return false;
    int error = 0;
    if (target.kind == OutputKind::Stream) {
        // Written as it is: a stream has no file to put in place.
        const std::unique_ptr<OutputStream> stream = OutputStream::Open(wavePath, error);
        if (!stream) {
            // A fifo's open gives up waiting for its reader only on a stop.
            failure = {NameOfOutput(wavePath),
                       error == EINTR ? std::string(Stopped) : WriteFailure(error)};
            return false;
        }
        StreamFile output(stream->descriptor());
        return WriteDecodedWave(decoder, output, NameOfOutput(wavePath), failure);
    }
    std::unique_ptr<PendingFile> output = PendingFile::CreateBeside(wavePath, &error);
    if (!output) {
        failure = {wavePath, WriteFailure(error)};
        return false;
    }
    if (!WriteDecodedWave(decoder, output->file(), wavePath, failure))
        return false;
    // Linked into place when nothing may be replaced, so a file that appeared
    // meanwhile is not replaced either.
    const CommitResult committed =
        existing == ExistingWave::Replace ? output->Commit() : output->CommitAsNew();
    if (committed.ok())
        return true;
    failure = {wavePath, committed.error == EEXIST && existing == ExistingWave::Keep
                             ? std::string(AlreadyExists)
                             : WriteFailure(committed.error)};
    return false;
}

}  // namespace qv
