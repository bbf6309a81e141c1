#include <gtest/gtest.h>

#include "encode/clip_header.h"
#include "platform/memory_stream.h"
#include "tests/support/clip_fixtures.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

std::vector<uint8_t> ClipWithTitle(const std::string& title, uint32_t dataBytes) {
    ClipHeader header = test::BuiltinClipHeader(title, dataBytes);
    header.Author = "kept author";
    return test::ClipFile(header);
}

ClipHeader HeaderOf(const std::vector<uint8_t>& bytes) {
    MemoryStream stream(bytes);
    ClipHeader header;
    EXPECT_EQ(ReadClipHeader(stream, header), ClipReadResult::Ok);
    return header;
}

TEST(DescribeCommand, RewritesOnlyWhatTheOptionsName) {
    test::TempDir dir;
    dir.WriteFile("a.QV", ClipWithTitle("abc", 400));
    dir.WriteFile("b.qv", ClipWithTitle("second", 20));
    const auto run = test::RunTool(test::BuiltTool("qv"),
                                   {"describe", "--title", "A new title", "--allow-saving",
                                    dir.Path("a.QV"), dir.Path("b.qv")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    for (const char* name : {"a.QV", "b.qv"}) {
        const auto bytes = dir.ReadFile(name);
        const ClipHeader header = HeaderOf(bytes);
        EXPECT_EQ(header.Title, "A new title") << name;
        EXPECT_EQ(header.Author, "kept author") << name;
        EXPECT_EQ(header.CopyByte, 1) << name;
        EXPECT_EQ(bytes.size() - header.HeaderLength, header.DataLength) << name;
        EXPECT_EQ(bytes.back(), static_cast<uint8_t>((header.DataLength - 1) * 7)) << name;
    }
    const auto noSaving =
        test::RunTool(test::BuiltTool("qv"), {"describe", "--no-saving", dir.Path("a.QV")});
    EXPECT_EQ(noSaving.exitStatus, 0) << noSaving.err;
    EXPECT_EQ(HeaderOf(dir.ReadFile("a.QV")).CopyByte, 0);
    EXPECT_EQ(HeaderOf(dir.ReadFile("a.QV")).Title, "A new title");
}

// A name that is no clip is left alone: the run did all it was asked to, so
// it ends with status 0. The summary line says why a file was skipped, -v
// names it, -s says nothing.
TEST(DescribeCommand, ANameThatIsNoClipIsSkippedWithoutFailingTheRun) {
    test::TempDir dir;
    dir.WriteFile("a.QV", ClipWithTitle("abc", 40));
    dir.WriteFile("x.bin", {1, 2});
    const std::string skipLine = "qv: " + dir.Path("x.bin") + ": not a .QV clip, skipped\n";
    const struct {
        const char* verbosity;  // the option, or ""
        std::string err;
    } cases[] = {
        {"", "qv: 1 clip written, 0 failed, 1 skipped (not a .QV clip; -v names each) in "},
        {"-v", skipLine + "qv: 1 clip written, 0 failed, 1 skipped (not a .QV clip) in "},
        {"-s", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"describe",  "--title",         "new",
                                           c.verbosity, dir.Path("x.bin"), dir.Path("a.QV")};
        std::erase(arguments, std::string());
        const auto run = test::RunTool(test::BuiltTool("qv"), arguments);
        EXPECT_EQ(run.exitStatus, 0) << c.verbosity << run.err;
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << c.verbosity;
        EXPECT_EQ(run.err.empty(), c.err.empty()) << c.verbosity << run.err;
    }
    const auto alone = test::RunTool(test::BuiltTool("qv"), {"describe", dir.Path("x.bin")});
    EXPECT_EQ(alone.exitStatus, 0) << alone.err;
    EXPECT_EQ(dir.ReadFile("x.bin"), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(HeaderOf(dir.ReadFile("a.QV")).Title, "new");
}

TEST(DescribeCommand, BadClipsAreNamedAndFailTheRun) {
    test::TempDir dir;
    dir.WriteFile("bad.QV", {'n', 'o', 't', ' ', 'a', ' ', 'c', 'l', 'i', 'p'});
    dir.WriteFile("talk.wav", {1, 2});
    const auto run =
        test::RunTool(test::BuiltTool("qv"), {"describe", "--title", "x", dir.Path("bad.QV"),
                                              dir.Path("talk.wav"), dir.Path("gone.QV")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("qv: " + dir.Path("bad.QV") +
                           ": is not a clip: its header is of an unknown format\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(", 1 skipped (not a .QV clip; -v names each) in "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("qv: " + dir.Path("gone.QV") +
                           ": cannot be opened: No such file or directory\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(dir.ReadFile("talk.wav"), (std::vector<uint8_t>{1, 2}));

    EXPECT_EQ(test::RunTool(test::BuiltTool("qv"),
                            {"describe", "--allow-saving", "--no-saving", dir.Path("bad.QV")})
                  .exitStatus,
              2);
}

}  // namespace
}  // namespace qv
