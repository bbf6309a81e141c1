// What qv says about itself.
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

}  // namespace
}  // namespace qv
