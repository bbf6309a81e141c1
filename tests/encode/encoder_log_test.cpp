#include "encode/encoder_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

TEST(EncoderLog, RecordsAreEightyBytes) {
    struct Case {
        std::size_t length;
        std::size_t textBytes;
    };
    for (const Case c : {Case{100, 78}, Case{78, 78}, Case{10, 10}, Case{0, 0}}) {
        const std::string text(c.length, 'x');
        const std::string record = LogRecord(text);
        ASSERT_EQ(record.size(), 80u);
        EXPECT_EQ(record.substr(0, c.textBytes), std::string(c.textBytes, 'x')) << c.length;
        EXPECT_EQ(record.substr(c.textBytes, 78 - c.textBytes), std::string(78 - c.textBytes, ' '))
            << c.length;
        EXPECT_EQ(record.substr(78), "\r\n");
    }
}

TEST(EncoderLog, FileKeepsWholeRecordsOnly) {
    test::TempDir dir;
    const LogFile log(dir.Path("inform.log"));
    ASSERT_TRUE(log.Create());
    EXPECT_EQ(dir.ReadFile("inform.log").size(), 0u);
    for (const char* text : {"one", "File 100%.QV was not created", "three"})
        log.Append(text);
    auto bytes = dir.ReadFile("inform.log");
    ASSERT_EQ(bytes.size(), 240u);
    bytes.insert(bytes.end(), 10, 'z');  // a torn tail is not a record
    dir.WriteFile("inform.log", bytes);
    const auto lines = log.ReadLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "one" + std::string(75, ' '));
    EXPECT_EQ(lines[1].substr(0, 28), "File 100%.QV was not created");

    log.DeleteIfEmpty();
    EXPECT_TRUE(dir.Exists("inform.log"));
    ASSERT_TRUE(log.Create());
    log.DeleteIfEmpty();
    EXPECT_FALSE(dir.Exists("inform.log"));
    EXPECT_FALSE(log.Append("lost"));  // appending never creates the file
}

TEST(EncoderLog, NeverFollowsALink) {
    test::TempDir dir;
    dir.WriteFile("victim", {'k', 'e', 'e', 'p'});
    std::filesystem::create_symlink(dir.Path("victim"), dir.Path("inform.log"));
    const LogFile log(dir.Path("inform.log"));
    EXPECT_FALSE(log.Create());
    EXPECT_FALSE(log.Append("text"));
    EXPECT_EQ(dir.ReadFile("victim"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

// Sets TMPDIR for the life of the object.
class TemporaryFolderVariable {
public:
    explicit TemporaryFolderVariable(const std::string& value) {
        if (const char* saved = std::getenv("TMPDIR"))
            saved_ = saved;
        setenv("TMPDIR", value.c_str(), 1);
    }
    ~TemporaryFolderVariable() {
        if (saved_)
            setenv("TMPDIR", saved_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> saved_;
};

TEST(EncoderLog, OwnLogFilesAreNewEmptyAndPrivate) {
    test::TempDir dir;
    const TemporaryFolderVariable tmp(dir.path());
    const std::string folder = dir.Path("quorvane-" + std::to_string(::getuid()));

    const std::string first = CreateOwnLogFile();
    const std::string second = CreateOwnLogFile();
    ASSERT_NE(first, "");
    ASSERT_NE(second, "");
    EXPECT_NE(first, second);
    for (const std::string& path : {first, second}) {
        EXPECT_EQ(path.rfind(folder + "/inform-", 0), 0u) << path;
        EXPECT_EQ(path.substr(path.size() - 4), ".log") << path;
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_size, 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // One instance's lines and its end leave the other's file alone.
    const LogFile mine(first);
    const LogFile other(second);
    ASSERT_TRUE(mine.Append("mine"));
    other.DeleteIfEmpty();
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_EQ(mine.ReadLines().size(), 1u);
}

TEST(EncoderLog, NoLogFileOutsideAPrivateFolder) {
    test::TempDir dir;
    const TemporaryFolderVariable tmp(dir.path());
    const std::string folder = dir.Path("quorvane-" + std::to_string(::getuid()));
    ASSERT_EQ(PrivateLogFolder(), folder);
    ::chmod(folder.c_str(), 0777);  // a folder others may write to is refused
    EXPECT_EQ(CreateOwnLogFile(), "");
    std::filesystem::remove(folder);
    std::filesystem::create_directory(dir.Path("elsewhere"));
    std::filesystem::create_directory_symlink(dir.Path("elsewhere"), folder);
    EXPECT_EQ(CreateOwnLogFile(), "");  // so is a link
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path("elsewhere")));
}

TEST(EncoderLog, LinesGoToTheViewFormatted) {
    test::ScriptedHost host;
    test::RecordingLog view;
    AppState state(host);
    LogFileLine(state, "File %s was not created", "/clips/a b/t.QV");
    state.LogView = &view;
    LogFileLine(state, "File %s was not created", "/clips/a b/t.QV");
    LogLine(state, "%s", LogSeparator);
    EXPECT_EQ(view.lines,
              (std::vector<std::string>{"File t.QV was not created", std::string(52, '-')}));
}

}  // namespace
}  // namespace qv
