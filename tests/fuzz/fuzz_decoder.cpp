// The built-in decoder on arbitrary frames, with each postfilter.
#include <array>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "codec/decoder.h"
#include "codec/frame_packing.h"

namespace {

using qv::codec::FrameBytes;
using qv::codec::FrameLength;

// Every frame is read back to the same bytes, its pad bit cleared.
void CheckUnpacking(std::span<const uint8_t, FrameBytes> frame) {
    std::array<uint8_t, FrameBytes> packed;
    qv::codec::PackFrame(qv::codec::UnpackFrame(frame), packed);
    std::array<uint8_t, FrameBytes> expected;
    std::memcpy(expected.data(), frame.data(), FrameBytes);
    expected[FrameBytes - 1] &= 0xFE;
    if (packed != expected)
        std::abort();
}

// Under the sanitizers a frame costs the learned decoder about thirty times what
// it costs the other three together, so only inputs this short go through it,
// ring-down included, and the rest run that much faster.
constexpr size_t LearnedFrames = 1;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using qv::codec::PostfilterMode;
    qv::codec::Decoder plain(PostfilterMode::Off), filtered(PostfilterMode::Classic),
        again(PostfilterMode::Classic);
    std::array<int16_t, FrameLength> a, b, c;
    for (size_t at = 0; at + FrameBytes <= size; at += FrameBytes) {
        const std::span<const uint8_t, FrameBytes> frame(data + at, FrameBytes);
        CheckUnpacking(frame);
        plain.DecodeFrame(frame, a);
        filtered.DecodeFrame(frame, b);
        again.DecodeFrame(frame, c);
        if (b != c)  // a decoder depends on its frames alone
            std::abort();
    }
    if (size / FrameBytes <= LearnedFrames) {
        qv::codec::Decoder learned(PostfilterMode::Learned);
        std::array<int16_t, FrameLength> d;
        for (size_t at = 0; at + FrameBytes <= size; at += FrameBytes)
            learned.DecodeFrame(std::span<const uint8_t, FrameBytes>(data + at, FrameBytes), d);
        std::vector<int16_t> tail(static_cast<size_t>(learned.delaySamples()));
        learned.DecodeTail(tail);
    }
    return 0;
}
