#include "codec/decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/conditioned_input.h"
#include "bench/quality_measures.h"
#include "codec/filters.h"
#include "tests/codec/codec_test_support.h"
#include "tests/support/audio_fixtures.h"

namespace qv::codec {
namespace {

using testing::EncodeAll;
using testing::Frame;

constexpr PostfilterMode AllModes[] = {PostfilterMode::Off, PostfilterMode::Classic,
                                       PostfilterMode::Learned};

const char* Name(PostfilterMode mode) {
    switch (mode) {
        case PostfilterMode::Off:
            return "off";
        case PostfilterMode::Classic:
            return "classic";
        case PostfilterMode::Learned:
            return "learned";
    }
    return "?";
}

// At 8000 Hz the input conditioning adds one sample to the coding delay.
constexpr int EndToEndDelay = DecoderDelaySamples + 1;

std::vector<int16_t> ReadSpeech(const std::string& name = "tt-monkeys.wav") {
    int32_t rate = 0;
    std::vector<int16_t> speech = testing::ReadWave16(qv::test::SpeechFile(name), rate);
    EXPECT_EQ(rate, 8000);
    EXPECT_FALSE(speech.empty()) << name;
    return speech;
}

std::vector<int16_t> DecodeAll(const std::vector<Frame>& frames, PostfilterMode postfilter) {
    Decoder decoder(postfilter);
    std::vector<int16_t> samples(frames.size() * FrameLength);
    for (size_t f = 0; f < frames.size(); ++f) {
        decoder.DecodeFrame(
            frames[f], std::span<int16_t, FrameLength>(&samples[f * FrameLength], FrameLength));
    }
    return samples;
}

double Energy(const std::vector<int16_t>& x, size_t from, size_t count) {
    double sum = 0.0;
    for (size_t n = from; n < from + count && n < x.size(); ++n)
        sum += static_cast<double>(x[n]) * x[n];
    return sum;
}

// Collects the encoder's excitation of every subframe through its test tap.
struct ExcitationLog {
    std::vector<SubframeVector> subframes;
    static void Tap(void* context, const SubframeRecord& record) {
        static_cast<ExcitationLog*>(context)->subframes.push_back(record.excitation);
    }
};

struct MirrorCase {
    const char* name;
    int silenceBefore, silenceAfter;  // digital zeros around the speech, samples
    int gain;                         // speech amplified, with saturation
};

void PrintTo(const MirrorCase& c, std::ostream* out) {
    *out << c.name;
}

class CodecDecoderMirror : public ::testing::TestWithParam<MirrorCase> {};

TEST_P(CodecDecoderMirror, RebuildsTheEncodersExcitationExactly) {
    const MirrorCase& c = GetParam();
    std::vector<int16_t> input(c.silenceBefore, 0);
    for (int16_t sample : ReadSpeech()) {
        input.push_back(static_cast<int16_t>(std::clamp(sample * c.gain, -32768, 32767)));
    }
    input.resize(input.size() + c.silenceAfter, 0);

    std::unique_ptr<CodecState> encoder;
    int32_t block = 0, bytes = 0;
    ASSERT_EQ(InitEncoder(encoder, 8000, 16, block, bytes), 0);
    ExcitationLog log;
    encoder->subframeTap = &ExcitationLog::Tap;
    encoder->subframeTapContext = &log;
    Decoder decoder;
    std::array<int16_t, FrameLength> samples;
    size_t frames = 0, nonZero = 0;
    for (size_t at = 0; at + FrameLength <= input.size(); at += FrameLength, ++frames) {
        Frame frame;
        Encode(*encoder, &input[at], frame);
        decoder.DecodeFrame(frame, samples);
        ASSERT_EQ(log.subframes.size(), 4 * (frames + 1));
        for (int s = 0; s < SubframeCount; ++s) {
            const SubframeVector& encoded = log.subframes[4 * frames + s];
            ASSERT_EQ(std::memcmp(encoded.data(), decoder.excitation()[s].data(), sizeof encoded),
                      0)
                << c.name << ": frame " << frames << ", subframe " << s;
            nonZero += encoded != SubframeVector{};
        }
    }
    EXPECT_GT(frames, 100u);
    EXPECT_GT(nonZero, 2 * frames);  // the comparison saw real excitation
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CodecDecoderMirror,
    ::testing::Values(MirrorCase{"speech", 0, 0, 1},
                      // Frames of digital silence resend the last coefficient codes.
                      MirrorCase{"silence around speech", 4000, 4000, 1},
                      // Clipped speech drives the lattice and interpolation to their limits.
                      MirrorCase{"clipped speech", 800, 0, 12}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(CodecDecoder, SilenceDecodesToSilence) {
    const std::vector<Frame> frames = EncodeAll(std::vector<int16_t>(8000, 0), 8000);
    for (PostfilterMode postfilter : AllModes) {
        const std::vector<int16_t> decoded = DecodeAll(frames, postfilter);
        ASSERT_EQ(decoded.size(), 50u * FrameLength);
        EXPECT_EQ(decoded, std::vector<int16_t>(decoded.size(), 0)) << Name(postfilter);
    }
}

// Frame levels in dB of the input and of the decoded signal moved back by the delay.
struct LevelTrack {
    std::vector<double> input, decoded;
};

LevelTrack LevelsOf(const std::vector<int16_t>& input, const std::vector<int16_t>& decoded,
                    int delay = EndToEndDelay) {
    LevelTrack track;
    for (size_t at = 0; at + FrameLength + delay <= decoded.size(); at += FrameLength) {
        const double e = Energy(input, at, FrameLength);
        if (e < FrameLength * 100.0 * 100.0)  // below an RMS of 100: pause
            continue;
        track.input.push_back(10.0 * std::log10(e));
        track.decoded.push_back(10.0 * std::log10(Energy(decoded, at + delay, FrameLength) + 1.0));
    }
    return track;
}

double Correlation(const std::vector<double>& x, const std::vector<double>& y) {
    double mx = 0.0, my = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        mx += x[i] / x.size();
        my += y[i] / y.size();
    }
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        xy += (x[i] - mx) * (y[i] - my);
        xx += (x[i] - mx) * (x[i] - mx);
        yy += (y[i] - my) * (y[i] - my);
    }
    return xy / std::sqrt(xx * yy);
}

TEST(CodecDecoder, SpeechComesBackDelayedWithItsLevels) {
    const std::vector<int16_t> speech = ReadSpeech();
    const std::vector<Frame> frames = EncodeAll(speech, 8000);
    for (PostfilterMode postfilter : AllModes) {
        const std::vector<int16_t> decoded = DecodeAll(frames, postfilter);
        ASSERT_EQ(decoded.size(), frames.size() * FrameLength);
        // The learned postfilter adds a frame; the classic one's first-order tilt
        // filters may move the best match by a sample.
        const int delay = Decoder(postfilter).delaySamples();
        EXPECT_EQ(delay, postfilter == PostfilterMode::Learned ? EndToEndDelay + FrameLength
                                                               : EndToEndDelay);
        EXPECT_NEAR(quality::BestDelay(speech, decoded, -100, 400), delay,
                    postfilter == PostfilterMode::Classic ? 1 : 0)
            << Name(postfilter);
        const LevelTrack levels = LevelsOf(speech, decoded, delay);
        ASSERT_GT(levels.input.size(), 50u);
        EXPECT_GT(Correlation(levels.input, levels.decoded), 0.95) << Name(postfilter);
        double meanDifference = 0.0;
        for (size_t i = 0; i < levels.input.size(); ++i)
            meanDifference += (levels.decoded[i] - levels.input[i]) / levels.input.size();
        // The quantised gains of the analysis-by-synthesis loop give up some level
        // (about 2.5 dB on this file), never the shape.
        EXPECT_GT(meanDifference, -4.0) << Name(postfilter);
        EXPECT_LT(meanDifference, 1.0) << Name(postfilter);
    }
}

TEST(CodecDecoder, PostfilterReshapesTheSpeechAndKeepsItsLevel) {
    const std::vector<int16_t> speech = ReadSpeech();
    const std::vector<Frame> frames = EncodeAll(speech, 8000);
    const std::vector<int16_t> plain = DecodeAll(frames, PostfilterMode::Off);
    const std::vector<int16_t> filtered = DecodeAll(frames, PostfilterMode::Classic);
    std::vector<int16_t> difference(plain.size());
    for (size_t n = 0; n < plain.size(); ++n)
        difference[n] = static_cast<int16_t>(filtered[n] - plain[n]);
    const double plainEnergy = Energy(plain, 0, plain.size());
    const double levelDb = 10.0 * std::log10(Energy(filtered, 0, filtered.size()) / plainEnergy);
    EXPECT_LT(std::abs(levelDb), 1.0);
    // A real change: the difference is at least a tenth of the signal's amplitude.
    EXPECT_GT(Energy(difference, 0, difference.size()), 0.01 * plainEnergy);
}

// White noise through two resonances, at 1000 and 3000 Hz, in codec units.
struct Resonance {
    Coefficients a{};
    std::vector<SubframeVector> excitation, subframes;
};

Resonance ResonantNoise(int count) {
    Resonance r;
    // A(z) = (1 - 2 rho cos(t1) z^-1 + rho^2 z^-2)(1 - 2 rho cos(t2) z^-1 + rho^2 z^-2)
    const double rho = 0.95, pi = std::acos(-1.0);
    const double c1 = -2.0 * rho * std::cos(2.0 * pi * 1000.0 / 8000.0);
    const double c2 = -2.0 * rho * std::cos(2.0 * pi * 3000.0 / 8000.0);
    const double r2 = rho * rho;
    r.a[0] = static_cast<float>(c1 + c2);
    r.a[1] = static_cast<float>(2.0 * r2 + c1 * c2);
    r.a[2] = static_cast<float>(r2 * (c1 + c2));
    r.a[3] = static_cast<float>(r2 * r2);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    FilterMemory memory{};
    for (int i = 0; i < count; ++i) {
        SubframeVector x, y;
        for (float& v : x)
            v = noise(random);
        SynthesisFilter(x, y, r.a, memory);
        r.excitation.push_back(x);
        r.subframes.push_back(y);
    }
    return r;
}

// Power spectra (129 bins up to 4000 Hz) of the frames of four subframes.
std::vector<std::vector<double>> FrameSpectra(const std::vector<SubframeVector>& subframes) {
    const quality::Spectrum spectrum;
    std::vector<std::vector<double>> spectra;
    for (size_t i = 0; i + 4 <= subframes.size(); i += 4) {
        std::vector<double> frame;
        for (size_t s = i; s < i + 4; ++s)
            frame.insert(frame.end(), subframes[s].begin(), subframes[s].end());
        spectra.push_back(spectrum.PowerOf(frame));
    }
    return spectra;
}

// Power at the two resonances (their geometric mean, which a tilt leaves alone)
// over the power of the valley between them (2000 Hz), in dB.
double PeakToValleyDb(const std::vector<SubframeVector>& subframes) {
    double peaks = 0.0, valley = 0.0;
    for (const std::vector<double>& p : FrameSpectra(subframes)) {
        peaks += std::sqrt(p[32] * p[96]);  // 1000 and 3000 Hz
        valley += p[64];
    }
    return 10.0 * std::log10(peaks / valley);
}

TEST(CodecPostfilter, DeepensTheValleysAndKeepsTheLevel) {
    const Resonance input = ResonantNoise(400);
    Postfilter postfilter;
    std::vector<SubframeVector> output;
    for (const SubframeVector& x : input.subframes) {
        SubframeVector y;
        postfilter.Process(x, y, input.a, 0, input.excitation[&x - input.subframes.data()]);
        output.push_back(y);
    }
    // A(z/0.6) / A(z/0.7) of these resonances: +0.9 dB at both, -0.7 dB between.
    EXPECT_GT(PeakToValleyDb(output), PeakToValleyDb(input.subframes) + 1.0);
    // Past the settling of the level correction the energies agree.
    double in = 0.0, out = 0.0;
    for (size_t i = 100; i < output.size(); ++i) {
        in += Dot(input.subframes[i], input.subframes[i]);
        out += Dot(output[i], output[i]);
    }
    EXPECT_NEAR(10.0 * std::log10(out / in), 0.0, 0.3);
}

// Normalised correlation of x with itself lag samples back.
double Periodicity(const std::vector<float>& x, int lag) {
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t n = lag; n < x.size(); ++n) {
        xy += static_cast<double>(x[n]) * x[n - lag];
        xx += static_cast<double>(x[n]) * x[n];
        yy += static_cast<double>(x[n - lag]) * x[n - lag];
    }
    return xy / std::sqrt(xx * yy);
}

TEST(CodecPostfilter, EmphasizesThePitchNearTheTransmittedLag) {
    // A pulse train of period 57 in noise, with a flat envelope (a = 0) and no
    // lift of the highs, so only the long-term postfilter changes the signal.
    constexpr int Period = 57;
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 0.03f);  // periodicity about 0.65
    std::vector<SubframeVector> input(200);
    for (size_t s = 0; s < input.size(); ++s) {
        for (int n = 0; n < SubframeLength; ++n) {
            const size_t t = s * SubframeLength + n;
            input[s][n] = (t % Period == 0 ? 0.3f : 0.0f) + noise(random);
        }
    }
    PostfilterSettings longTermOnly;
    longTermOnly.excitationTiltFactor = 0.0f;
    longTermOnly.pitchFactor = 0.5f;
    longTermOnly.voicingThreshold = 0.5f;
    for (int lag : {0, Period - 2, Period}) {
        Postfilter postfilter(longTermOnly);
        std::vector<float> in, out;
        for (const SubframeVector& x : input) {
            SubframeVector y;
            postfilter.Process(x, y, Coefficients{}, lag, x);
            in.insert(in.end(), x.begin(), x.end());
            out.insert(out.end(), y.begin(), y.end());
        }
        if (lag == 0) {
            for (size_t n = 0; n < in.size(); ++n)
                ASSERT_NEAR(out[n], in[n], 1e-5f) << n;
        } else {
            // The search finds the period from a lag two off.
            EXPECT_GT(Periodicity(out, Period), Periodicity(in, Period) + 0.1)
                << lag << ": " << Periodicity(in, Period);
        }
    }
}

// Power of the highest quarter of the band (3000..4000 Hz) over the lowest
// (0..1000 Hz), in dB.
double HighToLowDb(const std::vector<SubframeVector>& subframes) {
    double high = 0.0, low = 0.0;
    for (const std::vector<double>& p : FrameSpectra(subframes)) {
        for (int k = 0; k < 32; ++k) {
            low += p[k];
            high += p[96 + k];
        }
    }
    return 10.0 * std::log10(high / low);
}

TEST(CodecPostfilter, LiftsTheHighsOfALowTiltedExcitationOnly) {
    // Speech that is its excitation (a = 0): white noise, then the same noise
    // through 1 / (1 - 0.7 z^-1), which leans toward the low frequencies.
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    std::vector<SubframeVector> white(200), tilted(200);
    float last = 0.0f;
    for (size_t s = 0; s < white.size(); ++s) {
        for (int n = 0; n < SubframeLength; ++n) {
            white[s][n] = noise(random);
            last = tilted[s][n] = white[s][n] + 0.7f * last;
        }
    }
    PostfilterSettings liftOnly;
    liftOnly.pitchFactor = 0.0f;
    liftOnly.excitationTiltFactor = 0.5f;  // off by default
    struct Case {
        const std::vector<SubframeVector>& input;
        double leastGainDb, mostGainDb;  // change of the high-to-low ratio
    };
    for (const Case& c : {Case{white, -1.0, 1.0}, Case{tilted, 3.0, 12.0}}) {
        Postfilter postfilter(liftOnly);
        std::vector<SubframeVector> output;
        double in = 0.0, out = 0.0;
        for (size_t s = 0; s < c.input.size(); ++s) {
            SubframeVector y;
            postfilter.Process(c.input[s], y, Coefficients{}, 0, c.input[s]);
            output.push_back(y);
            if (s >= 50) {
                in += Dot(c.input[s], c.input[s]);
                out += Dot(y, y);
            }
        }
        const double change = HighToLowDb(output) - HighToLowDb(c.input);
        EXPECT_GT(change, c.leastGainDb);
        EXPECT_LT(change, c.mostGainDb);
        EXPECT_NEAR(10.0 * std::log10(out / in), 0.0, 0.3);
    }
}

// Regression floors on a file of the development set of bench/quality, measured
// as bench/quality measures it: against the original (1.45 dB with the
// provisional tables, 1.56 dB with the trained ones; the input high-pass, which
// removes this prompt's low-frequency content, bounds it) and against the
// codec's conditioned input (12.6 and 14.5 dB), each less a margin. They measure
// the coding, so the output stage's make-up gain is taken out first.
TEST(CodecQualityRegression, DevelopmentFileKeepsItsSegmentalSnr) {
    const std::vector<int16_t> speech = ReadSpeech("demo-abouttotry.wav");
    std::vector<int16_t> decoded = DecodeAll(EncodeAll(speech, 8000), PostfilterMode::Off);
    const double makeUp = std::pow(10.0, MakeUpGainDb / 20.0);
    for (int16_t& sample : decoded)
        sample = static_cast<int16_t>(std::lround(sample / makeUp));
    const int delay = quality::BestDelay(speech, decoded, -160, 800);
    EXPECT_NEAR(delay, EndToEndDelay, 4);
    EXPECT_GT(quality::SegmentalSnrDb(quality::SpeechFrames(speech, decoded, delay)), 1.5);

    const std::vector<int16_t> conditioned = quality::ConditionedInput(speech);
    const int coded = quality::BestDelay(conditioned, decoded, -160, 800);
    EXPECT_NEAR(coded, DecoderDelaySamples, 4);
    EXPECT_GT(quality::SegmentalSnrDb(quality::SpeechFrames(conditioned, decoded, coded)), 14.0);
}

// The learned postfilter trains on clips encoded from 11025, 22050 and 44100 Hz
// too, with the encoder's conditioning of that input (rate conversion and
// high-pass) as its target: the decoded speech must be in step with it at the
// decoder's delay whatever the input rate, and code it as well as at 8000 Hz.
TEST(CodecQualityRegression, EveryInputRateCodesItsConditionedInputInStep) {
    const std::vector<int16_t> speech = ReadSpeech("demo-abouttotry.wav");
    const double makeUp = std::pow(10.0, MakeUpGainDb / 20.0);
    for (const int32_t rateHz : {8000, 11025, 22050, 44100}) {
        // Linear interpolation is enough: the conditioning filters what it adds.
        std::vector<int16_t> input(speech.size() * rateHz / 8000);
        for (size_t n = 0; n < input.size(); ++n) {
            const double at = static_cast<double>(n) * 8000 / rateHz;
            const size_t i = std::min(static_cast<size_t>(at), speech.size() - 2);
            input[n] = static_cast<int16_t>(
                std::lround(speech[i] + (at - i) * (speech[i + 1] - speech[i])));
        }
        std::vector<int16_t> decoded = DecodeAll(EncodeAll(input, rateHz), PostfilterMode::Off);
        for (int16_t& sample : decoded)
            sample = static_cast<int16_t>(std::lround(sample / makeUp));
        const std::vector<int16_t> conditioned = quality::ConditionedInput(input, rateHz);
        EXPECT_EQ(quality::BestDelay(conditioned, decoded, -160, 800), DecoderDelaySamples)
            << rateHz;
        EXPECT_GT(quality::SegmentalSnrDb(
                      quality::SpeechFrames(conditioned, decoded, DecoderDelaySamples)),
                  14.0)
            << rateHz;
    }
}

}  // namespace
}  // namespace qv::codec
