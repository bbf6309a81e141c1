// RIFF WAVE files: finding the format record and the samples of a file, reading
// the samples of a 16-bit mono file whole, and the canonical header of one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/byte_stream.h"
#include "platform/riff_chunks.h"

namespace qv {

// The 16-byte PCM format record of a RIFF WAVE "fmt " chunk.
struct WaveFormat {
    uint16_t FormatTag = 0;
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    uint32_t AvgBytesPerSecond = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;
};

inline constexpr std::size_t WaveFormatSize = 16;
inline constexpr uint16_t WavePcmTag = 1;

// Where a WAVE file's format and samples are.
struct WaveLayout {
    std::vector<uint8_t> formatBytes;  // the "fmt " chunk's contents
    uint32_t dataSize = 0;             // the "data" chunk's size as stored
    int64_t firstSample = 0;           // offset of the first sample byte
};

// How far reading a WAVE file's layout got.
enum class WaveLayoutResult {
    Found,
    NoRiffHeader,    // no RIFF chunk of form WAVE where the file starts
    NoFormatChunk,   // no "fmt " chunk inside it
    FormatChunkCut,  // the file ends inside the "fmt " chunk
    NoDataChunk,     // no "data" chunk after the format chunk
};

// Reads from the stream's start the RIFF WAVE header and the "fmt " chunk and
// finds the "data" chunk after it, leaving the stream at the first sample byte.
// A failed chunk operation's result code (see RiffResult) is left in riffCode.
// The stored data size is not checked against the stream's length.
WaveLayoutResult ReadWaveLayout(ByteStream& stream, WaveLayout& layout, RiffResult& riffCode);

// The format record at the start of a format chunk's contents; false when they
// are too short to hold one.
bool DecodeWaveFormat(const std::vector<uint8_t>& formatBytes, WaveFormat& format);

// A format of 16-bit mono PCM samples.
bool IsMono16Pcm(const WaveFormat& format);

struct Mono16Wave {
    std::vector<int16_t> samples;
    uint32_t sampleRate = 0;
};

// The samples of a 16-bit mono PCM WAVE file; false for a file that cannot be
// read or is no such file. A data chunk that the file ends inside gives the
// whole samples it holds.
bool ReadMono16Wave(const std::string& path, Mono16Wave& wave);

inline constexpr std::size_t Mono16WaveHeaderSize = 44;

// The canonical header of a 16-bit mono PCM WAVE file of dataBytes sample bytes.
std::array<uint8_t, Mono16WaveHeaderSize> Mono16WaveHeader(uint32_t sampleRate, uint32_t dataBytes);

}  // namespace qv
