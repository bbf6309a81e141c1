// Conversions of 8-bit input samples to 16-bit samples.
#pragma once

#include <cstdint>

namespace qv {

// Unsigned 8-bit linear: 128 is silence; 0 gives -32768 and 255 gives 32512.
constexpr int16_t Linear8ToSample(uint8_t byte) {
    return static_cast<int16_t>((byte - 128) * 256);
}

// Signed 8-bit linear: 0 is silence; -128 gives -32768 and 127 gives 32512.
constexpr int16_t Signed8ToSample(uint8_t byte) {
    return static_cast<int16_t>(static_cast<int8_t>(byte) * 256);
}

// G.711 mu-law expansion scaled to 16 bits: -32124 .. +32124, FF and 7F give 0.
constexpr int16_t MuLawToSample(uint8_t byte) {
    const uint8_t complement = static_cast<uint8_t>(~byte);
    const int exponent = (complement >> 4) & 0x07;
    const int mantissa = complement & 0x0F;
    const int magnitude = ((2 * mantissa + 33) << exponent) - 33;
    return static_cast<int16_t>((complement & 0x80) ? -4 * magnitude : 4 * magnitude);
}

}  // namespace qv
