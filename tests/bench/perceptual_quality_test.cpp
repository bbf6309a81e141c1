#include "bench/perceptual_quality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace qv::perceptual {
namespace {

// About three seconds of a speech-like signal: syllables of a gliding pitch
// pulse train through two moving resonances, with pauses between them.
std::vector<int16_t> SpeechLike() {
    constexpr double Rate = RateHz, Pi = std::numbers::pi;
    const std::array<std::array<double, 2>, 6> formants = {
        {{700, 1200}, {400, 2200}, {300, 2700}, {600, 1000}, {500, 1800}, {350, 900}}};
    std::vector<int16_t> out(2000, 0);  // a leading pause
    double phase = 0.0;
    for (const auto& [f1, f2] : formants) {
        constexpr int Voiced = 2800, Pause = 1200;
        double y1[2] = {0, 0}, y2[2] = {0, 0};
        for (int n = 0; n < Voiced; ++n) {
            const double pitch = 110.0 + 60.0 * std::sin(Pi * n / Voiced);
            phase += pitch / Rate;
            const double pulse = phase >= 1.0 ? 1.0 : 0.0;
            phase -= std::floor(phase);
            // Two resonances of bandwidth about 100 Hz in cascade.
            const double r = std::exp(-Pi * 100.0 / Rate);
            const double a1 = 2.0 * r * std::cos(2.0 * Pi * f1 / Rate);
            const double a2 = 2.0 * r * std::cos(2.0 * Pi * f2 / Rate);
            const double v1 = pulse + a1 * y1[0] - r * r * y1[1];
            y1[1] = y1[0];
            y1[0] = v1;
            const double v2 = v1 + a2 * y2[0] - r * r * y2[1];
            y2[1] = y2[0];
            y2[0] = v2;
            const double envelope = std::sin(Pi * n / Voiced);
            out.push_back(static_cast<int16_t>(std::lround(480.0 * envelope * v2)));
        }
        out.insert(out.end(), Pause, 0);
    }
    return out;
}

double Rms(const std::vector<int16_t>& x) {
    double sum = 0.0;
    for (int16_t v : x)
        sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

int16_t Saturated(double v) {
    return static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

std::vector<int16_t> WithNoise(const std::vector<int16_t>& x, double snrDb) {
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, Rms(x) * std::pow(10.0, -snrDb / 20.0));
    std::vector<int16_t> y;
    for (int16_t v : x)
        y.push_back(Saturated(v + noise(random)));
    return y;
}

TEST(PerceptualScore, TheFixtureIsSpeechLike) {
    const std::vector<int16_t> speech = SpeechLike();
    const int16_t peak = *std::max_element(speech.begin(), speech.end());
    EXPECT_GT(peak, 4000);
    EXPECT_LT(peak, 16000);  // room for a 6 dB gain
    EXPECT_GT(speech.size(), 20000u);
}

TEST(PerceptualScore, IdenticalSignalsScoreTheTop) {
    const std::vector<int16_t> speech = SpeechLike();
    const PerceptualScore score = ScoreSpeech(speech, speech);
    EXPECT_GT(score.mos, 4.5);
    EXPECT_EQ(score.symmetric, 0.0);
    EXPECT_EQ(score.asymmetric, 0.0);
    EXPECT_EQ(score.delaySamples, 0);
}

TEST(PerceptualScore, MoreNoiseScoresLower) {
    const std::vector<int16_t> speech = SpeechLike();
    double last = ScoreSpeech(speech, speech).mos;
    for (double snrDb : {40.0, 30.0, 20.0, 10.0, 0.0}) {
        const double mos = ScoreSpeech(speech, WithNoise(speech, snrDb)).mos;
        EXPECT_LT(mos, last) << snrDb << " dB";
        last = mos;
    }
    EXPECT_LT(last, 2.0);  // speech at 0 dB SNR is bad
}

TEST(PerceptualScore, ADelayOrALevelChangeBarelyMatters) {
    const std::vector<int16_t> speech = SpeechLike();
    const double top = ScoreSpeech(speech, speech).mos;
    struct Case {
        int delaySamples;  // degraded(n + delay) = gain * reference(n)
        double gainDb;
    };
    for (const Case& c : {Case{37, 0.0}, Case{400, 0.0}, Case{2000, 0.0}, Case{-60, 0.0},
                          Case{0, 6.0}, Case{0, -10.0}, Case{150, -3.0}}) {
        const double gain = std::pow(10.0, c.gainDb / 20.0);
        std::vector<int16_t> degraded(std::max(0, c.delaySamples), 0);
        for (std::size_t n = std::max(0, -c.delaySamples); n < speech.size(); ++n)
            degraded.push_back(Saturated(gain * speech[n]));
        const PerceptualScore score = ScoreSpeech(speech, degraded);
        EXPECT_EQ(score.delaySamples, c.delaySamples) << c.gainDb << " dB";
        EXPECT_GT(score.mos, top - 0.05) << c.delaySamples << ", " << c.gainDb << " dB";
    }
}

TEST(PerceptualScore, LostSpeechScoresNearTheBottom) {
    const std::vector<int16_t> speech = SpeechLike();
    EXPECT_LT(ScoreSpeech(speech, std::vector<int16_t>(100, 0)).mos, 1.1);  // too short
    // Silence in place of the speech (the fixture's pauses score as they are).
    EXPECT_LT(ScoreSpeech(speech, std::vector<int16_t>(speech.size(), 0)).mos, 2.0);
}

}  // namespace
}  // namespace qv::perceptual
