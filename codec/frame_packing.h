// Frame packing: the 27 codes of a frame as one 160-bit stream in 20 bytes.
#pragma once

#include <cstdint>
#include <span>

#include "codec/codec_state.h"

namespace qv::codec {

// Writes the codes in stream order, most significant bit first, then a zero pad
// bit. Codes are already within their widths and are not masked.
void PackFrame(const CodeSlots& codes, std::span<uint8_t, FrameBytes> frame);

// Reads the 27 codes of a frame back into their slots; the pad bit is ignored.
CodeSlots UnpackFrame(std::span<const uint8_t, FrameBytes> frame);

}  // namespace qv::codec
