// What qv says about itself: its version and where it keeps its settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/audio_fixtures.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

TEST(QvProgram, VersionIsTheProjectVersionOfTheBuild) {
    const auto run = test::RunTool(test::BuiltTool("qv"), {"--version"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "qv (Quorvane Encoder) " QV_PROJECT_VERSION "\n");
}

TEST(QvProgram, HelpTellsWhereTheSettingsFileIsKept) {
    const auto run = test::RunTool(test::BuiltTool("qv"), {"--help"});
    EXPECT_EQ(run.exitStatus, 0);
    for (const char* text : {"--settings PATH", "$XDG_CONFIG_HOME/quorvane/encoder.ini",
                             "~/.config/quorvane/encoder.ini", "cannot be written"}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    }
}

TEST(QvProgram, EverySubcommandsHelpShowsTheCommonOptionsInPlainWords) {
    const std::vector<std::vector<std::string>> commands = {
        {"encode"},          {"describe"},         {"info"},
        {"codecs"},          {"decode"},           {"run"},
        {"batch"},           {"master"},           {"master", "add"},
        {"master", "list"},  {"master", "delete"}, {"master", "reset"},
        {"master", "import"}};
    for (std::vector<std::string> command : commands) {
        const std::string name = command.back();
        command.push_back("--help");
        const auto run = test::RunTool(test::BuiltTool("qv"), command);
        EXPECT_EQ(run.exitStatus, 0) << name;
        for (const char* text : {"--settings PATH", "--log PATH", "--quiet", "--verbose"})
            EXPECT_NE(run.out.find(text), std::string::npos) << name << ": " << text;
        // The parser's own notation for types, ranges and counts.
        for (const char* notation : {"INT", "REQUIRED", "(1x)", " in [", "TEXT ..."})
            EXPECT_EQ(run.out.find(notation), std::string::npos) << name << ": " << notation;
    }
}

TEST(QvProgram, LoadsTheSoundLibrariesOnlyForTheWorkThatNeedsThem) {
    test::TempDir dir;
    dir.WriteFile("x.pcm", std::vector<uint8_t>(3200, 0));
    test::WaveSpec wave;
    wave.sampleRate = 16000;  // a rate the input formats refuse: converted
    wave.data.assign(3200, 0);
    dir.WriteFile("y.wav", test::MakeWave(wave));
    // The dynamic loader names every library it loads.
    const auto loads = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"LD_DEBUG=files", test::BuiltTool("qv")});
        return test::RunTool("/usr/bin/env", arguments);
    };
    const char* soundLibraries[] = {"libsndfile.so", "libsoxr.so", "libpulse"};
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--version"}, {"encode", "--quiet", dir.Path("x.pcm")}}) {
        const auto run = loads(arguments);
        EXPECT_EQ(run.exitStatus, 0) << arguments.back() << ": " << run.err;
        for (const char* library : soundLibraries)
            EXPECT_EQ(run.err.find(library), std::string::npos)
                << arguments.back() << ": " << library;
    }
    const auto converted = loads({"encode", "--quiet", "--convert", dir.Path("y.wav")});
    EXPECT_EQ(converted.exitStatus, 0) << converted.err;
    EXPECT_NE(converted.err.find("file=libsndfile.so.1"), std::string::npos);
    EXPECT_NE(converted.err.find("file=libsoxr.so.0"), std::string::npos);
    EXPECT_TRUE(dir.Exists("y.QV"));
}

TEST(QvProgram, AnUnknownSubcommandIsNamed) {
    const struct {
        std::vector<std::string> arguments;
        std::string expected;
    } cases[] = {
        {{"frobnicate"}, "qv: 'frobnicate' is not a subcommand of qv\n"},
        {{"--quiet", "frobnicate", "x.wav"}, "qv: 'frobnicate' is not a subcommand of qv\n"},
        {{"master", "frob", "job.mas"}, "qv: 'frob' is not a subcommand of qv master\n"},
    };
    for (const auto& c : cases) {
        const auto run = test::RunTool(test::BuiltTool("qv"), c.arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.err.substr(0, c.expected.size()), c.expected) << run.err;
    }
}

TEST(QvProgram, UsageErrorsNameTheSubcommandsHelp) {
    const auto run = test::RunTool(test::BuiltTool("qv"), {"batch", "--jobs", "0", "job.mas"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err.rfind("qv: --jobs: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("Run 'qv batch --help'"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace qv
