#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/codec/codec_test_support.h"
#include "tests/support/audio_fixtures.h"
#include "tools/train/basis_training.h"
#include "tools/train/constraints.h"
#include "tools/train/corpus.h"
#include "tools/train/gain_training.h"
#include "tools/train/table_writer.h"
#include "tools/train/trainer.h"

namespace qv::train {
namespace {

using codec::Basis;
using codec::SubframeLength;

std::vector<int16_t> Speech(const std::string& name) {
    return ReadSpeechFile(qv::test::SpeechFile(name));
}

TEST(TrainCorpus, CrcMatchesCksumAndPicksTheDevelopmentSet) {
    EXPECT_EQ(PosixCksum("demo-abouttotry.wav"), 3399230150u);
    EXPECT_EQ(PosixCksum("activated.wav"), 2906330539u);
    EXPECT_EQ(PosixCksum("a"), 1220704766u);
    EXPECT_TRUE(IsDevelopmentFile("/x/demo-abouttotry.wav"));
    EXPECT_FALSE(IsDevelopmentFile("/x/activated.wav"));

    const auto dir = std::filesystem::temp_directory_path() / "qv_train_corpus_test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "digits");
    for (const char* name : {"demo-abouttotry.wav", "activated.wav", "digits/a.wav", "notes.txt"})
        std::ofstream(dir / name) << "x";
    const std::vector<std::filesystem::path> files = TrainingFiles({dir});
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], dir / "activated.wav");
    EXPECT_EQ(files[1], dir / "digits/a.wav");
    std::filesystem::remove_all(dir);
}

TEST(TrainEncoder, BuiltInTablesGiveTheCodecsFrames) {
    const std::vector<int16_t> speech = Speech("tt-weasels.wav");
    ASSERT_FALSE(speech.empty());
    const auto expected = codec::testing::EncodeAll(speech, 8000);
    int subframes = 0;
    const auto frames =
        EncodeWithTables(speech, BuiltInTables(), [&](const SubframeRecord&) { ++subframes; });
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t f = 0; f < frames.size(); ++f)
        ASSERT_EQ(frames[f], expected[f]) << "frame " << f;
    EXPECT_EQ(subframes, static_cast<int>(4 * frames.size()));
}

TEST(TrainConstraints, BuiltInAndInitialTablesPassAndViolationsAreCaught) {
    const TrainableTables reference = BuiltInTables();
    EXPECT_EQ(CheckTables(reference, reference), "");
    const TrainableTables initial = InitialTables(reference);
    EXPECT_EQ(CheckTables(initial, reference), "");
    EXPECT_NE(initial.books[0][0][3], reference.books[0][0][3]);

    TrainableTables broken = initial;
    broken.books[1][2][1] += 1e-4f;
    EXPECT_NE(CheckTables(broken, reference), "");
    broken = initial;
    broken.gains[10][1] = reference.gains[237][1];
    EXPECT_NE(CheckTables(broken, reference), "");
    broken = initial;
    broken.gains[237][0] = 2.0f;
    EXPECT_NE(CheckTables(broken, reference), "");

    // Two nearly equal vectors are pulled apart again, heads kept.
    broken = initial;
    for (int n = FixedBasisSamples; n < SubframeLength; ++n)
        broken.books[0][4][n] = broken.books[0][3][n];
    EXPECT_NE(CheckTables(broken, reference), "");
    ProjectBasis(broken.books[0], 0);
    EXPECT_EQ(CheckTables(broken, reference), "");
}

TEST(TrainGains, LloydIterationsLowerTheErrorAndKeepFixedRows) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<GainObservation> observations;
    for (int i = 0; i < 4000; ++i) {
        // Three orthogonal contributions of random energy and random correlation.
        const float e[3] = {0.1f + unit(random), 0.1f + unit(random), 0.1f + unit(random)};
        const float c[3] = {0.6f * e[0] * unit(random), 0.3f * e[1] * unit(random),
                            0.2f * e[2] * unit(random)};
        // With the best gains c / e the error would be zero.
        const float pp = c[0] * c[0] / e[0] + c[1] * c[1] / e[1] + c[2] * c[2] / e[2];
        observations.push_back({{c[0], c[1], c[2], 0, 0, 0, e[0], e[1], e[2]}, 1.0f, pp});
    }
    const TrainableTables reference = BuiltInTables();
    GainTriples gains = InitialTables(reference).gains;
    const double before = GainError(observations, gains);
    const double after = LloydIterations(observations, gains, 5);
    EXPECT_LT(after, 0.5 * before);
    for (int row : FixedGainRows)
        EXPECT_EQ(gains[row], reference.gains[row]) << row;
    TrainableTables trained = reference;
    trained.gains = gains;
    EXPECT_EQ(CheckTables(trained, reference), "");
}

TEST(TrainBasis, LeastSquaresRecoversTheBasisThatMadeTheTargets) {
    const TrainableTables reference = BuiltInTables();
    std::array<Basis, 2> truth = InitialTables(reference).books;
    std::mt19937 random(9);
    std::normal_distribution<float> normal;
    BasisAccumulator accumulator;
    for (int s = 0; s < 300; ++s) {
        BasisSample sample{};
        for (int n = 0; n < SubframeLength; ++n)
            sample.impulse[n] = (n == 0 ? 1.0f : 0.5f * normal(random)) * std::pow(0.8f, n);
        for (float& scale : sample.scale)
            scale = normal(random);
        for (int v = 0; v < 2 * codec::BasisCount; ++v) {
            const auto& vector = truth[v / codec::BasisCount][v % codec::BasisCount];
            for (int n = 0; n < SubframeLength; ++n) {
                for (int k = 0; k <= n; ++k)
                    sample.residual[n] += sample.scale[v] * sample.impulse[n - k] * vector[k];
            }
        }
        accumulator.Add(sample, 1.0 + s % 3);
    }
    const std::array<Basis, 2> solved = accumulator.Solve(reference.books);
    for (int b = 0; b < 2; ++b) {
        for (int m = 0; m < codec::BasisCount; ++m) {
            for (int n = 0; n < SubframeLength; ++n)
                ASSERT_NEAR(solved[b][m][n], truth[b][m][n], 2e-6) << b << " " << m << " " << n;
        }
    }
}

TEST(TrainWriter, ReplacesOnlyTheMarkedRegions) {
    const std::string before =
        "head\n// Trained basis: begin\nold basis\n// Trained basis: end\n"
        "middle\n    // Trained gains: begin\nold rows\n"
        "    // Trained gains: end\ntail\n";
    std::string text = before;
    const TrainableTables tables = BuiltInTables();
    ASSERT_TRUE(ReplaceTrainedRegions(text, tables));
    EXPECT_EQ(text.find("old"), std::string::npos);
    EXPECT_EQ(text.rfind("head\n// Trained basis: begin\nconst Basis Codebook1Basis = {{\n", 0),
              0u);
    EXPECT_NE(text.find("}};\n// Trained basis: end\nmiddle\n"), std::string::npos);
    EXPECT_NE(text.find("/* 237 */ {2.137000f, 1.675000f, 1.827000f},  // fixed\n"
                        "    /* 238 */"),
              std::string::npos);
    EXPECT_NE(text.find("0.00134814146f, -0.000745682046f"), std::string::npos);
    EXPECT_NE(text.find("},  // fixed\n    // Trained gains: end\ntail\n"), std::string::npos);
    std::string missing = "no markers\n";
    EXPECT_FALSE(ReplaceTrainedRegions(missing, tables));
}

// Two passes of training on two short training files: the tables keep every
// constraint and fixed value, the training error falls, and the result does not
// depend on the number of threads.
TEST(TrainTables, SmokeRunLowersTheErrorWithinTheConstraints) {
    const std::vector<std::vector<int16_t>> corpus = {Speech("tt-weasels.wav"),
                                                      Speech("vm-goodbye.wav")};
    ASSERT_FALSE(corpus[0].empty());
    ASSERT_FALSE(corpus[1].empty());
    const TrainableTables reference = BuiltInTables();
    TrainingOptions options;
    options.passes = 3;
    options.gainOnlyPasses = 1;
    options.finalGainPasses = 0;
    options.lloydIterations = 2;
    options.threads = 1;
    const TrainingResult one = Train(corpus, InitialTables(reference), options, nullptr);
    ASSERT_EQ(one.passSnrDb.size(), 3u);
    EXPECT_GT(one.bestSnrDb, one.passSnrDb[0] + 0.1);
    EXPECT_EQ(CheckTables(one.tables, reference), "");
    EXPECT_NEAR(TrainingSnrDb(corpus, one.tables, 2), one.bestSnrDb, 1e-9);

    options.threads = 3;
    const TrainingResult three = Train(corpus, InitialTables(reference), options, nullptr);
    EXPECT_EQ(three.tables.books, one.tables.books);
    EXPECT_EQ(three.tables.gains, one.tables.gains);
}

}  // namespace
}  // namespace qv::train
