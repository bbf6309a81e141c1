#include "batch/encode_command.h"

#include <gtest/gtest.h>

#include <csignal>

#include "cli/console_host.h"
#include "encode/encode_job.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/fake_codec.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

TEST(EncodeCommand, RefusedInputsAreNamedAndFailTheRun) {
    test::TempDir dir;
    dir.WriteFile("MUSIC.MP2", {1, 2, 3});
    test::WaveSpec stereo;
    stereo.channels = 2;
    stereo.data.assign(64, 0);
    dir.WriteFile("s.wav", test::MakeWave(stereo));
    const auto run = test::RunTool(
        test::BuiltTool("qv"),
        {"encode", "--verbose", dir.Path("MUSIC.MP2"), dir.Path("s.wav"), dir.Path("missing.wav")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("qv: Not a valid " + dir.Path("MUSIC.MP2") + " format file."),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("qv: File " + dir.Path("s.wav") + " is not monaural."),
              std::string::npos);
    EXPECT_NE(run.err.find("File s.wav was not split"), std::string::npos);  // with --verbose
    EXPECT_NE(run.err.find("qv: Could not open file " + dir.Path("missing.wav") + "."),
              std::string::npos);
    EXPECT_FALSE(dir.Exists("s.QV"));
    EXPECT_FALSE(dir.Exists("MUSIC.QV"));
}

TEST(EncodeCommand, PluginTypeWritesAPluginClipWithTheDescription) {
    test::TempDir dir;
    test::WaveSpec wave;
    wave.data = test::Pcm16(std::vector<int16_t>(1000, 300));  // 7 frames of 160
    dir.WriteFile("tone.wav", test::MakeWave(wave));
    const auto run = test::RunTool(test::BuiltTool("qv"),
                                   {"--settings", dir.Path("encoder.ini"), "encode", "--type", "2",
                                    "--title", "Tone", "--allow-saving", dir.Path("tone.wav")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto info = test::RunTool(test::BuiltTool("qv"), {"info", dir.Path("tone.QV")});
    EXPECT_NE(info.out.find("compression-type: 2\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("data-length: 231\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("title: Tone\n"), std::string::npos);
    EXPECT_NE(info.out.find("copy-byte: 1\n"), std::string::npos);
    EXPECT_NE(info.out.find("codec-id: gsm6\n"), std::string::npos);
    EXPECT_FALSE(dir.Exists("encoder.ini"));  // qv reads the settings, never writes them
}

TEST(EncodeCommand, LogFileOnlyWhenAsked) {
    test::TempDir dir;
    dir.WriteFile("x.mp3", {1});
    const std::string logPath = dir.Path("run.log");
    const auto failed =
        test::RunTool(test::BuiltTool("qv"), {"--log", logPath, "encode", dir.Path("missing.wav")});
    EXPECT_EQ(failed.exitStatus, 1);
    const auto bytes = dir.ReadFile("run.log");
    ASSERT_EQ(bytes.size(), 160u);  // the not-split line and the separator
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 24), "File missing.wav was not");

    // A run that logs nothing leaves no log behind.
    const auto quiet = test::RunTool(test::BuiltTool("qv"),
                                     {"encode", "--log", dir.Path("empty.log"), dir.Path("x.mp3")});
    EXPECT_EQ(quiet.exitStatus, 1);
    EXPECT_FALSE(dir.Exists("empty.log"));
}

TEST(EncodeCommand, InterruptStopsTheFileInWorkAndTheRest) {
    // Ctrl+C is the console's stop key: the file in work loses its output and
    // the files after it are skipped.
    test::TempDir dir;
    for (const char* name : {"a.pcm", "b.pcm"}) {
        dir.WriteFile(name, test::Pcm16(std::vector<int16_t>(1600, 7)));
    }
    cli::ConsoleHost host(stderr, true);
    AppState state(host);
    test::FakeCodecLog codecLog;
    state.BuiltinCodec = [&] { return std::make_unique<test::FakeCodec>(codecLog, 160, 20); };
    cli::ConsoleHost::CatchInterrupts();
    std::raise(SIGINT);
    ASSERT_TRUE(cli::ConsoleHost::InterruptRequested());
    state.EncodeList = {dir.Path("a.pcm"), dir.Path("b.pcm")};
    state.FileListReady = 1;
    RunEncodeCommand(state);
    EXPECT_FALSE(dir.Exists("a.QV"));
    EXPECT_FALSE(dir.Exists("b.QV"));
    EXPECT_EQ(state.FailedCount, 1);
    EXPECT_EQ(state.EncodeAborted, 1);
    EXPECT_EQ(codecLog.frames.size(), 1u);  // stopped after the first frame
}

}  // namespace
}  // namespace qv
