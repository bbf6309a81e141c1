// qv reads raw samples from standard input and writes decoded WAVE to
// standard output, as a program in a pipe does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/audio_fixtures.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

class StandardStreams : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(test::SpeechFile(), dir.Path("speech.wav"));
        // The samples of the speech as raw 16-bit PCM at its rate (8000 Hz).
        const std::vector<uint8_t> wave = dir.ReadFile("speech.wav");
        raw.assign(wave.begin() + 44, wave.end());
        dir.WriteFile("speech.pcm", raw);
        const auto run = test::RunTool(qv, {"encode", "--quiet", dir.Path("speech.pcm")});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
    }

    test::TempDir dir;
    std::vector<uint8_t> raw;
    const std::string qv = test::BuiltTool("qv");
};

TEST_F(StandardStreams, RawSamplesFromAPipeGiveTheClipOfTheSameFile) {
    const std::string fifo = dir.Path("samples");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened for writing first (read-write does not wait for a reader), so
    // that the encoder's open of its end does not wait either; not inherited,
    // so that closing it ends the encoder's input.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    test::ToolProcess encoder(
        qv, {"encode", "--quiet", "-", "-o", dir.Path("piped.QV"), "--rate", "8000"}, "", fifo);
    // Pieces of odd sizes, as a pipe hands them on: frames straddle them.
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t piece = std::min<std::size_t>(raw.size() - at, 777);
        ASSERT_EQ(::write(writer, raw.data() + at, piece), static_cast<ssize_t>(piece));
        at += piece;
    }
    ::close(writer);
    const auto run = encoder.Wait();
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(dir.ReadFile("piped.QV"), dir.ReadFile("speech.QV"));
}

TEST_F(StandardStreams, StandardInputNeedsAClipFileAndARate) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"encode", "-", "--rate", "8000"},
          std::vector<std::string>{"encode", "-", "-o", dir.Path("x.QV")}}) {
        const auto run = test::RunTool(qv, arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.err.rfind("qv: -: standard input needs -o OUT.QV", 0), 0u) << run.err;
    }
    const auto rate = test::RunTool(qv, {"encode", "-", "-o", dir.Path("x.QV"), "--rate", "16000"});
    EXPECT_EQ(rate.exitStatus, 2);
    EXPECT_FALSE(dir.Exists("x.QV"));
}

TEST_F(StandardStreams, DecodeToStandardOutputWritesTheSameWaveAsToAFile) {
    ASSERT_EQ(test::RunTool(qv, {"decode", dir.Path("speech.QV"), dir.Path("out.wav")}).exitStatus,
              0);
    const auto run = test::RunTool(qv, {"decode", dir.Path("speech.QV"), "-"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<uint8_t> file = dir.ReadFile("out.wav");
    EXPECT_EQ(std::vector<uint8_t>(run.out.begin(), run.out.end()), file);
    EXPECT_FALSE(dir.Exists("-"));
}

}  // namespace
}  // namespace qv
