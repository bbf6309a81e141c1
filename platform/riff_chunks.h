// Navigation of RIFF chunks in a byte stream: descend into a chunk found by its
// id (or into a RIFF chunk by its form type), ascend out of it again.
#pragma once

#include <cstdint>

#include "platform/byte_stream.h"

namespace qv {

// Result codes of the chunk operations, numbered as the multimedia file
// functions number theirs, so messages show the familiar values.
enum class RiffResult : int32_t {
    Ok = 0,
    CannotRead = 261,
    CannotSeek = 263,
    ChunkNotFound = 265,
};

constexpr uint32_t FourCc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

struct RiffChunk {
    uint32_t id = 0;
    uint32_t size = 0;       // bytes of data, without the 8-byte chunk header
    uint32_t formType = 0;   // of a RIFF chunk
    int64_t dataOffset = 0;  // file offset of the data (for RIFF, of the form type)
};

// Searches from the stream's position for a RIFF chunk of the given form type
// and leaves the stream after its form type.
RiffResult DescendRiff(ByteStream& stream, uint32_t formType, RiffChunk& chunk);

// Searches from the stream's position, within parent, for a chunk with the id
// and leaves the stream at the start of its data.
RiffResult DescendChunk(ByteStream& stream, const RiffChunk& parent, uint32_t id, RiffChunk& chunk);

// Moves the stream past the end of the chunk (and its pad byte).
RiffResult AscendChunk(ByteStream& stream, const RiffChunk& chunk);

}  // namespace qv
