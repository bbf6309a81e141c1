// Encodes a 16-bit mono WAV or raw file with the built-in codec, frame by frame,
// and writes the frames to a file: the whole-process figure of bench/codec-speed.
//
//   bench_encode_file INPUT OUTPUT [RATE]
//
// RATE is required for raw input (.pcm: 16-bit little-endian mono).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/wave_input.h"
#include "codec/encoder.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: bench_encode_file INPUT OUTPUT [RATE]\n");
        return 2;
    }
    qv::bench::Input input;
    if (!qv::bench::ReadInput(argv[1], argc == 4 ? std::atoi(argv[3]) : 0, input)) {
        std::fprintf(stderr, "bench_encode_file: cannot read %s\n", argv[1]);
        return 1;
    }
    std::unique_ptr<qv::codec::CodecState> state;
    int32_t samplesPerFrame = 0, bytesPerFrame = 0;
    if (qv::codec::InitEncoder(state, input.rateHz, 16, samplesPerFrame, bytesPerFrame) != 0) {
        std::fprintf(stderr, "bench_encode_file: rate %d not supported\n", input.rateHz);
        return 1;
    }
    FILE* out = std::fopen(argv[2], "wb");
    if (!out)
        return 1;
    std::vector<int16_t> block(samplesPerFrame);
    std::array<uint8_t, qv::codec::FrameBytes> frame;
    for (size_t at = 0; at < input.samples.size(); at += samplesPerFrame) {
        const size_t count = std::min<size_t>(samplesPerFrame, input.samples.size() - at);
        std::fill(block.begin(), block.end(), 0);
        std::copy_n(input.samples.begin() + at, count, block.begin());
        qv::codec::Encode(*state, block.data(), frame);
        if (std::fwrite(frame.data(), 1, frame.size(), out) != frame.size())
            return 1;
    }
    qv::codec::FreeEncoder(state);
    return std::fclose(out) == 0 ? 0 : 1;
}
