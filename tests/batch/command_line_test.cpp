#include "batch/command_line.h"

#include <gtest/gtest.h>

#include <string>

#include "encode/app_state.h"
#include "tests/batch/master_fixture.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(DescriptionFile, LinesFillTheFieldsTheyHold) {
    struct Case {
        const char* name;
        std::string text;
        ClipDescription expected;
    };
    const ClipDescription defaults{"dT", "dA", "dC", 0, 4};
    const std::string longLine(300, 'L');
    const Case cases[] = {
        {"four lines, an empty one skipped", "T\r\n\r\nA\r\nC\r\n1\r\n", {"T", "A", "C", 1, 4}},
        {"title only", "T\n", {"T", "dA", "dC", 0, 4}},
        {"no final break", "T\nA\nC", {"T", "A", "C", 0, 4}},
        {"saving line not 1", "T\nA\nC\n0\n", {"T", "A", "C", 0, 4}},
        {"first line too long", longLine + "\nA\nC\n1\n", defaults},
        {"second line too long", "T\n" + longLine + "\nC\n1\n", {"T", "dA", "dC", 0, 4}},
        {"258 characters are a line, cut to 256",
         std::string(258, 'x') + "\n\n\n\nA\nC\n1",
         {std::string(256, 'x'), "A", "C", 1, 4}},
        {"tabs end a line", "T\tignored\nA\nC\n1", {"T", "ignored", "A", 0, 4}},
        {"empty file", "", defaults},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        dir.WriteFile("desc.txt", Bytes(c.text));
        ClipDescription description = defaults;
        ReadDescriptionFile(dir.Path("desc.txt"), description);
        EXPECT_EQ(description.Title, c.expected.Title) << c.name;
        EXPECT_EQ(description.Author, c.expected.Author) << c.name;
        EXPECT_EQ(description.Copyright, c.expected.Copyright) << c.name;
        EXPECT_EQ(description.CopyByte, c.expected.CopyByte) << c.name;
        EXPECT_EQ(description.CompressionType, 4) << c.name;
    }
    ClipDescription description = defaults;
    ReadDescriptionFile(dir.Path("missing.txt"), description);
    EXPECT_EQ(description.Title, "dT");
}

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        state.Defaults = {"Default", "", "(c)", 0, 1};
        dir.WriteFile("Talk.wav", std::vector<uint8_t>(500, 1));
    }
    test::MasterContents AutoContents() const {
        return test::ReadMasterContents(dir.ReadFile("~auto.mas"));
    }

    test::TempDir dir;
    test::WorkingFolder inFolder{dir.path()};  // where the automatic master file goes
    test::ScriptedHost host;
    AppState state{host};
};

TEST_F(CommandLineTest, MasterFileIsTakenAsItIs) {
    for (const char* line : {"/dir/JOB.MAS", "x.mas"}) {
        state.Batch.MasterFilePath.clear();
        HandleCommandLine(state, {line});
        EXPECT_EQ(state.Batch.MasterFilePath, line);
    }
    EXPECT_FALSE(dir.Exists("~auto.mas"));
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(CommandLineTest, InputFileGetsAFreshAutomaticMasterFile) {
    dir.WriteFile("~auto.mas", test::MasterFileBytes(0, test::NumberedRecords(3, StatusFailed)));
    dir.WriteFile("desc.txt", Bytes("News\nDesk\n\nCopy line\n1\n"));
    HandleCommandLine(state, {"Talk.wav", "desc.txt"});
    EXPECT_EQ(state.Batch.MasterFilePath, "~auto.mas");
    const test::MasterContents contents = AutoContents();
    ASSERT_EQ(contents.records.size(), 1u);
    EXPECT_EQ(contents.records[0].path, "Talk.wav");
    EXPECT_EQ(contents.records[0].title, "News");
    EXPECT_EQ(contents.records[0].author, "Desk");
    EXPECT_EQ(contents.records[0].copyright, "Copy line");
    EXPECT_EQ(contents.records[0].copyByte, 1);
    EXPECT_EQ(contents.records[0].sourceSize, 500);
    EXPECT_EQ(dir.ReadFile("~auto.mas")[15], 0);  // no folder: an empty rootDir

    // An empty description file name: the defaults apply.
    HandleCommandLine(state, {"Talk.wav", ""});
    ASSERT_EQ(AutoContents().records.size(), 1u);
    EXPECT_EQ(AutoContents().records[0].title, "Default");
    EXPECT_EQ(AutoContents().records[0].copyByte, 0);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(CommandLineTest, InputThatCannotBeQueuedIsAWrongParameter) {
    HandleCommandLine(state, {"mas"});  // too short to be a master file: an input file
    EXPECT_EQ(host.calls, (std::vector<std::string>{"message Error: Wrong parameter mas"}));
    EXPECT_EQ(state.Batch.MasterFilePath, "");
    EXPECT_EQ(dir.ReadFile("~auto.mas"), test::MasterFileBytes(0, {}));  // a header only

    host.calls.clear();
    const std::string longName(300, 'n');
    HandleCommandLine(state, {"missing.wav", longName});
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0],
              "message Error: " + ("Wrong parameter missing.wav " + longName).substr(0, 259));
}

}  // namespace
}  // namespace qv
