#include "encode/encoder_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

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

TEST(EncoderLog, DefaultPathIsInAPrivateFolder) {
    test::TempDir dir;
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved ? saved : "";
    setenv("TMPDIR", dir.path().c_str(), 1);
    const std::string folder = dir.Path("quorvane-" + std::to_string(::getuid()));

    EXPECT_EQ(DefaultLogPath(), folder + "/inform.log");
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ::chmod(folder.c_str(), 0777);  // a folder others may write to is refused
    EXPECT_EQ(DefaultLogPath(), "");
    std::filesystem::remove(folder);
    std::filesystem::create_directory(dir.Path("elsewhere"));
    std::filesystem::create_directory_symlink(dir.Path("elsewhere"), folder);
    EXPECT_EQ(DefaultLogPath(), "");  // so is a link

    if (saved) {
        setenv("TMPDIR", savedValue.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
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
