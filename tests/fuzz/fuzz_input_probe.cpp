// Input probing of WAVE, AU and raw files, and the conversion of what they
// refuse, with the encode driver and the built-in codec behind them, so bad
// sample data runs through the codec too.
#include <string>

#include "encode/encode_job.h"
#include "tests/fuzz/fuzz_file.h"
#include "tests/support/scripted_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the extension, so every reader gets its share, and
    // from 12 on turns conversion on.
    static const char* const names[] = {"in.wav",  "in.au",  "in.a22", "in.pcm",
                                        "in.m11",  "in.p44", "in.abc", "in.a11",
                                        "in.flac", "in.ogg", "in.mp3", "in.aiff"};
    if (size == 0)
        return 0;
    const std::string path = qv::fuzz::WriteInput(names[data[0] % 12], data + 1, size - 1);
    qv::test::ScriptedHost host;
    qv::AppState state(host);
    state.ConvertInputs = (data[0] / 12) % 2 != 0;
    qv::EncodeOneFile(state, path);
    return 0;
}
