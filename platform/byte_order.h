// Fixed-order integers in byte buffers: little-endian for RIFF, WAVE and
// master files, big-endian for clip headers and AU files. Loads read from a
// pointer the caller has bounded; stores write in place; appends grow a vector.
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

constexpr uint16_t LoadLe16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

constexpr uint32_t LoadLe32(const uint8_t* bytes) {
    return uint32_t{LoadLe16(bytes)} | uint32_t{LoadLe16(bytes + 2)} << 16;
}

constexpr uint16_t LoadBe16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

constexpr uint32_t LoadBe32(const uint8_t* bytes) {
    return uint32_t{LoadBe16(bytes)} << 16 | uint32_t{LoadBe16(bytes + 2)};
}

constexpr void StoreLe16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

constexpr void StoreLe32(uint8_t* bytes, uint32_t value) {
    StoreLe16(bytes, static_cast<uint16_t>(value));
    StoreLe16(bytes + 2, static_cast<uint16_t>(value >> 16));
}

constexpr void StoreBe16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
}

constexpr void StoreBe32(uint8_t* bytes, uint32_t value) {
    StoreBe16(bytes, static_cast<uint16_t>(value >> 16));
    StoreBe16(bytes + 2, static_cast<uint16_t>(value));
}

inline void AppendLe16(std::vector<uint8_t>& bytes, uint16_t value) {
    uint8_t stored[2];
    StoreLe16(stored, value);
    bytes.insert(bytes.end(), stored, stored + sizeof stored);
}

inline void AppendLe32(std::vector<uint8_t>& bytes, uint32_t value) {
    uint8_t stored[4];
    StoreLe32(stored, value);
    bytes.insert(bytes.end(), stored, stored + sizeof stored);
}

inline void AppendBe32(std::vector<uint8_t>& bytes, uint32_t value) {
    uint8_t stored[4];
    StoreBe32(stored, value);
    bytes.insert(bytes.end(), stored, stored + sizeof stored);
}

}  // namespace qv
