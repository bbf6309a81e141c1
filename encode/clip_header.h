// The clip file header: a big-endian record of the clip's description and the
// numbers a player needs, followed by the compressed frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qv {

class ByteStream;

inline constexpr uint8_t ClipMagic[4] = {0x2E, 0x71, 0x76, 0xFD};  // ".qv" then FD
inline constexpr uint16_t ClipVersion = 3;
inline constexpr std::size_t ClipPrefixSize = 8;      // magic, version, length or type
inline constexpr std::size_t ClipFixedSize = 28;      // a version-3 header with empty texts
inline constexpr std::size_t OldClipHeaderSize = 20;  // the fixed header of versions 1 and 2
inline constexpr std::size_t ClipTextLimit = 255;     // a text must fit its length byte

struct ClipHeader {
    uint16_t Version = 0;
    uint32_t HeaderLength = 0;  // the whole header in bytes
    uint16_t CompressionType = 0;
    uint32_t HeaderConstant = 0;
    uint32_t BytesPerMinute = 0;
    uint32_t DataLength = 0;
    std::string Title;
    std::string Author;
    std::string Copyright;
    std::string SpareText;
    uint8_t CopyByte = 0;
    std::string CodecId;
};

// The exact number of bytes WriteClipHeader produces.
std::size_t ClipHeaderSize(const ClipHeader& header);

// Sets Version to 3 and writes the version-3 header into buffer, which holds at
// least ClipHeaderSize bytes. Texts must be within ClipTextLimit.
void WriteClipHeader(ClipHeader& header, std::span<uint8_t> buffer);

// Looks at a file's first 8 bytes: -1 when they do not start with the magic,
// otherwise the number of header bytes that follow them.
int ParseClipPrefix(ClipHeader& header, std::span<const uint8_t, ClipPrefixSize> prefix);

enum class ClipRestResult {
    Parsed = 1,
    Short,      // rest holds fewer bytes than the prefix announced
    Malformed,  // too short for its fields, or a text running past its end
};

// Decodes the header bytes after the first 8 (rest holds at least as many as
// ParseClipPrefix returned).
ClipRestResult ParseClipRest(ClipHeader& header, std::span<const uint8_t> rest);

enum class ClipReadResult { Ok, UnknownFormat, ReadFailed };

// Reads and decodes the header at the start of a stream; leaves the stream at
// the first data byte when it succeeds.
ClipReadResult ReadClipHeader(ByteStream& stream, ClipHeader& header);

}  // namespace qv
