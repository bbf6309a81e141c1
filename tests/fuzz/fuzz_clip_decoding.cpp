// Clip files of any bytes through the pull-based clip decoder: every sample it
// announces is handed out, never one more, whatever the header claims.
#include <cstdlib>
#include <span>
#include <vector>

#include "encode/app_state.h"
#include "encode/clip_decoding.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = qv::fuzz::WriteInput("clip.QV", data, size);
    qv::ClipDecodeFailure failure;
    auto decoder = qv::ClipDecoder::Open(path, {}, {}, failure);
    if (!decoder)
        return 0;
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
    return 0;
}
