// What qv says about itself: its version and where it keeps its settings.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_tool.h"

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

}  // namespace
}  // namespace qv
