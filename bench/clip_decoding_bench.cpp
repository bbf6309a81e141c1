// Decoding a clip as the player and the WAVE writer pull it, against the codec's
// own frame loop: what pulling in blocks costs, and how far ahead of real time
// decoding runs. A clip of one minute of frames (a counting pattern) is made once.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "encode/app_state.h"
#include "encode/clip_decoding.h"

namespace {

constexpr uint32_t Frames = 3000;  // one minute at 8000 Hz

std::vector<uint8_t> ClipBytes() {
    qv::ClipHeader header;
    header.CompressionType = 1;
    header.HeaderConstant = 20;
    header.BytesPerMinute = 60000;
    header.DataLength = Frames * qv::codec::FrameBytes;
    std::vector<uint8_t> bytes(qv::ClipHeaderSize(header));
    qv::WriteClipHeader(header, bytes);
    for (uint32_t i = 0; i < header.DataLength; ++i)
        bytes.push_back(static_cast<uint8_t>(i * 7 + i / 13));
    return bytes;
}

const std::string& ClipPath() {
    static const std::string path = [] {
        const std::string name =
            (std::filesystem::temp_directory_path() / "qv-bench-decoding.QV").string();
        const std::vector<uint8_t> bytes = ClipBytes();
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        return name;
    }();
    return path;
}

// The whole clip through ClipDecoder in blocks of run.range(0) samples.
void BM_PullClip(benchmark::State& run) {
    std::vector<int16_t> block(static_cast<std::size_t>(run.range(0)));
    for (auto _ : run) {
        qv::ClipDecodeFailure failure;
        auto decoder = qv::ClipDecoder::Open(ClipPath(), {}, {}, failure);
        while (decoder->Read(block, failure) > 0)
            benchmark::DoNotOptimize(block.data());
    }
    run.SetItemsProcessed(run.iterations() * Frames * qv::codec::FrameLength);
}
BENCHMARK(BM_PullClip)->Arg(160)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

// The same frames straight through the codec's decoder, from memory.
void BM_FrameLoop(benchmark::State& run) {
    const std::vector<uint8_t> clip = ClipBytes();
    const std::size_t header = clip.size() - Frames * qv::codec::FrameBytes;
    std::array<int16_t, qv::codec::FrameLength> samples;
    for (auto _ : run) {
        qv::codec::Decoder decoder;
        for (uint32_t f = 0; f < Frames; ++f) {
            decoder.DecodeFrame(
                std::span<const uint8_t, qv::codec::FrameBytes>(
                    clip.data() + header + f * qv::codec::FrameBytes, qv::codec::FrameBytes),
                samples);
            benchmark::DoNotOptimize(samples.data());
        }
    }
    run.SetItemsProcessed(run.iterations() * Frames * qv::codec::FrameLength);
}
BENCHMARK(BM_FrameLoop)->Unit(benchmark::kMillisecond);

}  // namespace
