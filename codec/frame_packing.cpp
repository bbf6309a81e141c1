#include "codec/frame_packing.h"

#include <array>

namespace qv::codec {

namespace {

struct StreamField {
    int slot;
    int bits;
};

constexpr std::array<StreamField, CodeCount> BuildStreamOrder() {
    std::array<StreamField, CodeCount> order{};
    constexpr int reflectionBits[Order] = {6, 5, 5, 4, 4, 3, 3, 3, 3, 2};
    int field = 0;
    for (int j = 0; j < Order; ++j)
        order[field++] = {FirstReflectionSlot + j, reflectionBits[j]};
    order[field++] = {EnergySlot, 5};
    for (int s = 0; s < SubframeCount; ++s) {
        order[field++] = {LagSlot(s), 7};
        order[field++] = {GainSlot(s), 8};
        order[field++] = {Codebook1Slot(s), 7};
        order[field++] = {Codebook2Slot(s), 7};
    }
    return order;
}

// k1..k10, frame energy, then per subframe lag, gain, codebook 1, codebook 2.
constexpr std::array<StreamField, CodeCount> StreamOrder = BuildStreamOrder();

constexpr int NibbleBits = 4;

}  // namespace

void PackFrame(const CodeSlots& codes, std::span<uint8_t, FrameBytes> frame) {
    uint32_t pending = 0;  // bits not yet emitted, oldest highest
    int pendingBits = 0;
    int nibbles = 0;
    auto emitNibbles = [&] {
        while (pendingBits >= NibbleBits) {
            pendingBits -= NibbleBits;
            const uint8_t nibble = (pending >> pendingBits) & 0xF;
            uint8_t& byte = frame[nibbles / 2];
            byte = nibbles % 2 == 0 ? static_cast<uint8_t>(nibble << 4)
                                    : static_cast<uint8_t>(byte | nibble);
            ++nibbles;
        }
        pending &= (1u << pendingBits) - 1;
    };
    for (const StreamField& field : StreamOrder) {
        pending = (pending << field.bits) | static_cast<uint32_t>(codes[field.slot]);
        pendingBits += field.bits;
        emitNibbles();
    }
    // Zero bits up to a whole nibble, then the rest.
    const int pad = (NibbleBits - pendingBits % NibbleBits) % NibbleBits;
    pending <<= pad;
    pendingBits += pad;
    emitNibbles();
}

CodeSlots UnpackFrame(std::span<const uint8_t, FrameBytes> frame) {
    CodeSlots codes{};
    int bit = 0;  // stream position, from the most significant bit of byte 0
    for (const StreamField& field : StreamOrder) {
        int code = 0;
        for (int b = 0; b < field.bits; ++b, ++bit)
            code = code << 1 | (frame[bit / 8] >> (7 - bit % 8) & 1);
        codes[field.slot] = code;
    }
    return codes;
}

}  // namespace qv::codec
