// postfilter_choice < LIST: the perceptual score of the built-in decoder's
// postfilter settings on the development sets, for choosing them. Each line of
// LIST is "SET FILE.wav" (an 8000 Hz mono 16-bit WAVE file); bench/quality
// --list prints the development sets in that form. Every file is padded with
// 0.2 s of silence on both sides, as bench/quality does, encoded once, then
// decoded with each candidate; the table gives each candidate's mean score per
// set, its gain over the first candidate and the share of files it bettered.
//
//   bench/quality --list | build/release/bin/postfilter_choice
#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/perceptual_quality.h"
#include "bench/wave_input.h"
#include "codec/decoder.h"
#include "codec/encoder.h"

namespace {

using qv::codec::PostfilterSettings;

struct Candidate {
    const char* name;
    bool postfilter;
    PostfilterSettings settings;
};

// The settings compared: those the postfilter had before it was chosen by the
// score, no postfilter, the decoder's own, and the steps between and around.
std::vector<Candidate> Candidates() {
    PostfilterSettings before;
    before.tiltFactor = 1.3f;
    before.excitationTiltFactor = 0.5f;
    before.gainSmoothing = 0.5f;
    before.pitchFactor = 0.15f;
    auto from = [before](auto change) {
        PostfilterSettings s = before;
        change(s);
        return s;
    };
    auto liftsOff = [](PostfilterSettings& s) {
        s.tiltFactor = 0.0f;
        s.excitationTiltFactor = 0.0f;
    };
    auto slowerLevel = [liftsOff](PostfilterSettings& s) {
        liftsOff(s);
        s.gainSmoothing = 0.95f;
    };
    auto strongerPitch = [slowerLevel](PostfilterSettings& s) {
        slowerLevel(s);
        s.pitchFactor = 0.25f;
    };
    auto formant = [strongerPitch](float numerator, float denominator) {
        return [=](PostfilterSettings& s) {
            strongerPitch(s);
            s.numeratorGamma = numerator;
            s.denominatorGamma = denominator;
        };
    };
    return {
        {"before (both lifts, quick level, pitch 0.15)", true, before},
        {"off", false, before},
        {"the decoder's defaults", true, PostfilterSettings{}},
        {"both lifts off", true, from(liftsOff)},
        {"  and a slower level correction (0.95)", true, from(slowerLevel)},
        {"  and a stronger pitch term (0.25)", true, from(strongerPitch)},
        {"  and pitch 0.35", true, from([strongerPitch](PostfilterSettings& s) {
             strongerPitch(s);
             s.pitchFactor = 0.35f;
         })},
        {"  and voicing from 0.6", true, from([strongerPitch](PostfilterSettings& s) {
             strongerPitch(s);
             s.voicingThreshold = 0.6f;
         })},
        {"  and formant 0.55 / 0.7", true, from(formant(0.55f, 0.7f))},
        {"  and formant 0.6 / 0.8", true, from(formant(0.6f, 0.8f))},
        {"  and formant 0.55 / 0.8", true, from(formant(0.55f, 0.8f))},
    };
}

using Frame = std::array<uint8_t, qv::codec::FrameBytes>;

std::vector<Frame> EncodeAll(const std::vector<int16_t>& speech) {
    std::unique_ptr<qv::codec::CodecState> state;
    int32_t block = 0, bytes = 0;
    std::vector<Frame> frames;
    if (qv::codec::InitEncoder(state, 8000, 16, block, bytes) != 0)
        return frames;
    std::vector<int16_t> samples(block);
    for (std::size_t at = 0; at < speech.size(); at += block) {
        std::fill(samples.begin(), samples.end(), 0);
        std::copy(speech.begin() + at, speech.begin() + std::min(speech.size(), at + block),
                  samples.begin());
        frames.emplace_back();
        qv::codec::Encode(*state, samples.data(), frames.back());
    }
    qv::codec::FreeEncoder(state);
    return frames;
}

std::vector<int16_t> DecodeAll(const std::vector<Frame>& frames, const Candidate& candidate) {
    qv::codec::Decoder decoder(
        candidate.postfilter ? qv::codec::PostfilterMode::Classic : qv::codec::PostfilterMode::Off,
        candidate.settings);
    std::vector<int16_t> samples(frames.size() * qv::codec::FrameLength);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        decoder.DecodeFrame(frames[f],
                            std::span<int16_t, qv::codec::FrameLength>(
                                &samples[f * qv::codec::FrameLength], qv::codec::FrameLength));
    }
    return samples;
}

struct Speech {
    std::string set, path;
    std::vector<int16_t> samples;  // padded
};

std::vector<Speech> ReadList(std::istream& in) {
    constexpr int Padding = 1600;  // 0.2 s
    std::vector<Speech> list;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Speech speech;
        if (!(fields >> speech.set) || !std::getline(fields >> std::ws, speech.path))
            continue;
        qv::bench::Input input;
        if (!qv::bench::ReadInput(speech.path.c_str(), 0, input) || input.rateHz != 8000) {
            std::fprintf(stderr, "postfilter_choice: %s: not an 8000 Hz mono 16-bit WAVE file\n",
                         speech.path.c_str());
            continue;
        }
        speech.samples.assign(Padding, 0);
        speech.samples.insert(speech.samples.end(), input.samples.begin(), input.samples.end());
        speech.samples.insert(speech.samples.end(), Padding, 0);
        list.push_back(std::move(speech));
    }
    return list;
}

// scores[c][i]: candidate c's score of file i, computed on every core.
std::vector<std::vector<double>> ScoreAll(const std::vector<Speech>& list,
                                          const std::vector<Candidate>& candidates) {
    std::vector<std::vector<double>> scores(candidates.size(), std::vector<double>(list.size()));
    // Four threads: the machine is shared while tuning.
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (std::size_t i = w; i < list.size(); i += workers) {
                const std::vector<Frame> frames = EncodeAll(list[i].samples);
                for (std::size_t c = 0; c < candidates.size(); ++c) {
                    scores[c][i] = qv::perceptual::ScoreSpeech(list[i].samples,
                                                               DecodeAll(frames, candidates[c]))
                                       .mos;
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    return scores;
}

}  // namespace

int main() {
    const std::vector<Speech> list = ReadList(std::cin);
    if (list.empty()) {
        std::fprintf(stderr, "usage: postfilter_choice < LIST (lines \"SET FILE.wav\")\n");
        return 2;
    }
    const std::vector<Candidate> candidates = Candidates();
    const std::vector<std::vector<double>> scores = ScoreAll(list, candidates);
    std::map<std::string, std::vector<std::size_t>> sets;
    for (std::size_t i = 0; i < list.size(); ++i)
        sets[list[i].set].push_back(i);
    for (const auto& [set, files] : sets) {
        std::printf("\n== %s: %zu files\n%-56s %6s %7s %7s\n", set.c_str(), files.size(),
                    "candidate", "mean", "gain", "better");
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            double sum = 0.0, gain = 0.0;
            int better = 0;
            for (std::size_t i : files) {
                sum += scores[c][i];
                gain += scores[c][i] - scores[0][i];
                better += scores[c][i] > scores[0][i];
            }
            const double n = static_cast<double>(files.size());
            std::printf("%-56s %6.3f %+7.3f %6.0f%%\n", candidates[c].name, sum / n, gain / n,
                        100.0 * better / n);
        }
    }
    return 0;
}
