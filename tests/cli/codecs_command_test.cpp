#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/app_setup.h"
#include "encode/app_state.h"
#include "encode/codec_registry.h"
#include "tests/support/run_tool.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

// A line's fields, split at runs of two or more spaces.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t end = line.find("  ", start);
        fields.push_back(line.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = line.find_first_not_of(' ', end);
    }
    return fields;
}

TEST(CodecsCommand, ListsTheBuiltInCodecAndTheGsmPlugIn) {
    const auto run = test::RunTool(test::BuiltTool("qv"), {"codecs"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = test::LinesOf(run.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Fields(lines[0]), (std::vector<std::string>{"TYPE", "NAME", "ID", "FILE"}));
    EXPECT_EQ(Fields(lines[1]),
              (std::vector<std::string>{"1", "Regular Quorvane Compression", "-", "(built in)"}));
    const std::vector<std::string> gsm{"2", "GSM 06.10 Full Rate (13 kbit/s)", "gsm6",
                                       test::BuiltTool("qv32gsm6.so")};
    bool listed = false;
    for (std::size_t i = 2; i < lines.size(); ++i)
        listed = listed || Fields(lines[i]) == gsm;
    EXPECT_TRUE(listed) << run.out;
}

TEST(AppSetup, NamedSettingsFileServesTheRunAndPlugInsStayBesideTheProgram) {
    test::TempDir dir;
    const std::string ini = "[Defaulf Settings]\nTitle=From the option\nCompressionType=2\n";
    dir.WriteFile("mine.ini", {ini.begin(), ini.end()});
    test::ScriptedHost host;
    AppState state{host};
    cli::CommonOptions options;
    options.settingsPath = dir.Path("mine.ini");
    cli::SetUpAppState(state, options);

    EXPECT_EQ(state.SettingsPath, dir.Path("mine.ini"));
    EXPECT_EQ(state.Defaults.Title, "From the option");
    EXPECT_EQ(state.Defaults.CompressionType, 2);
    bool gsmFound = false;
    for (const CodecEntry& row : state.Codecs)
        gsmFound = gsmFound || row.Path == test::BuiltTool("qv32gsm6.so");
    EXPECT_TRUE(gsmFound);
}

}  // namespace
}  // namespace qv
