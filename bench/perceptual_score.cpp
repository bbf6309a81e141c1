// qv_perceptual_score REF.wav DEG.wav [REF.wav DEG.wav...]: the perceptual score
// of each degraded 8000 Hz mono 16-bit WAVE file against its reference, one
// line per pair: "MOS SYMMETRIC ASYMMETRIC DELAY" (the delay in samples).
#include <cstdio>

#include "bench/perceptual_quality.h"
#include "bench/wave_input.h"

namespace {

bool ReadSpeech(const char* path, qv::bench::Input& input) {
    if (!qv::bench::ReadInput(path, 0, input) || input.rateHz != qv::perceptual::RateHz) {
        std::fprintf(stderr, "qv_perceptual_score: %s: not an 8000 Hz mono 16-bit WAVE file\n",
                     path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: qv_perceptual_score REF.wav DEG.wav [REF.wav DEG.wav...]\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        qv::bench::Input reference, degraded;
        if (!ReadSpeech(argv[i], reference) || !ReadSpeech(argv[i + 1], degraded)) {
            status = 1;
            continue;
        }
        const qv::perceptual::PerceptualScore score =
            qv::perceptual::ScoreSpeech(reference.samples, degraded.samples);
        std::printf("%.3f %.3f %.3f %d\n", score.mos, score.symmetric, score.asymmetric,
                    score.delaySamples);
    }
    return status;
}
