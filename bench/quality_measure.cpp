// quality_measure ORIGINAL.wav DECODED.wav: aligns a decoded 8000 Hz recording
// with its original and prints "DELAY SEGSNR LSD" (samples, dB, dB) for
// bench/quality.
#include <cstdio>
#include <cstdlib>

#include "bench/quality_measures.h"
#include "bench/wave_input.h"

namespace {

// Decoders may lag their input by up to 100 ms, or start a little early.
constexpr int MinDelay = -160, MaxDelay = 800;

bool ReadSpeech(const char* path, qv::bench::Input& input) {
    if (!qv::bench::ReadInput(path, 0, input) || input.rateHz != 8000) {
        std::fprintf(stderr, "quality_measure: %s is not an 8000 Hz mono 16-bit WAVE file\n", path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quality_measure ORIGINAL.wav DECODED.wav\n");
        return 2;
    }
    qv::bench::Input original, decoded;
    if (!ReadSpeech(argv[1], original) || !ReadSpeech(argv[2], decoded))
        return 1;
    using namespace qv::quality;
    const int delay = BestDelay(original.samples, decoded.samples, MinDelay, MaxDelay);
    const AlignedFrames frames = SpeechFrames(original.samples, decoded.samples, delay);
    std::printf("%d %.3f %.3f\n", delay, SegmentalSnrDb(frames), LogSpectralDistanceDb(frames));
    return 0;
}
