// Clip files built in code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encode/clip_header.h"

namespace qv::test {

// A header of the built-in codec at 8000 Hz with the title and data length.
ClipHeader BuiltinClipHeader(const std::string& title, uint32_t dataLength);

// The header followed by dataLength bytes of a counting pattern (byte i is i * 7).
std::vector<uint8_t> ClipFile(ClipHeader header);

}  // namespace qv::test
