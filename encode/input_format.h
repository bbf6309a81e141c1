// Identifying an input audio file: how its bytes become samples, its format and
// where its first sample is, from its extension and, for WAVE and AU files, its
// own header.
#pragma once

#include <cstdint>
#include <string>

#include "encode/app_state.h"
#include "encode/codec_interface.h"
#include "encode/ui_host.h"

namespace qv {

struct InputProbe {
    SampleKind kind = SampleKind::Linear;
    WaveFormat format;
    int64_t firstSample = 0;  // offset of the first sample byte
    // Bytes of samples the header states when they run past the end of the
    // file (a cut AU file); -1 when the samples end where the header says.
    int64_t statedSampleBytes = -1;
    bool headerless = false;  // a raw input: the extension alone gives its format
};

// Why the input formats refuse a file; each cause has its own message.
enum class InputRefusal {
    None,                   // the file is taken
    CannotOpen,             // "Could not open file %s."
    NoWaveStructure,        // a RIFF WAVE chunk is missing or broken
    FormatChunkCut,         // the format chunk cannot be read whole
    WrongLength,            // the data chunk runs past the end of the file
    NotPcm,                 // a format tag other than PCM, or a format chunk too short
    UnsupportedSampleSize,  // not 8 or 16 bits
    NotMonaural,
    UnsupportedRate,  // not 8000, 11025, 22050 or 44100 Hz
    UnsupportedAu,    // an AU encoding or channel count the encoder does not read
    UnknownFormat,    // no input format by the extension
};

// What probing an input found: the file is taken, or refused with the message
// that tells the user why and its detail.
struct ProbeOutcome {
    InputRefusal refusal = InputRefusal::None;
    std::string message;
    FailureDetail detail;

    bool accepted() const { return refusal == InputRefusal::None; }
};

// Identifies the input at path. Tells the user nothing: a refusal is the
// caller's to report (ReportRefusedInput).
ProbeOutcome ProbeInput(const std::string& path, InputProbe& probe);

// Tells the user why the input at path was refused and logs the two lines of
// a file that was not split. An unknown format is shown even during a batch
// run, without a beep; the other refusals are reported errors.
void ReportRefusedInput(AppState& state, const std::string& path, const ProbeOutcome& outcome);

// The two log lines of an input that was refused: "File NAME was not split"
// and the separator.
void LogRefusedInput(AppState& state, const std::string& path);

// Validates a RIFF WAVE file: its layout, its length and its format.
ProbeOutcome CheckWaveFile(const std::string& path, WaveFormat& format, int64_t& firstSample);

// Sun AU encodings the encoder takes.
inline constexpr uint32_t AuMuLaw8 = 1;
inline constexpr uint32_t AuLinear8 = 2;
inline constexpr uint32_t AuLinear16 = 3;

// The data size of an AU file written to a stream, whose length was not known.
inline constexpr uint32_t AuUnknownDataSize = 0xffffffff;

struct AuHeader {
    uint32_t encoding = 0;
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    int64_t dataOffset = 0;
    // The data size the header states when it runs past the end of the file
    // (the file was cut); -1 when the data ends at the end of the file.
    int64_t truncatedDataSize = -1;
};

// Reads a Sun AU header whose data offset and size agree with the file's size,
// or whose data size runs past its end (a cut file, whose samples are those
// there) or is the unknown size of a stream (the samples run to the end).
bool ReadAuHeader(const std::string& path, AuHeader& header);

// The extension of a path's file name with its dot, or "" when it has none.
std::string ExtensionOf(const std::string& path);

}  // namespace qv
