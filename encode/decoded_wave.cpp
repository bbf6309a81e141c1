#include "encode/decoded_wave.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "encode/clip_decoding.h"
#include "platform/buffered_file.h"
#include "platform/byte_order.h"
#include "platform/file_system.h"
#include "platform/pending_file.h"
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

// Whether the WAVE file may go to wavePath: never over the clip being decoded,
// and over another file only when asked to.
bool MayWriteOutput(const ClipDecoder& decoder, const std::string& wavePath, ExistingWave existing,
                    ClipDecodeFailure& failure) {
    const std::optional<FileIdentity> output = IdentityOf(wavePath);
    if (output && output == IdentityOf(decoder.path())) {
        failure = {wavePath, "is the clip being decoded"};
        return false;
    }
    struct stat entry {};
    if (existing == ExistingWave::Keep && ::lstat(wavePath.c_str(), &entry) == 0) {
        failure = {wavePath, std::string(AlreadyExists)};
        return false;
    }
    return true;
}

std::string WriteFailure(int errorCode) {
    return std::string("Could not write file: ") + std::strerror(errorCode);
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
    if (!MayWriteOutput(decoder, wavePath, existing, failure) || !FitsOneWave(decoder, failure))
        return false;
    int error = 0;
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
