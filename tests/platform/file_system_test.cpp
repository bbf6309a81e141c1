#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::size_t EntriesIn(const std::string& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(MakeFolders, MakesTheMissingParentsWithTheMode) {
    test::TempDir dir;
    EXPECT_TRUE(MakeFolders(dir.Path("a/b/c/"), 0700));
    for (const char* folder : {"a", "a/b", "a/b/c"}) {
        EXPECT_TRUE(IsFolder(dir.Path(folder))) << folder;
        EXPECT_EQ(fs::status(dir.Path(folder)).permissions(), fs::perms::owner_all) << folder;
    }
    EXPECT_TRUE(MakeFolders(dir.Path("a/b"), 0700));  // already there
}

TEST(MakeFolders, FailsWhereAFileIsInTheWay) {
    test::TempDir dir;
    dir.WriteFile("file", Bytes("x"));
    EXPECT_FALSE(MakeFolders(dir.Path("file"), 0700));
    EXPECT_FALSE(MakeFolders(dir.Path("file/below"), 0700));
    EXPECT_FALSE(MakeFolders("", 0700));
}

TEST(CopyToNewFile, CopiesWholeAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    static constexpr char Tail[] = "\r\nend\0of file";
    std::string text(100000, 'x');
    text.append(Tail, sizeof Tail - 1);
    dir.WriteFile("source", Bytes(text));
    fs::create_directory(dir.Path("target"));
    ASSERT_TRUE(CopyToNewFile(dir.Path("source"), dir.Path("target/copy")));
    std::string copied;
    ASSERT_TRUE(ReadWholeFile(dir.Path("target/copy"), copied));
    EXPECT_EQ(copied, text);
    EXPECT_EQ(EntriesIn(dir.Path("target")), 1u);
}

TEST(CopyToNewFile, NeverReplacesAFileAlreadyThere) {
    test::TempDir dir;
    dir.WriteFile("source", Bytes("new"));
    dir.WriteFile("target", Bytes("kept"));
    EXPECT_TRUE(CopyToNewFile(dir.Path("source"), dir.Path("target")));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(dir.Path("target"), text));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

TEST(CopyToNewFile, FailsWithoutASourceOrATargetFolder) {
    test::TempDir dir;
    dir.WriteFile("source", Bytes("text"));
    EXPECT_FALSE(CopyToNewFile(dir.Path("missing"), dir.Path("copy")));
    EXPECT_FALSE(CopyToNewFile(dir.Path("source"), dir.Path("no folder/copy")));
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

}  // namespace
}  // namespace qv
