#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qv {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

class IniFileTest : public ::testing::Test {
protected:
    void Given(const std::string& text) { dir.WriteFile("settings.ini", Bytes(text)); }
    std::string Contents() { return Text(dir.ReadFile("settings.ini")); }

    test::TempDir dir;
    const std::string path = dir.Path("settings.ini");
};

TEST_F(IniFileTest, WritesInPlaceOrInItsSectionAndKeepsEverythingElse) {
    struct Case {
        const char* name;
        const char* before;  // nullptr: no file
        const char* section;
        const char* key;
        const char* after;
    };
    const Case cases[] = {
        {"missing file is created", nullptr, "S", "k", "[S]\nk=v\n"},
        {"key replaced in place", "; note\n[S]\na=1\nk=old\nb=2\n", "S", "k",
         "; note\n[S]\na=1\nk=v\nb=2\n"},
        {"names compared without case, spelling kept", "[s]\nK = old\n", "S", "k", "[s]\nK=v\n"},
        {"key appended after the section's last line", "[S]\na=1\n\n[T]\nk=x\n", "S", "k",
         "[S]\na=1\nk=v\n\n[T]\nk=x\n"},
        {"same key in another section untouched", "[T]\nk=x\n", "S", "k", "[T]\nk=x\n\n[S]\nk=v\n"},
        {"commented-out key is not the key", "[S]\n;k=old\n# k=older\n", "S", "k",
         "[S]\n;k=old\n# k=older\nk=v\n"},
        {"last line without a line end", "[S]\na=1", "S", "k", "[S]\na=1\nk=v\n"},
        {"CR LF file stays CR LF", "[S]\r\na=1\r\nk=old\r\n", "S", "k", "[S]\r\na=1\r\nk=v\r\n"},
        {"CR LF file gets CR LF lines", "[T]\r\nx=1\r\n", "S", "k",
         "[T]\r\nx=1\r\n\r\n[S]\r\nk=v\r\n"},
        {"first of two same sections", "[S]\nk=1\n[S]\nk=2\n", "S", "k", "[S]\nk=v\n[S]\nk=2\n"},
    };
    for (const Case& c : cases) {
        if (c.before) {
            Given(c.before);
        } else {
            ::unlink(path.c_str());
        }
        ASSERT_TRUE(WriteIniString(path, c.section, c.key, "v")) << c.name;
        EXPECT_EQ(Contents(), c.after) << c.name;
    }
}

TEST_F(IniFileTest, ReadsWithDefaultsCaseAndLengthLimit) {
    Given(
        "[Other]\nTitle=wrong\n"
        "[ Main ]\n"
        "; Title=commented\n"
        "  tItLe  =  Hello world  \n"
        "title=second\n"
        "Empty=\n"
        "Quoted=\"  spaced  \"\n"
        "Long=abcdefghij\n");
    struct Case {
        const char* section;
        const char* key;
        std::size_t limit;
        const char* expected;
    };
    const Case cases[] = {
        {"main", "TITLE", 255, "Hello world"}, {"Main", "Empty", 255, ""},
        {"Main", "Quoted", 255, "  spaced  "}, {"Main", "Long", 4, "abcd"},
        {"Main", "Absent", 255, "fallback"},   {"Absent", "Title", 255, "fallback"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadIniString(path, c.section, c.key, "fallback", c.limit), c.expected)
            << c.section << "/" << c.key;
    }
    EXPECT_EQ(ReadIniString(dir.Path("none.ini"), "Main", "Title", "fallback", 255), "fallback");
}

TEST_F(IniFileTest, ReadsIntegersFromLeadingDigits) {
    struct Case {
        const char* value;  // nullptr: key absent
        int32_t expected;
    };
    const Case cases[] = {
        {"257", 257},
        {" 42 ", 42},
        {"-5", -5},
        {"+7", 7},
        {"12abc", 12},
        {"abc", 0},
        {"-", 0},
        {"", -9},
        {nullptr, -9},
        {"4294967297", 1},
        {"2147483648", INT32_MIN},
    };
    for (const Case& c : cases) {
        Given(c.value ? std::string("[S]\nn=") + c.value + "\n" : "[S]\n");
        EXPECT_EQ(ReadIniInt(path, "S", "n", -9), c.expected) << (c.value ? c.value : "absent");
    }
}

TEST_F(IniFileTest, WrittenValuesReadBackUnchanged) {
    const std::string values[] = {"plain", "  padded  ", "\"quoted\"", "'single'", "", "a=b;c"};
    for (const std::string& value : values) {
        ASSERT_TRUE(WriteIniString(path, "S", "k", value));
        EXPECT_EQ(ReadIniString(path, "S", "k", "fallback", 255), value);
    }
}

TEST_F(IniFileTest, LineBreaksInAValueCannotAddKeys) {
    ASSERT_TRUE(WriteIniString(path, "S", "Title", "one\n[S]\nCopyByte=1"));
    EXPECT_EQ(Contents(), "[S]\nTitle=one [S] CopyByte=1\n");
    EXPECT_EQ(ReadIniString(path, "S", "CopyByte", "absent", 255), "absent");
}

TEST_F(IniFileTest, WritesThroughALinkAndKeepsTheFileMode) {
    Given("[S]\nk=old\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string link = dir.Path("link.ini");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    ASSERT_TRUE(WriteIniString(link, "S", "k", "v"));
    EXPECT_EQ(Contents(), "[S]\nk=v\n");
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(IniFileTest, UnwritablePlaceFailsWithoutLeavingFiles) {
    EXPECT_FALSE(WriteIniString(dir.Path("missing/settings.ini"), "S", "k", "v"));
    EXPECT_FALSE(WriteIniString("", "S", "k", "v"));
    EXPECT_FALSE(dir.Exists("missing"));
}

}  // namespace
}  // namespace qv
