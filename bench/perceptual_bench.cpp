// How fast the perceptual score runs: one prompt of natural speech against a
// copy with noise added, in samples of the reference per second (8000 a second
// of speech).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bench/perceptual_quality.h"
#include "bench/wave_input.h"

namespace {

void BM_ScoreSpeech(benchmark::State& state) {
    qv::bench::Input reference;
    if (!qv::bench::ReadInput("/usr/share/asterisk/sounds/en/demo-congrats.wav", 0, reference)) {
        state.SkipWithError("demo-congrats.wav of asterisk-core-sounds-en-wav is missing");
        return;
    }
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 100.0);
    std::vector<int16_t> degraded;
    for (int16_t v : reference.samples)
        degraded.push_back(static_cast<int16_t>(std::clamp(v + noise(random), -32768.0, 32767.0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::perceptual::ScoreSpeech(reference.samples, degraded));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(reference.samples.size()));
}
BENCHMARK(BM_ScoreSpeech)->Unit(benchmark::kMillisecond);

}  // namespace
