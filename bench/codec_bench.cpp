// Speed of the built-in encoder: each stage on the state of natural speech, one
// frame at 8000 and 44100 Hz, and the whole encoder over ten minutes of speech
// (reported as seconds of audio per second of CPU, "x_realtime"); the decoder
// over the same ten minutes with each postfilter, and one learned-postfilter step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/wave_input.h"
#include "codec/codebook_search.h"
#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/frame_packing.h"
#include "codec/gain_update.h"
#include "codec/input_conditioning.h"
#include "codec/lag_search.h"
#include "codec/learned_postfilter.h"
#include "codec/lpc_analysis.h"
#include "codec/perceptual_weighting.h"
#include "codec/subframe_interpolation.h"
#include "codec/tables.h"

namespace {

namespace codec = qv::codec;

constexpr int SpeechRateHz = 8000;
constexpr double CorpusSeconds = 600.0;

// Ten minutes of speech at 8000 Hz: the asterisk prompts, in name order, repeated.
const std::vector<int16_t>& SpeechCorpus8000() {
    static const std::vector<int16_t> corpus = [] {
        std::vector<std::string> paths;
        for (const auto& entry :
             std::filesystem::directory_iterator("/usr/share/asterisk/sounds/en")) {
            if (entry.path().extension() == ".wav")
                paths.push_back(entry.path());
        }
        std::sort(paths.begin(), paths.end());
        std::vector<int16_t> samples;
        const size_t wanted = static_cast<size_t>(CorpusSeconds * SpeechRateHz);
        while (samples.size() < wanted && !paths.empty()) {
            for (const std::string& path : paths) {
                qv::bench::Input input;
                if (qv::bench::ReadInput(path.c_str(), 0, input) && input.rateHz == SpeechRateHz) {
                    samples.insert(samples.end(), input.samples.begin(), input.samples.end());
                }
                if (samples.size() >= wanted)
                    break;
            }
        }
        samples.resize(wanted);
        return samples;
    }();
    return corpus;
}

// The corpus at another rate by linear interpolation: enough for measuring speed.
std::vector<int16_t> Resampled(const std::vector<int16_t>& in, int rateHz) {
    const double step = static_cast<double>(SpeechRateHz) / rateHz;
    std::vector<int16_t> out(static_cast<size_t>(in.size() / step));
    for (size_t i = 0; i < out.size(); ++i) {
        const double at = i * step;
        const size_t k = static_cast<size_t>(at);
        const double next = k + 1 < in.size() ? in[k + 1] : in[k];
        out[i] = static_cast<int16_t>(in[k] + (at - k) * (next - in[k]));
    }
    return out;
}

const std::vector<int16_t>& SpeechCorpus(int rateHz) {
    static const std::vector<int16_t> corpus44100 = Resampled(SpeechCorpus8000(), 44100);
    return rateHz == SpeechRateHz ? SpeechCorpus8000() : corpus44100;
}

// An encoder that has encoded the first frames of the corpus (past the initial
// silence), so its state holds speech.
struct WarmEncoder {
    std::unique_ptr<codec::CodecState> state;
    int32_t blockSamples = 0;
    size_t position = 0;

    explicit WarmEncoder(int rateHz, int frames = 200) {
        int32_t bytes = 0;
        codec::InitEncoder(state, rateHz, 16, blockSamples, bytes);
        for (int f = 0; f < frames; ++f)
            EncodeNext();
    }
    void EncodeNext() {
        const std::vector<int16_t>& corpus = SpeechCorpus(state->sampleRate);
        if (position + blockSamples > corpus.size())
            position = 0;
        std::array<uint8_t, codec::FrameBytes> frame;
        codec::Encode(*state, corpus.data() + position, frame);
        position += blockSamples;
    }
    const int16_t* NextBlock() const { return SpeechCorpus(state->sampleRate).data() + position; }
};

void BM_ConditionInput(benchmark::State& run) {
    WarmEncoder encoder(static_cast<int>(run.range(0)));
    for (auto _ : run) {
        codec::ConditionInput(*encoder.state, encoder.NextBlock());
        benchmark::DoNotOptimize(encoder.state->speech);
    }
}
BENCHMARK(BM_ConditionInput)->Arg(8000)->Arg(11025)->Arg(22050)->Arg(44100);

void BM_FLATV(benchmark::State& run) {
    WarmEncoder encoder(SpeechRateHz);
    for (auto _ : run) {
        codec::FLATV(*encoder.state);
        benchmark::DoNotOptimize(encoder.state->codes);
    }
}
BENCHMARK(BM_FLATV);

void BM_InterpolateFrame(benchmark::State& run) {
    WarmEncoder encoder(SpeechRateHz);
    for (auto _ : run) {
        codec::InterpolateFrame(*encoder.state);
        benchmark::DoNotOptimize(encoder.state->subframeEnergy);
    }
}
BENCHMARK(BM_InterpolateFrame);

void BM_WeightedTarget(benchmark::State& run) {
    WarmEncoder encoder(SpeechRateHz);
    for (auto _ : run)
        benchmark::DoNotOptimize(codec::WeightedTarget(*encoder.state, 1));
}
BENCHMARK(BM_WeightedTarget);

void BM_SearchLag(benchmark::State& run) {
    WarmEncoder encoder(SpeechRateHz);
    codec::CodecState& state = *encoder.state;
    const codec::SubframeVector target = codec::WeightedTarget(state, 1).target;
    for (auto _ : run) {
        benchmark::DoNotOptimize(codec::SearchLag(target, state.subframeWa[1], state.excitation));
    }
}
BENCHMARK(BM_SearchLag);

void BM_FilterBasis(benchmark::State& run) {
    WarmEncoder encoder(SpeechRateHz);
    for (auto _ : run) {
        benchmark::DoNotOptimize(
            codec::FilterBasis(codec::Codebook1Basis, encoder.state->subframeWa[1]));
    }
}
BENCHMARK(BM_FilterBasis);

// Both codebooks' bases and a lag vector through the weighted synthesis filter,
// the fifteen signals of a subframe side by side.
void BM_FilterSubframeVectors(benchmark::State& run) {
    WarmEncoder encoder(SpeechRateHz);
    const codec::SubframeVector lagVector = codec::LagVector(encoder.state->excitation, 60);
    for (auto _ : run) {
        benchmark::DoNotOptimize(
            codec::FilterSubframeVectors(&lagVector, encoder.state->subframeWa[1]));
    }
}
BENCHMARK(BM_FilterSubframeVectors);

void BM_Orthogonalize(benchmark::State& run) {
    WarmEncoder encoder(SpeechRateHz);
    const codec::Basis filtered =
        codec::FilterBasis(codec::Codebook1Basis, encoder.state->subframeWa[1]);
    const codec::SubframeVector reference = codec::LagVector(encoder.state->excitation, 60);
    for (auto _ : run) {
        codec::Basis q = filtered;
        codec::Orthogonalize(reference, q);
        benchmark::DoNotOptimize(q);
    }
}
BENCHMARK(BM_Orthogonalize);

void BM_SearchCodebook(benchmark::State& run) {
    WarmEncoder encoder(SpeechRateHz);
    codec::CodecState& state = *encoder.state;
    const codec::SubframeVector target = codec::WeightedTarget(state, 1).target;
    const codec::Basis q = codec::FilterBasis(codec::Codebook1Basis, state.subframeWa[1]);
    for (auto _ : run)
        benchmark::DoNotOptimize(codec::SearchCodebook(target, q));
}
BENCHMARK(BM_SearchCodebook);

void BM_QuantizeGains(benchmark::State& run) {
    const codec::GainTerms terms = {0.3f, 0.2f, 0.1f, 0.05f, 0.04f, 0.03f, 0.2f, 0.15f, 0.1f};
    for (auto _ : run)
        benchmark::DoNotOptimize(codec::QuantizeGains(terms));
}
BENCHMARK(BM_QuantizeGains);

void BM_PackFrame(benchmark::State& run) {
    codec::CodeSlots codes{};
    for (int i = 0; i < codec::CodeCount; ++i)
        codes[i] = i % 4;
    std::array<uint8_t, codec::FrameBytes> frame;
    for (auto _ : run) {
        codec::PackFrame(codes, frame);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_PackFrame);

void BM_EncodeSubframe(benchmark::State& run) {
    WarmEncoder encoder(SpeechRateHz);
    for (auto _ : run) {
        codec::EncodeSubframe(*encoder.state, 1);
        benchmark::DoNotOptimize(encoder.state->codes);
    }
}
BENCHMARK(BM_EncodeSubframe);

void BM_EncodeFrame(benchmark::State& run) {
    WarmEncoder encoder(static_cast<int>(run.range(0)));
    for (auto _ : run)
        encoder.EncodeNext();
}
BENCHMARK(BM_EncodeFrame)->Arg(8000)->Arg(44100);

// The whole encoder over the ten-minute corpus, one core.
void BM_EncodeTenMinutes(benchmark::State& run) {
    const int rateHz = static_cast<int>(run.range(0));
    const std::vector<int16_t>& corpus = SpeechCorpus(rateHz);
    for (auto _ : run) {
        std::unique_ptr<codec::CodecState> state;
        int32_t block = 0, bytes = 0;
        codec::InitEncoder(state, rateHz, 16, block, bytes);
        std::array<uint8_t, codec::FrameBytes> frame;
        for (size_t at = 0; at + block <= corpus.size(); at += block) {
            codec::Encode(*state, corpus.data() + at, frame);
        }
        benchmark::DoNotOptimize(frame);
        codec::FreeEncoder(state);
    }
    run.counters["x_realtime"] =
        benchmark::Counter(CorpusSeconds * run.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeTenMinutes)->Arg(8000)->Arg(44100)->Unit(benchmark::kMillisecond)->Iterations(3);

// The frames of the ten-minute corpus at 8000 Hz.
const std::vector<std::array<uint8_t, codec::FrameBytes>>& CorpusFrames() {
    static const auto frames = [] {
        const std::vector<int16_t>& corpus = SpeechCorpus8000();
        std::unique_ptr<codec::CodecState> state;
        int32_t block = 0, bytes = 0;
        codec::InitEncoder(state, SpeechRateHz, 16, block, bytes);
        std::vector<std::array<uint8_t, codec::FrameBytes>> out(corpus.size() / block);
        for (size_t f = 0; f < out.size(); ++f)
            codec::Encode(*state, corpus.data() + f * block, out[f]);
        codec::FreeEncoder(state);
        return out;
    }();
    return frames;
}

// The whole decoder over the ten-minute corpus, one core; the argument is the
// postfilter: 0 off, 1 classic, 2 learned.
void BM_DecodeTenMinutes(benchmark::State& run) {
    const auto& frames = CorpusFrames();
    const auto mode = static_cast<codec::PostfilterMode>(run.range(0));
    for (auto _ : run) {
        codec::Decoder decoder(mode);
        std::array<int16_t, codec::FrameLength> samples;
        for (const auto& frame : frames) {
            decoder.DecodeFrame(frame, samples);
            benchmark::DoNotOptimize(samples);
        }
    }
    run.SetLabel(mode == codec::PostfilterMode::Off       ? "postfilter off"
                 : mode == codec::PostfilterMode::Classic ? "classic postfilter"
                                                          : "learned postfilter");
    run.counters["x_realtime"] =
        benchmark::Counter(CorpusSeconds * run.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeTenMinutes)
    ->Arg(static_cast<int>(codec::PostfilterMode::Off))
    ->Arg(static_cast<int>(codec::PostfilterMode::Classic))
    ->Arg(static_cast<int>(codec::PostfilterMode::Learned))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One frame through the learned postfilter: spectrum, network, windows back.
void BM_LearnedPostfilterFrame(benchmark::State& run) {
    const std::vector<int16_t>& corpus = SpeechCorpus8000();
    codec::LearnedPostfilter postfilter;
    std::array<float, codec::FrameLength> in, out;
    const codec::SideFeatures side{};
    size_t at = 0;
    for (auto _ : run) {
        for (int n = 0; n < codec::FrameLength; ++n)
            in[n] = corpus[at + n];
        at = (at + codec::FrameLength) % (corpus.size() - codec::FrameLength);
        postfilter.Process(in, in, side, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_LearnedPostfilterFrame);

}  // namespace
