/*
 * Runs qv's describe command on clips made in temporary folders and checks what it changes in a
 * clip's header and what it must leave alone. A clip is built from a header and generated data,
 * handed to the tool and then read back through ReadClipHeader, so fields are compared where a
 * rewrite should succeed. Where a rewrite is refused for the file's mode, owner or links, the
 * whole file must be byte for byte what it was. One test gives files to other owners and therefore
 * has to run as root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "encode/clip_header.h"
#include "platform/memory_stream.h"
#include "tests/support/clip_fixtures.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

// The author is set so that a test changing the title can tell whether the fields it didn't name
// survive.
std::vector<uint8_t> ClipWithTitle(const std::string& title, uint32_t dataBytes) {
    ClipHeader header = test::BuiltinClipHeader(title, dataBytes);
    header.Author = "kept author";
    return test::ClipFile(header);
}

// A header that can't be read fails the test but doesn't stop it; the caller then goes on with
// whatever the header holds.
ClipHeader HeaderOf(const std::vector<uint8_t>& bytes) {
    MemoryStream stream(bytes);
    ClipHeader header;
    EXPECT_EQ(ReadClipHeader(stream, header), ClipReadResult::Ok);
    return header;
}

TEST(DescribeCommand, RewritesOnlyWhatTheOptionsName) {
    test::TempDir dir;
    // The old titles, like the data sizes, differ from each other, and neither is as long as the
    // new title, so the sound data must still be found after a header whose text has changed
    // length.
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
        // Header and data must fill the file exactly, with no bytes lost or left over from the old
        // clip.
        EXPECT_EQ(bytes.size() - header.HeaderLength, header.DataLength) << name;
        // The test data follows a pattern in which byte i is i * 7 modulo 256. For 400 bytes the
        // last is 399 * 7 = 2793, which leaves 233; for 20 bytes it is 133. A shifted or cut data
        // part would end on another value.
        EXPECT_EQ(bytes.back(), static_cast<uint8_t>((header.DataLength - 1) * 7)) << name;
    }
    // Names no title, so the one set by the first run must still be there afterwards.
    const auto noSaving =
        test::RunTool(test::BuiltTool("qv"), {"describe", "--no-saving", dir.Path("a.QV")});
    EXPECT_EQ(noSaving.exitStatus, 0) << noSaving.err;
    EXPECT_EQ(HeaderOf(dir.ReadFile("a.QV")).CopyByte, 0);
    EXPECT_EQ(HeaderOf(dir.ReadFile("a.QV")).Title, "A new title");
}

TEST(DescribeCommand, BadClipsAreNamedAndFailTheRun) {
    test::TempDir dir;
    dir.WriteFile("bad.QV", {'n', 'o', 't', ' ', 'a', ' ', 'c', 'l', 'i', 'p'});
    // The three names fail in different ways: bad.QV by its content, talk.wav by its ending and
    // gone.QV by not existing. All three must be reported in one run, so the first failure may not
    // end it.
    dir.WriteFile("talk.wav", {1, 2});
    const auto run =
        test::RunTool(test::BuiltTool("qv"), {"describe", "--title", "x", dir.Path("bad.QV"),
                                              dir.Path("talk.wav"), dir.Path("gone.QV")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("qv: " + dir.Path("bad.QV") + ": This file has unknown format\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(dir.Path("talk.wav") + ": not a .QV clip, skipped"), std::string::npos);
    EXPECT_NE(run.err.find("qv: " + dir.Path("gone.QV") +
                           ": Can not open file: No such file or directory\n"),
              std::string::npos)
        << run.err;
    // A skipped file isn't touched.
    EXPECT_EQ(dir.ReadFile("talk.wav"), (std::vector<uint8_t>{1, 2}));

    // The two options contradict each other. Status 2 instead of the 1 that bad.QV gave above
    // shows that the command line was refused, not the clip.
    EXPECT_EQ(test::RunTool(test::BuiltTool("qv"),
                            {"describe", "--allow-saving", "--no-saving", dir.Path("bad.QV")})
                  .exitStatus,
              2);
}

TEST(DescribeCommand, ARewriteKeepsModeOwnerAndGroupOrIsRefusedWithTheReason) {
    struct Case {
        const char* name;
        mode_t mode;
        uid_t owner;
        gid_t group;
        bool asNobody;
        const char* refusal;  // nullptr: rewritten
    };
    // The last clip is writable by everyone, so its refusal can't come from the permission bits;
    // it comes from the owner, which a rewrite by another user couldn't keep.
    const Case cases[] = {
        {"a private clip", 0600, 0, 0, false, nullptr},
        {"another user's clip, rewritten by root", 0640, 65534, 65534, false, nullptr},
        {"a read-only clip", 0444, 65534, 65534, true, "the file is read-only"},
        {"a clip of another user", 0666, 0, 0, true,
         "its owner and group could not be kept (it belongs to another user)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        ::chmod(dir.path().c_str(), 0777);  // nobody may write in the folder
        const std::vector<uint8_t> clip = ClipWithTitle("old", 40);
        dir.WriteFile("a.QV", clip);
        // Only root may give a file to another user, so without that right the test stops here.
        ASSERT_EQ(::chown(dir.Path("a.QV").c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(dir.Path("a.QV").c_str(), c.mode), 0);
        const std::vector<std::string> arguments = {"describe", "--title", "new", dir.Path("a.QV")};
        const auto run = c.asNobody ? test::RunQvAsNobody(arguments)
                                    : test::RunTool(test::BuiltTool("qv"), arguments);
        struct stat info {};
        ASSERT_EQ(::stat(dir.Path("a.QV").c_str(), &info), 0);
        // st_mode also holds the file type; the mask leaves the permission bits, so 0100640
        // becomes 0640. Mode, owner and group are checked whether the clip was rewritten or
        // refused.
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        EXPECT_EQ(info.st_uid, c.owner);
        EXPECT_EQ(info.st_gid, c.group);
        if (c.refusal) {
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_NE(run.err.find("qv: " + dir.Path("a.QV") + ": Can not open file: " + c.refusal +
                                   "\n"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(dir.ReadFile("a.QV"), clip);
        } else {
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_EQ(HeaderOf(dir.ReadFile("a.QV")).Title, "new");
        }
        // Neither outcome may leave this file beside the clip.
        EXPECT_FALSE(dir.Exists("a.tm"));
    }
}

TEST(DescribeCommand, AClipOfOtherNamesIsRewrittenWhereItIsOrNotAtAll) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.Path("store"));
    dir.WriteFile("store/real.QV", ClipWithTitle("old", 40));
    std::filesystem::create_symlink(dir.Path("store/real.QV"), dir.Path("link.QV"));
    const auto linked = test::RunTool(test::BuiltTool("qv"),
                                      {"describe", "--title", "through", dir.Path("link.QV")});
    EXPECT_EQ(linked.exitStatus, 0) << linked.err;
    // The link must survive and its target must change; replacing the link with a new file would
    // leave store/real.QV with the old title.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("link.QV")));
    EXPECT_EQ(HeaderOf(dir.ReadFile("store/real.QV")).Title, "through");

    // Hard links: a new file would take one name and leave the other the old clip.
    const std::vector<uint8_t> clip = ClipWithTitle("old", 40);
    dir.WriteFile("one.QV", clip);
    std::filesystem::create_hard_link(dir.Path("one.QV"), dir.Path("two.QV"));
    const auto hard =
        test::RunTool(test::BuiltTool("qv"), {"describe", "--title", "x", dir.Path("one.QV")});
    EXPECT_EQ(hard.exitStatus, 1);
    EXPECT_NE(hard.err.find(dir.Path("one.QV") + ": Can not open file: it has other names"),
              std::string::npos)
        << hard.err;
    // Both names must still lead to one file, so the refusal has to come before anything is
    // replaced.
    EXPECT_TRUE(std::filesystem::equivalent(dir.Path("one.QV"), dir.Path("two.QV")));
    EXPECT_EQ(dir.ReadFile("one.QV"), clip);
}

}  // namespace
}  // namespace qv
