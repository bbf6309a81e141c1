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
#include <memory>
#include <vector>

#include "codec/encoder.h"
#include "platform/buffered_file.h"
#include "platform/byte_order.h"
#include "platform/wave_file.h"

namespace {

// Positions the input at the samples of a 16-bit mono PCM WAVE file and returns
// its rate, or returns 0 with the input back at its start.
int32_t SkipWaveHeader(qv::ByteStream& input) {
    qv::WaveLayout layout;
    qv::WaveFormat format;
    qv::RiffResult riffCode = qv::RiffResult::Ok;
    if (qv::ReadWaveLayout(input, layout, riffCode) == qv::WaveLayoutResult::Found &&
        qv::DecodeWaveFormat(layout.formatBytes, format) && qv::IsMono16Pcm(format)) {
        return static_cast<int32_t>(format.SampleRate);
    }
    input.Seek(0, qv::SeekOrigin::Begin);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: bench_encode_file INPUT OUTPUT [RATE]\n");
        return 2;
    }
    auto in = qv::BufferedFile::Open(argv[1], qv::FileMode::Read);
    if (!in) {
        std::fprintf(stderr, "bench_encode_file: cannot open %s\n", argv[1]);
        return 1;
    }
    int32_t rateHz = SkipWaveHeader(*in);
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
    int32_t got;
    while ((got = in->Read(bytes.data(), static_cast<int32_t>(bytes.size()))) > 0) {
        // A short last block is completed with silence; an odd byte is dropped.
        std::fill(block.begin(), block.end(), 0);
        for (int32_t i = 0; i < got / 2; ++i)
            block[i] = static_cast<int16_t>(qv::LoadLe16(&bytes[2 * i]));
        qv::codec::Encode(*state, block.data(), frame);
        if (std::fwrite(frame.data(), 1, frame.size(), out) != frame.size())
            return 1;
    }
    qv::codec::FreeEncoder(state);
    return std::fclose(out) == 0 ? 0 : 1;
}
