#include "encode/input_format.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "encode/encoder_log.h"
#include "encode/report_error.h"
#include "encode/ui_host.h"
#include "platform/buffered_file.h"
#include "platform/byte_order.h"
#include "platform/paths.h"
#include "platform/riff_chunks.h"
#include "platform/wave_file.h"

namespace qv {

namespace {

struct RawFormat {
    const char* extension;
    SampleKind kind;
    uint16_t bitsPerSample;
    uint32_t sampleRate;
};

// Inputs without a header, by extension, in the order they are looked up.
constexpr RawFormat RawFormats[] = {
    {".pcm", SampleKind::Linear, 16, 8000},  {".p11", SampleKind::Linear, 16, 11025},
    {".p22", SampleKind::Linear, 16, 22050}, {".p44", SampleKind::Linear, 16, 44100},
    {".mu", SampleKind::Linear, 8, 8000},    {".m11", SampleKind::Linear, 8, 11025},
    {".m22", SampleKind::Linear, 8, 22050},  {".m44", SampleKind::Linear, 8, 44100},
    {".au", SampleKind::MuLaw, 8, 8000},     {".a11", SampleKind::MuLaw, 8, 11025},
    {".a22", SampleKind::MuLaw, 8, 22050},   {".a44", SampleKind::MuLaw, 8, 44100},
};

// A refusal for the caller to report.
ProbeOutcome Refused(InputRefusal refusal, std::string message, FailureDetail detail = {}) {
    return {refusal, std::move(message), std::move(detail)};
}

// The refusal of a file that cannot be opened, error saying why.
ProbeOutcome CannotOpen(const std::string& path, int error) {
    return Refused(InputRefusal::CannotOpen, FormatMessage("Could not open file %s.", path),
                   {path, error, {}});
}

// The refusal of a WAVE file whose format is not PCM, or too short to be.
ProbeOutcome NotPcm(const std::string& path) {
    return Refused(InputRefusal::NotPcm, FormatMessage("File %s is not a PCM wave file.", path));
}

// Checks a WAVE format against what the encoder takes; names the first problem.
ProbeOutcome CheckWaveContents(const std::string& path, const WaveFormat& format) {
    if (format.FormatTag != 1 && format.FormatTag != 2)
        return NotPcm(path);
    if (format.BitsPerSample != 8 && format.BitsPerSample != 16) {
        return Refused(InputRefusal::UnsupportedSampleSize,
                       FormatMessage("File %s uses an unsupported sample size of %d bits.", path,
                                     format.BitsPerSample));
    }
    if (format.Channels != 1)
        return Refused(InputRefusal::NotMonaural, FormatMessage("File %s is not monaural.", path));
    const uint32_t rate = format.SampleRate;
    if (rate != 8000 && rate != 11025 && rate != 22050 && rate != 44100) {
        return Refused(
            InputRefusal::UnsupportedRate,
            FormatMessage("File %s uses an unsupported sampling rate of %ld Hz.", path, rate));
    }
    return {};
}

// What a failed chunk operation says about the file: which part is missing.
FailureDetail ChunkFailure(ByteStream& stream, const std::string& path, RiffResult code,
                           std::string_view part) {
    const int64_t position = stream.Position();
    const bool empty = stream.Seek(0, SeekOrigin::End) == 0;
    stream.Seek(position, SeekOrigin::Begin);
    if (empty)
        return {path, 0, "the file is empty"};
    if (code == RiffResult::ChunkNotFound)
        return {path, 0, "it has no " + std::string(part)};
    return {path, 0, "it ends inside its " + std::string(part)};
}

// The part of a WAVE file whose chunk could not be found or entered.
std::string_view MissingPart(WaveLayoutResult result) {
    switch (result) {
        case WaveLayoutResult::NoRiffHeader:
            return "RIFF WAVE header";
        case WaveLayoutResult::NoFormatChunk:
        case WaveLayoutResult::FormatChunkCut:
            return "format chunk";
        case WaveLayoutResult::Found:
        case WaveLayoutResult::NoDataChunk:
            break;
    }
    return "data chunk";
}

// Reads the WAVE file's layout; a failure names path and the part it lacks.
ProbeOutcome ReadWaveLayoutOf(ByteStream& stream, WaveLayout& layout, const std::string& path) {
    RiffResult code = RiffResult::Ok;
    const WaveLayoutResult result = ReadWaveLayout(stream, layout, code);
    if (result == WaveLayoutResult::Found)
        return {};
    if (result == WaveLayoutResult::FormatChunkCut) {
        return Refused(InputRefusal::FormatChunkCut, "File error (mmioRead failed).",
                       {path, 0, "it ends inside its format chunk"});
    }
    return Refused(InputRefusal::NoWaveStructure,
                   FormatMessage("File error (mmioDescend returned %d).", code),
                   ChunkFailure(stream, path, code, MissingPart(result)));
}

// The reason a file that cannot be opened gives, or 0 when it opens as a file.
int OpenError(const std::string& path) {
    int error = 0;
    BufferedFile::Open(path, FileMode::Read, &error);
    return error;
}

// Takes an AU file's samples as its header describes them: mono mu-law, or mono
// 8- or 16-bit linear. Anything else is refused.
ProbeOutcome TakeAuFormat(const std::string& path, const AuHeader& au, InputProbe& probe) {
    const bool linear = au.encoding == AuLinear8 || au.encoding == AuLinear16;
    if (au.channels != 1 || (au.encoding != AuMuLaw8 && !linear)) {
        return Refused(InputRefusal::UnsupportedAu,
                       FormatMessage("File %s is not a supported AU file.", path));
    }
    probe.kind = linear ? SampleKind::SignedBigEndian : SampleKind::MuLaw;
    probe.format.BitsPerSample = au.encoding == AuLinear16 ? 16 : 8;
    probe.format.SampleRate = au.sampleRate;
    probe.format.Channels = au.channels;
    probe.firstSample = au.dataOffset;
    probe.statedSampleBytes = au.truncatedDataSize;
    return {};
}

}  // namespace

std::string ExtensionOf(const std::string& path) {
    const std::string name = FileNameOfPath(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

ProbeOutcome CheckWaveFile(const std::string& path, WaveFormat& format, int64_t& firstSample) {
    int openError = 0;
    auto file = BufferedFile::Open(path, FileMode::Read, &openError);
    if (!file)
        return CannotOpen(path, openError);
    WaveLayout layout;
    if (ProbeOutcome read = ReadWaveLayoutOf(*file, layout, path); !read.accepted())
        return read;
    firstSample = layout.firstSample;
    const int64_t fileSize = file->Length();
    file.reset();
    if (fileSize < 0 || firstSample + int64_t{layout.dataSize} > fileSize) {
        return Refused(InputRefusal::WrongLength, FormatMessage("File %s has wrong length", path),
                       {path, 0, "its data chunk runs past the end of the file"});
    }
    // A format chunk too short to hold the PCM format record is no PCM wave file.
    if (!DecodeWaveFormat(layout.formatBytes, format))
        return NotPcm(path);
    return CheckWaveContents(path, format);
}

bool ReadAuHeader(const std::string& path, AuHeader& header) {
    auto file = BufferedFile::Open(path, FileMode::Read);
    if (!file)
        return false;
    const int64_t fileSize = file->Length();
    uint8_t bytes[24];
    if (fileSize < 0 || file->Read(bytes, sizeof bytes) != static_cast<int32_t>(sizeof bytes)) {
        return false;
    }
    if (std::memcmp(bytes, ".snd", 4) != 0)
        return false;
    // The offset is compared as the signed 32-bit value it is stored as.
    const int64_t dataOffset = static_cast<int32_t>(LoadBe32(bytes + 4));
    const uint32_t dataSize = LoadBe32(bytes + 8);
    if (dataOffset < 0 || dataOffset > fileSize)
        return false;
    const int64_t dataEnd = dataOffset + int64_t{dataSize};
    // Data that ends before the end of the file does not describe it: such a
    // file is read as raw samples.
    if (dataSize != AuUnknownDataSize && dataEnd < fileSize)
        return false;
    header.truncatedDataSize =
        dataSize != AuUnknownDataSize && dataEnd > fileSize ? int64_t{dataSize} : -1;
    header.dataOffset = dataOffset;
    header.encoding = LoadBe32(bytes + 12);
    header.sampleRate = LoadBe32(bytes + 16);
    header.channels = static_cast<uint16_t>(LoadBe32(bytes + 20));
    return true;
}

ProbeOutcome ProbeInput(const std::string& path, InputProbe& probe) {
    const std::string extension = ExtensionOf(path);
    probe = InputProbe();
    if (EqualsIgnoringCase(extension, ".wav")) {
        probe.kind = SampleKind::Linear;
        return CheckWaveFile(path, probe.format, probe.firstSample);
    }
    AuHeader au;
    if (extension.size() > 1 && std::toupper(static_cast<unsigned char>(extension[1])) == 'A' &&
        ReadAuHeader(path, au)) {
        return TakeAuFormat(path, au, probe);
    }
    for (const RawFormat& raw : RawFormats) {
        if (!EqualsIgnoringCase(extension, raw.extension))
            continue;
        probe.kind = raw.kind;
        probe.format.Channels = 1;
        probe.format.BitsPerSample = raw.bitsPerSample;
        probe.format.SampleRate = raw.sampleRate;
        probe.headerless = true;
        return {};
    }
    // A name that is no file at all says why, as a WAVE file would.
    if (const int error = OpenError(path); error != 0)
        return CannotOpen(path, error);
    return Refused(InputRefusal::UnknownFormat, "Not a valid " + path + " format file.",
                   {path, 0, {}});
}

void ReportRefusedInput(AppState& state, const std::string& path, const ProbeOutcome& outcome) {
    // An unknown format is shown even during a batch run, without the beep of
    // a reported error.
    if (outcome.refusal == InputRefusal::UnknownFormat)
        ShowRefusal(state, outcome.message, outcome.detail);
    else
        ReportErrorText(state, outcome.message, outcome.detail);
    LogRefusedInput(state, path);
}

void LogRefusedInput(AppState& state, const std::string& path) {
    LogFileLine(state, "File %s was not split", path);
    LogLine(state, "%s", LogSeparator);
}

}  // namespace qv
