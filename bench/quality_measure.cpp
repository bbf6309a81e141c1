// quality_measure ORIGINAL.wav DECODED.wav: aligns a decoded 8000 Hz recording
// with its original and prints "DELAY SEGSNR LSD DELAY_C SEGSNR_C LSD_C MOS"
// (samples, dB, dB) for bench/quality: first against the original, then
// against the built-in encoder's conditioned (high-passed) input, then the
// perceptual score against the original.
#include <cstdio>
#include <cstdlib>

#include "bench/conditioned_input.h"
#include "bench/perceptual_quality.h"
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

void PrintMeasures(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded) {
    using namespace qv::quality;
    const int delay = BestDelay(reference, decoded, MinDelay, MaxDelay);
    const AlignedFrames frames = SpeechFrames(reference, decoded, delay);
    std::printf("%d %.3f %.3f", delay, SegmentalSnrDb(frames), LogSpectralDistanceDb(frames));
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
    PrintMeasures(original.samples, decoded.samples);
    std::printf(" ");
    PrintMeasures(qv::quality::ConditionedInput(original.samples), decoded.samples);
    std::printf(" %.3f\n", qv::perceptual::ScoreSpeech(original.samples, decoded.samples).mos);
    return 0;
}
