// Encodes a 16-bit mono WAV or raw file with the built-in codec and writes the
// frames to a file, reading one block at a time as the encode driver does: the
// whole-process figure of bench/codec-speed.
//
//   bench_encode_file INPUT OUTPUT [RATE]
//
// RATE is required for raw input (16-bit little-endian mono without a header).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/encoder.h"
#include "platform/byte_order.h"

namespace {

// Positions the file at the samples of a 16-bit mono PCM WAVE file and returns
// its rate, or returns 0 with the file back at its start.
int32_t SkipWaveHeader(FILE* file) {
    uint8_t riff[12];
    if (std::fread(riff, 1, 12, file) == 12 && !std::memcmp(riff, "RIFF", 4) &&
        !std::memcmp(riff + 8, "WAVE", 4)) {
        int32_t rateHz = 0;
        uint8_t chunk[8];
        while (std::fread(chunk, 1, 8, file) == 8) {
            const uint32_t size = qv::LoadLe32(chunk + 4);
            if (!std::memcmp(chunk, "data", 4) && rateHz != 0)
                return rateHz;
            if (!std::memcmp(chunk, "fmt ", 4) && size >= 16) {
                uint8_t format[16];
                if (std::fread(format, 1, 16, file) != 16)
                    break;
                if (qv::LoadLe16(format) == 1 && qv::LoadLe16(format + 2) == 1 &&
                    qv::LoadLe16(format + 14) == 16) {
                    rateHz = static_cast<int32_t>(qv::LoadLe32(format + 4));
                }
                std::fseek(file, static_cast<long>(size - 16 + (size & 1)), SEEK_CUR);
            } else {
                std::fseek(file, static_cast<long>(size + (size & 1)), SEEK_CUR);
            }
        }
    }
    std::rewind(file);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: bench_encode_file INPUT OUTPUT [RATE]\n");
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::fprintf(stderr, "bench_encode_file: cannot open %s\n", argv[1]);
        return 1;
    }
    int32_t rateHz = SkipWaveHeader(in);
    if (rateHz == 0 && argc == 4)
        rateHz = std::atoi(argv[3]);
    std::unique_ptr<qv::codec::CodecState> state;
    int32_t samplesPerFrame = 0, bytesPerFrame = 0;
    if (qv::codec::InitEncoder(state, rateHz, 16, samplesPerFrame, bytesPerFrame) != 0) {
        std::fprintf(stderr, "bench_encode_file: rate %d not supported\n", rateHz);
        return 1;
    }
    FILE* out = std::fopen(argv[2], "wb");
    if (!out)
        return 1;
    std::vector<uint8_t> bytes(2 * samplesPerFrame);
    std::vector<int16_t> block(samplesPerFrame);
    std::array<uint8_t, qv::codec::FrameBytes> frame;
    size_t got;
    while ((got = std::fread(bytes.data(), 1, bytes.size(), in)) > 0) {
        // A short last block is completed with silence; an odd byte is dropped.
        std::fill(block.begin(), block.end(), 0);
        for (size_t i = 0; i < got / 2; ++i)
            block[i] = static_cast<int16_t>(qv::LoadLe16(&bytes[2 * i]));
        qv::codec::Encode(*state, block.data(), frame);
        if (std::fwrite(frame.data(), 1, frame.size(), out) != frame.size())
            return 1;
    }
    qv::codec::FreeEncoder(state);
    std::fclose(in);
    return std::fclose(out) == 0 ? 0 : 1;
}
