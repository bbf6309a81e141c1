// g729_round_trip IN.wav OUT.wav: G.729A (Debian's libbcg729, no voice activity
// detection) of an 8000 Hz mono 16-bit WAVE file, encoded and decoded again,
// for bench/quality. A short last frame is completed with silence.
#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include "bench/wave_input.h"

namespace {

constexpr int FrameSamples = 80;  // 10 ms
constexpr int MaxFrameBytes = 10;

std::vector<int16_t> EncodeAndDecode(const std::vector<int16_t>& input) {
    bcg729EncoderChannelContextStruct* encoder = initBcg729EncoderChannel(0);
    bcg729DecoderChannelContextStruct* decoder = initBcg729DecoderChannel();
    std::vector<int16_t> output;
    std::array<int16_t, FrameSamples> frame, decoded;
    std::array<uint8_t, MaxFrameBytes> bits;
    for (std::size_t at = 0; at < input.size(); at += FrameSamples) {
        frame.fill(0);
        std::copy(input.begin() + at, input.begin() + std::min(input.size(), at + FrameSamples),
                  frame.begin());
        uint8_t length = 0;
        bcg729Encoder(encoder, frame.data(), bits.data(), &length);
        bcg729Decoder(decoder, bits.data(), length, 0, 0, 0, decoded.data());
        output.insert(output.end(), decoded.begin(), decoded.end());
    }
    closeBcg729EncoderChannel(encoder);
    closeBcg729DecoderChannel(decoder);
    return output;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: g729_round_trip IN.wav OUT.wav\n");
        return 2;
    }
    qv::bench::Input input;
    if (!qv::bench::ReadInput(argv[1], 0, input) || input.rateHz != 8000) {
        std::fprintf(stderr, "g729_round_trip: %s: not an 8000 Hz mono 16-bit WAVE file\n",
                     argv[1]);
        return 1;
    }
    if (!qv::bench::WriteWave(argv[2], EncodeAndDecode(input.samples), 8000)) {
        std::fprintf(stderr, "g729_round_trip: %s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
