#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace {

TEST(Paths, FileNameOfPath) {
    EXPECT_EQ(FileNameOfPath("/sounds/a b.wav"), "a b.wav");
    EXPECT_EQ(FileNameOfPath("name.wav"), "name.wav");
    EXPECT_EQ(FileNameOfPath("/sounds/"), "");
    EXPECT_EQ(FileNameOfPath(""), "");
}

TEST(Paths, JoinPath) {
    struct Case {
        const char* folder;
        const char* name;
        bool joined;
        const char* out;
    };
    const Case cases[] = {
        {"/sounds/", "a.wav", true, "/sounds/a.wav"},
        {"/sounds", "a.wav", true, "/sounds/a.wav"},
        {"/", "a.wav", true, "/a.wav"},
        {"", "a.wav", false, "untouched"},
        {"/sounds", "", false, "untouched"},
    };
    for (const Case& c : cases) {
        std::string out = "untouched";
        EXPECT_EQ(JoinPath(c.folder, c.name, out), c.joined) << c.folder << " + " << c.name;
        EXPECT_EQ(out, c.out) << c.folder << " + " << c.name;
    }
}

TEST(Paths, ExecutableFolderIsWhereTheTestProgramWasBuilt) {
    const std::string expected = std::filesystem::canonical(QV_BIN_DIR).string() + "/";
    EXPECT_EQ(ExecutableFolder(), expected);
}

TEST(Paths, DirectoryAndContainingFolder) {
    struct Case {
        const char* path;
        const char* directory;
        const char* folder;
    };
    const Case cases[] = {
        {"/Sounds/B.wav", "/Sounds/", "/Sounds/"},
        {"B.wav", "", "."},
        {"sub/Take 1.WAV", "sub/", "sub/"},
        {"/", "/", "/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
        EXPECT_EQ(ContainingFolder(c.path), c.folder) << c.path;
    }
}

}  // namespace
}  // namespace qv
