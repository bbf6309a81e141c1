// The wide and the baseline code path of the encoder compute the same thing.
// The wide loops keep the order of every sum and fuse only exact products; the
// one place they round differently is the lag search's response, rounded once
// from the exact value instead of from a double sum, which can differ only when
// that sum lies exactly halfway between two floats. The frames and the stages
// agree bit for bit on the inputs here.
#include "codec/vector_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "codec/codebook_search.h"
#include "codec/decoder.h"
#include "codec/filters.h"
#include "codec/gain_update.h"
#include "codec/input_conditioning.h"
#include "codec/lag_search.h"
#include "codec/lpc_analysis.h"
#include "codec/stage_table.h"
#include "codec/subframe_interpolation.h"
#include "tests/codec/codec_test_support.h"

namespace qv::codec {
namespace {

using testing::EncodeAll;
using testing::Frame;

// Runs the rest of a test on one path and restores the process's choice after.
class PathChoice {
public:
    explicit PathChoice(bool wide) : before_(WideVectorsInUse()) { UseWideVectors(wide); }
    ~PathChoice() { UseWideVectors(before_); }

private:
    bool before_;
};

template <typename Function>
auto OnPath(bool wide, Function function) {
    PathChoice choice(wide);
    return function();
}

#define SKIP_WITHOUT_WIDE_VECTORS() \
    if (!WideVectorsAvailable())    \
    GTEST_SKIP() << "no wide path to compare: not in this build, or not on this processor"

TEST(CodecVectorPath, TheChoiceFollowsTheProcessor) {
    PathChoice keep(WideVectorsInUse());
    EXPECT_FALSE(UseWideVectors(false));
    EXPECT_FALSE(WideVectorsInUse());
    EXPECT_EQ(UseWideVectors(true), WideVectorsAvailable());
    EXPECT_EQ(WideVectorsInUse(), WideVectorsAvailable());
}

// A build with the wide path takes it wherever the processor can run it: the
// comparisons below skip without it, so a wide path lost from the build would
// otherwise pass unseen, and the encoder run at the baseline's speed.
TEST(CodecVectorPath, AWideBuildHasThePathWhereTheProcessorCanRunIt) {
#if QV_WIDE_VECTORS
    __builtin_cpu_init();
    const bool processorCan = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    const bool processorCan = false;
#endif
    EXPECT_EQ(WideVectorsAvailable(), processorCan);
}

// The speech recording at the given rate (converted once by sox).
std::vector<int16_t> SpeechAt(int32_t rate) {
    std::string path = "/usr/share/asterisk/sounds/en/vm-intro.wav";
    if (rate != 8000) {
        // The process's own name: ctest runs the suite on both paths at once.
        const std::string converted = ::testing::TempDir() + "vector_path_" +
                                      std::to_string(::getpid()) + "_" + std::to_string(rate) +
                                      ".wav";
        const std::string command = "sox " + path + " -r " + std::to_string(rate) + " " + converted;
        if (std::system(command.c_str()) != 0)
            return {};
        path = converted;
    }
    int32_t fileRate = 0;
    std::vector<int16_t> speech = testing::ReadWave16(path, fileRate);
    return fileRate == rate ? speech : std::vector<int16_t>{};
}

class CodecVectorPathSpeech : public ::testing::TestWithParam<int32_t> {};

TEST_P(CodecVectorPathSpeech, BothPathsGiveTheSameFrames) {
    SKIP_WITHOUT_WIDE_VECTORS();
    const std::vector<int16_t> speech = SpeechAt(GetParam());
    ASSERT_FALSE(speech.empty());
    const std::vector<Frame> baseline =
        OnPath(false, [&] { return EncodeAll(speech, GetParam()); });
    const std::vector<Frame> wide = OnPath(true, [&] { return EncodeAll(speech, GetParam()); });
    ASSERT_GT(baseline.size(), 100u);
    ASSERT_EQ(wide.size(), baseline.size());
    for (size_t f = 0; f < baseline.size(); ++f)
        ASSERT_EQ(wide[f], baseline[f]) << "frame " << f;
}

INSTANTIATE_TEST_SUITE_P(Rates, CodecVectorPathSpeech, ::testing::Values(8000, 11025, 44100));

// A decoder computes, with its postfilter, on the path chosen when it is made.
// Each decodes the speech's frames on its own path, the two taking turns after
// every frame, and the samples of both are the same.
TEST(CodecVectorPath, BothPathsDecodeTheSameSamples) {
    SKIP_WITHOUT_WIDE_VECTORS();
    const std::vector<int16_t> speech = SpeechAt(8000);
    ASSERT_FALSE(speech.empty());
    const std::vector<Frame> frames = EncodeAll(speech, 8000);
    for (PostfilterMode mode : {PostfilterMode::Off, PostfilterMode::Classic}) {
        auto baseline = OnPath(false, [&] { return std::make_unique<Decoder>(mode); });
        auto wide = OnPath(true, [&] { return std::make_unique<Decoder>(mode); });
        std::array<int16_t, FrameLength> fromBaseline, fromWide;
        for (size_t f = 0; f < frames.size(); ++f) {
            baseline->DecodeFrame(frames[f], fromBaseline);
            wide->DecodeFrame(frames[f], fromWide);
            ASSERT_EQ(fromWide, fromBaseline) << "frame " << f;
        }
    }
}

// The bits of each value, so that the paths agree on the sign of every zero too.
std::vector<uint32_t> Bits(std::span<const float> values) {
    std::vector<uint32_t> bits;
    for (float value : values)
        bits.push_back(std::bit_cast<uint32_t>(value));
    return bits;
}

template <size_t N, size_t M>
std::vector<uint32_t> Bits(const std::array<std::array<float, N>, M>& rows) {
    std::vector<uint32_t> bits;
    for (const auto& row : rows) {
        const std::vector<uint32_t> rowBits = Bits(row);
        bits.insert(bits.end(), rowBits.begin(), rowBits.end());
    }
    return bits;
}

// The rate conversion over several blocks of full-scale noise, with blocks of
// the extreme values between, so the history carries them across.
TEST(CodecVectorPath, TheRateConversionsAgreeBitForBit) {
    SKIP_WITHOUT_WIDE_VECTORS();
    for (int32_t rate : {11025, 22050, 44100}) {
        auto run = [rate] {
            std::unique_ptr<CodecState> state;
            int32_t blockSamples = 0, frameBytes = 0;
            EXPECT_EQ(InitEncoder(state, rate, 16, blockSamples, frameBytes), 0);
            std::mt19937 random(static_cast<uint32_t>(rate));
            std::uniform_int_distribution<int> sample(-32768, 32767);
            std::vector<float> converted;
            std::vector<int16_t> block(blockSamples);
            for (int b = 0; b < 8; ++b) {
                for (int n = 0; n < blockSamples; ++n) {
                    if (b % 4 == 1)
                        block[n] = n % 3 ? 32767 : -32768;
                    else
                        block[n] = static_cast<int16_t>(sample(random));
                }
                float out[FrameLength];
                ConvertRate(*state, block.data(), out);
                converted.insert(converted.end(), out, out + FrameLength);
            }
            return Bits(converted);
        };
        EXPECT_EQ(OnPath(true, run), OnPath(false, run)) << rate << " Hz";
    }
}

// Random but plausible subframe inputs: a decaying excitation history with a
// period, a target and stable weighting coefficients.
struct LagCase {
    SubframeVector target;
    Coefficients wa;
    ExcitationHistory excitation;
};

LagCase RandomLagCase(std::mt19937& random) {
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::uniform_int_distribution<int> period(LagMin, LagMax);
    LagCase c{};
    const int p = period(random);
    for (int i = 0; i < LagMax; ++i)
        c.excitation[i] = normal(random) + (i >= p ? 0.8f * c.excitation[i - p] : 0.0f);
    for (float& t : c.target)
        t = normal(random);
    float power = 1.0f;
    for (float& a : c.wa) {
        power *= 0.5f;
        a = power * normal(random);
    }
    return c;
}

TEST(CodecVectorPath, TheLagSearchesAgreeOnEveryCase) {
    SKIP_WITHOUT_WIDE_VECTORS();
    std::mt19937 random(7);
    int withLag = 0, shortLags = 0;
    for (int i = 0; i < 2000; ++i) {
        const LagCase c = RandomLagCase(random);
        const int baseline = OnPath(false, [&] { return SearchLag(c.target, c.wa, c.excitation); });
        const int wide = OnPath(true, [&] { return SearchLag(c.target, c.wa, c.excitation); });
        ASSERT_EQ(wide, baseline) << "case " << i;
        withLag += baseline != 0;
        shortLags += baseline != 0 && baseline < SubframeLength;
    }
    // The cases reach both passes and the folded short lags.
    EXPECT_GT(withLag, 1000);
    EXPECT_GT(shortLags, 50);
}

TEST(CodecVectorPath, TheGainSearchesAgreeOnEveryCase) {
    SKIP_WITHOUT_WIDE_VECTORS();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::set<int> codes;
    for (int i = 0; i < 2000; ++i) {
        GainTerms terms;
        for (float& t : terms)
            t = uniform(random);
        for (int k = 6; k < GainColumns; ++k)
            terms[k] = std::abs(terms[k]);  // energies
        const int baseline = OnPath(false, [&] { return QuantizeGains(terms); });
        ASSERT_EQ(OnPath(true, [&] { return QuantizeGains(terms); }), baseline) << "case " << i;
        codes.insert(baseline);
    }
    EXPECT_GT(codes.size(), 20u);
}

TEST(CodecVectorPath, TheGainTermsAndExcitationsAgreeOnEveryCase) {
    SKIP_WITHOUT_WIDE_VECTORS();
    std::mt19937 random(23);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (int i = 0; i < 500; ++i) {
        SubframeContributions parts{};
        parts.hasLag = i % 3 != 0;
        SubframeVector target, h1, h2;
        for (int n = 0; n < SubframeLength; ++n) {
            target[n] = normal(random);
            h1[n] = normal(random);
            h2[n] = normal(random);
            parts.lagVector[n] = normal(random);
            parts.weightedLag[n] = normal(random);
            parts.code1[n] = normal(random);
            parts.code2[n] = i % 50 == 1 ? 0.0f : normal(random);  // now and then no energy
        }
        auto terms = [&] {
            SubframeContributions scaled = parts;
            const GainTerms t = NormalizedGainTerms(scaled, target, h1, h2, 1.0f + i % 7);
            return std::tuple{t, scaled.lagScale, scaled.code1Scale, scaled.code2Scale,
                              BuildExcitation(GainTable[(37 * i) % GainRows], scaled)};
        };
        const auto baseline = OnPath(false, terms);
        ASSERT_EQ(OnPath(true, terms), baseline) << "case " << i;
    }
}

TEST(CodecVectorPath, TheCodebookSearchesAgreeOnEveryCase) {
    SKIP_WITHOUT_WIDE_VECTORS();
    std::mt19937 random(13);
    std::set<int> codes;
    for (int i = 0; i < 500; ++i) {
        const LagCase c = RandomLagCase(random);
        const SubframeVector ref = LagVector(c.excitation, LagMin + i % 100);
        auto search = [&] {
            const Basis filtered = FilterBasis(Codebook1Basis, c.wa);
            Basis q = filtered;
            Orthogonalize(ref, q);
            const int code = SearchCodebook(c.target, q);
            const Signs signs = SignsOfCode(code);
            return std::tuple{code, q, CombineFiltered(filtered, signs), CombineBasis(q, signs)};
        };
        const auto baseline = OnPath(false, search);
        ASSERT_EQ(OnPath(true, search), baseline) << "case " << i;
        codes.insert(std::get<0>(baseline));
    }
    EXPECT_GT(codes.size(), 50u);
}

// Previous and current sets from random reflection coefficients near the unit
// circle, so that many mixtures of the two are unstable and many are not.
TEST(CodecVectorPath, TheInterpolationsAgreeOnEveryCase) {
    SKIP_WITHOUT_WIDE_VECTORS();
    std::mt19937 random(23);
    std::uniform_real_distribution<float> sharp(-0.9f, 0.9f), energy(0.0f, 4.0f);
    int fallbacks = 0, mixtures = 0;
    for (int i = 0; i < 3000; ++i) {
        CodecState state;
        for (LpcSet* set : {state.previous, state.current}) {
            for (float& k : set->k)
                k = sharp(random);
            set->a = StepUp(set->k);
            set->wa = ExpandBandwidth(set->a, Gamma);
            set->energy = energy(random);
        }
        // Each run rewrites every subframe's coefficients and energy, with the
        // stage functions of the path it runs on.
        auto interpolate = [&] {
            state.stages = &ChosenStages();
            InterpolateFrame(state);
            return std::tuple{state.subframeA, state.subframeWa, state.subframeEnergy};
        };
        const auto baseline = OnPath(false, interpolate);
        ASSERT_EQ(OnPath(true, interpolate), baseline) << "case " << i;
        for (int s = 0; s < SubframeCount - 1; ++s) {
            const Coefficients& a = std::get<0>(baseline)[s];
            const bool fallback = a == state.previous->a || a == state.current->a;
            fallbacks += fallback;
            mixtures += !fallback;
        }
    }
    // The cases reach both the stable mixtures and the fallback of unstable ones.
    EXPECT_GT(fallbacks, 1000) << mixtures;
    EXPECT_GT(mixtures, 1000) << fallbacks;
}

// Speech-like buffers for the lattice: a resonance of random frequency and
// sharpness driven by noise, at a random level.
std::array<float, SpeechBufferLength> RandomResonance(std::mt19937& random) {
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> radius(0.5, 0.999), angle(0.05, 3.0), level(0.5, 4.5);
    const double r = radius(random), w = angle(random), scale = std::pow(10.0, level(random));
    std::array<float, SpeechBufferLength> speech{};
    double y1 = 0.0, y2 = 0.0;
    for (float& sample : speech) {
        const double y = 2.0 * r * std::cos(w) * y1 - r * r * y2 + normal(random);
        y2 = y1;
        y1 = y;
        sample = static_cast<float>(scale * y);
    }
    return speech;
}

TEST(CodecVectorPath, TheLatticesAgreeOnEveryCase) {
    SKIP_WITHOUT_WIDE_VECTORS();
    std::mt19937 random(19);
    std::set<CodeSlots> reflectionCodes;
    for (int i = 0; i < 1000; ++i) {
        const std::array<float, SpeechBufferLength> speech = RandomResonance(random);
        auto analyse = [&] {
            CodecState state;
            state.speech = speech;
            FLATV(state);
            return std::tuple{state.codes, state.current->k, state.current->energy};
        };
        const auto baseline = OnPath(false, analyse);
        ASSERT_EQ(OnPath(true, analyse), baseline) << "case " << i;
        CodeSlots reflections{};
        std::copy_n(std::get<0>(baseline).begin() + FirstReflectionSlot, Order,
                    reflections.begin());
        reflectionCodes.insert(reflections);
    }
    // Nearly every case takes its own path through the ten stages.
    EXPECT_GT(reflectionCodes.size(), 900u);
}

TEST(CodecVectorPath, TheFiltersAgreeOnEveryCase) {
    SKIP_WITHOUT_WIDE_VECTORS();
    std::mt19937 random(17);
    for (int i = 0; i < 300; ++i) {
        const LagCase c = RandomLagCase(random);
        auto run = [&] {
            FilterMemory inverseMemory;
            std::copy(c.excitation.begin(), c.excitation.begin() + Order, inverseMemory.begin());
            SubframeVector residual;
            InverseFilter(c.target, residual, c.wa, inverseMemory);
            return std::tuple{residual, inverseMemory, FilterSubframeVectors(&c.target, c.wa)};
        };
        const auto baseline = OnPath(false, run);
        const auto wide = OnPath(true, run);
        ASSERT_EQ(std::get<0>(wide), std::get<0>(baseline)) << "case " << i;
        ASSERT_EQ(std::get<1>(wide), std::get<1>(baseline)) << "case " << i;
        ASSERT_EQ(std::get<2>(wide).codebook1, std::get<2>(baseline).codebook1) << "case " << i;
        ASSERT_EQ(std::get<2>(wide).codebook2, std::get<2>(baseline).codebook2) << "case " << i;
        ASSERT_EQ(std::get<2>(wide).weightedLag, std::get<2>(baseline).weightedLag) << "case " << i;
    }
}

template <size_t Channels>
void ExpectTheChannelFiltersAgree(std::mt19937& random, int cases) {
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (int i = 0; i < cases; ++i) {
        const LagCase c = RandomLagCase(random);
        std::array<SubframeVector, Channels> in{};
        std::array<FilterMemory, Channels> memory{};
        for (size_t ch = 0; ch < Channels; ++ch) {
            // A silent input or memory now and then, as the ringing has.
            if ((i + ch) % 3 != 0) {
                for (float& x : in[ch])
                    x = normal(random);
            }
            if ((i + ch) % 4 != 1) {
                for (float& m : memory[ch])
                    m = 10.0f * normal(random);
            }
        }
        auto run = [&] {
            std::array<SubframeVector, Channels> out;
            std::array<FilterMemory, Channels> kept = memory;
            SynthesisFilterChannels(in, out, c.wa, kept);
            return std::pair{Bits(out), Bits(kept)};
        };
        const auto baseline = OnPath(false, run);
        ASSERT_EQ(OnPath(true, run), baseline) << Channels << " channels, case " << i;
        // Channel by channel, the single filter gives the same values.
        for (size_t ch = 0; ch < Channels; ++ch) {
            SubframeVector single;
            FilterMemory singleMemory = memory[ch];
            SynthesisFilter(in[ch], single, c.wa, singleMemory);
            ASSERT_EQ(Bits(single),
                      std::vector<uint32_t>(baseline.first.begin() + SubframeLength * ch,
                                            baseline.first.begin() + SubframeLength * (ch + 1)))
                << Channels << " channels, case " << i << ", channel " << ch;
            ASSERT_EQ(Bits(singleMemory),
                      std::vector<uint32_t>(baseline.second.begin() + Order * ch,
                                            baseline.second.begin() + Order * (ch + 1)))
                << Channels << " channels, case " << i << ", channel " << ch;
        }
    }
}

TEST(CodecVectorPath, TheChannelFiltersAgreeBitForBit) {
    SKIP_WITHOUT_WIDE_VECTORS();
    std::mt19937 random(23);
    ExpectTheChannelFiltersAgree<1>(random, 50);
    ExpectTheChannelFiltersAgree<2>(random, 200);
    ExpectTheChannelFiltersAgree<3>(random, 50);
    ExpectTheChannelFiltersAgree<7>(random, 100);
    ExpectTheChannelFiltersAgree<15>(random, 100);
}

TEST(CodecVectorPath, TheZeroStateFiltersAgreeBitForBit) {
    SKIP_WITHOUT_WIDE_VECTORS();
    std::mt19937 random(29);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (int i = 0; i < 200; ++i) {
        const LagCase c = RandomLagCase(random);
        SubframeVector lag{};
        // Some lag vectors start with zeros of either sign.
        for (int n = 0; n < SubframeLength; ++n)
            lag[n] = n < i % 12 ? (n % 2 ? -0.0f : 0.0f) : normal(random);
        auto run = [&] {
            const FilteredSubframeVectors filtered = FilterSubframeVectors(&lag, c.wa);
            return std::tuple{Bits(filtered.codebook1), Bits(filtered.codebook2),
                              Bits(filtered.weightedLag)};
        };
        const auto baseline = OnPath(false, run);
        ASSERT_EQ(OnPath(true, run), baseline) << "case " << i;
        SubframeVector single;
        ZeroStateSynthesis(lag, single, c.wa);
        ASSERT_EQ(Bits(single), std::get<2>(baseline)) << "case " << i;
    }
}

TEST(CodecVectorPath, TheResidualAndRingingFiltersAgreeBitForBit) {
    SKIP_WITHOUT_WIDE_VECTORS();
    std::mt19937 random(31);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (int i = 0; i < 300; ++i) {
        const LagCase c = RandomLagCase(random);
        const LagCase d = RandomLagCase(random);  // d.wa stands for the unweighted a
        SubframeVector speech;
        for (float& x : speech)
            x = 1000.0f * normal(random);
        FilterMemory residualMemory;
        std::array<FilterMemory, 2> memory;
        for (int t = 0; t < Order; ++t) {
            residualMemory[t] = 1000.0f * normal(random);
            memory[0][t] = 100.0f * normal(random);
            memory[1][t] = i % 5 == 0 ? 0.0f : 100.0f * normal(random);
        }
        auto fused = [&] {
            FilterMemory keptResidual = residualMemory;
            std::array<FilterMemory, 2> kept = memory;
            std::array<SubframeVector, 2> out;
            FilterResidualAndRinging(speech, d.wa, keptResidual, c.wa, kept, out);
            return std::tuple{Bits(out), Bits(kept), Bits(keptResidual)};
        };
        // The two filters one after the other on the same path.
        auto apart = [&] {
            FilterMemory keptResidual = residualMemory;
            std::array<FilterMemory, 2> kept = memory;
            std::array<SubframeVector, 2> in{}, out;
            InverseFilter(speech, in[0], d.wa, keptResidual);
            SynthesisFilterChannels(in, out, c.wa, kept);
            return std::tuple{Bits(out), Bits(kept), Bits(keptResidual)};
        };
        const auto baseline = OnPath(false, fused);
        ASSERT_EQ(OnPath(true, fused), baseline) << "case " << i;
        ASSERT_EQ(OnPath(true, apart), baseline) << "case " << i;
        ASSERT_EQ(OnPath(false, apart), baseline) << "case " << i;
    }
}

}  // namespace
}  // namespace qv::codec
