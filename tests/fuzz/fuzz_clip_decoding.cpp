// Clip files of any bytes through the pull-based clip decoder: every sample it
// announces is handed out, never one more, whatever the header claims.
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "encode/app_state.h"
#include "encode/clip_decoding.h"
#include "tests/fuzz/fuzz_file.h"

namespace {

// Every clip is decoded without a postfilter. The learned postfilter's delay is
// longer than a frame, but under the sanitizers its frames cost about thirty
// times as much, so only clips this short are decoded with it as well.
constexpr uint32_t LearnedFrames = 1;

// Decodes the whole clip; its frame count, or nothing when it does not open.
std::optional<uint32_t> DecodeWhole(const std::string& path, qv::codec::PostfilterMode mode) {
    qv::ClipDecodeFailure failure;
    auto decoder = qv::ClipDecoder::Open(path, {}, {mode}, failure);
    if (!decoder)
        return std::nullopt;
    std::vector<int16_t> block(333);
    uint64_t total = 0;
    for (;;) {
        const int64_t count = decoder->Read(block, failure);
        if (count < 0)
            std::abort();  // the built-in decoder takes every frame
        if (count == 0)
            break;
        total += static_cast<uint64_t>(count);
    }
    if (total != decoder->totalSamples() || decoder->position() != total)
        std::abort();
    return decoder->frames();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = qv::fuzz::WriteInput("clip.QV", data, size);
    const std::optional<uint32_t> frames = DecodeWhole(path, qv::codec::PostfilterMode::Off);
    if (frames && *frames <= LearnedFrames)
        DecodeWhole(path, qv::codec::PostfilterMode::Learned);
    return 0;
}
