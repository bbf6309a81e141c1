#include "batch/report_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/master_file.h"
#include "batch/report_parser.h"
#include "encode/app_state.h"
#include "tests/batch/master_fixture.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

// Every complete entry of a whole report, read as one window with the end zero.
std::vector<ReportEntry> ParseAll(const std::string& text) {
    std::vector<uint8_t> window(text.begin(), text.end());
    window.push_back(0);
    std::vector<ReportEntry> entries;
    std::size_t position = 0;
    ReportEntry entry;
    while (const auto end = ParseReportEntry(window, position, entry)) {
        entries.push_back(entry);
        position = *end;
    }
    return entries;
}

std::string Describe(const std::vector<ReportEntry>& entries) {
    std::string out;
    for (const ReportEntry& e : entries)
        out += "[" + e.path + "|" + e.title + "|" + e.author + "|" + e.copyright + "]";
    return out;
}

TEST(ReportParser, Grammar) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string text;
        std::string entries;
    };
    const Case cases[] = {
        {"four lines, CR LF", "a.wav\r\nT\r\nA\r\nC\r\n", "[a.wav|T|A|C]"},
        {"empty title line", "a.wav\n\nA\nC\n", "[a.wav||A|C]"},
        {"title after the path, no final break", "a.wav   T one\nA\nC", "[a.wav|T one|A|C]"},
        {"all fields empty", "a.wav\n\n\n\n", "[a.wav|||]"},
        {"CR and zero bytes inside breaks", "a.wav\r\r\0\nT\0\r\nA\nC"s, "[a.wav|T|A|C]"},
        {"no copyright line: dropped", "a.wav\nT\nA\n", ""},
        {"no author line: dropped", "a.wav\nT", ""},
        {"separators only", "\n \r\n  ", ""},
        {"second entry incomplete", "a.wav\nT\nA\nC\nb.wav\nT2\n", "[a.wav|T|A|C]"},
        {"long title cut, long path emptied",
         std::string(255, 'p') + "\n" + std::string(300, 't') + "\nA\nC\n" + std::string(254, 'q') +
             "\nT\nA\nC",
         "[|" + std::string(256, 't') + "|A|C][" + std::string(254, 'q') + "|T|A|C]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(ParseAll(c.text)), c.entries) << c.name;

    // Each text field keeps 256 characters and loses the 257th.
    const std::string kept(256, 'k'), cut = kept + "x";
    EXPECT_EQ(Describe(ParseAll("a.wav\n" + kept + "\n" + kept + "\n" + kept + "\n")),
              "[a.wav|" + kept + "|" + kept + "|" + kept + "]");
    EXPECT_EQ(Describe(ParseAll("a.wav\n" + cut + "\n" + cut + "\n" + cut + "\n")),
              "[a.wav|" + kept + "|" + kept + "|" + kept + "]");
    EXPECT_EQ(Describe(ParseAll("a.wav " + cut + "\nA\nC\n")), "[a.wav|" + kept + "|A|C]");

    // Blank lines between entries and spaces after paths read like packed entries.
    EXPECT_EQ(Describe(ParseAll("\n\n  a.wav   \r\nT\nA\nC\n\n\r\n   b.wav \nT2\nA2\nC2\n\n")),
              Describe(ParseAll("a.wav\nT\nA\nC\nb.wav\nT2\nA2\nC2")));
}

TEST(ReportParser, EntryCutByTheWindowIsIncomplete) {
    const std::string text = "a.wav\nT\nA\nC\n";
    for (std::size_t cut = 0; cut < text.size() - 1; ++cut) {
        const std::vector<uint8_t> window(text.begin(), text.begin() + static_cast<long>(cut));
        ReportEntry entry;
        EXPECT_FALSE(ParseReportEntry(window, 0, entry)) << "cut at " << cut;
    }
    const std::vector<uint8_t> whole(text.begin(), text.end());
    ReportEntry entry;
    EXPECT_EQ(ParseReportEntry(whole, 0, entry), text.size() - 1);  // at the LF ending "C"
}

class ReportImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        state.Batch.MasterFilePath = dir.Path("job.mas");
        state.Defaults = {"default title", "", "", 1, 7};
        state.Entered = {"entered", "", "", 0, 1};
    }
    std::string Source(const std::string& name) {
        dir.WriteFile(name, {1, 2, 3});
        return dir.Path(name);
    }
    void WriteReport(const std::string& text) {
        dir.WriteFile("list.rpt", std::vector<uint8_t>(text.begin(), text.end()));
    }
    ImportResult Import() { return ImportReportFile(state, dir.Path("list.rpt")); }
    test::MasterContents Contents() const {
        return test::ReadMasterContents(dir.ReadFile("job.mas"));
    }
    std::vector<std::string> Paths() const {
        std::vector<std::string> paths;
        for (const MasterRecord& record : Contents().records)
            paths.push_back(record.path);
        return paths;
    }

    test::TempDir dir;
    test::ScriptedHost host;
    AppState state{host};
};

TEST_F(ReportImportTest, EntriesSplitByWindowsAreAllImported) {
    // About 160 bytes an entry: the report spans several windows, which cut entries.
    std::string report;
    std::vector<std::string> sources;
    for (int i = 0; i < 500; ++i) {
        sources.push_back(Source("Clip" + std::to_string(i) + ".wav"));
        report += "\r\n" + sources.back() + "\r\nTitle " + std::to_string(i) +
                  std::string(60, '.') + "\r\nAuthor\r\n(c) " + std::to_string(i) + "\r\n";
    }
    ASSERT_GT(report.size(), 2 * ReportWindowSize);
    WriteReport(report);

    EXPECT_EQ(Import().outcome, ImportOutcome::Imported);
    EXPECT_TRUE(host.calls.empty());
    const test::MasterContents contents = Contents();
    ASSERT_EQ(contents.records.size(), 500u);
    for (int i = 0; i < 500; ++i) {
        const MasterRecord& record = contents.records[static_cast<std::size_t>(i)];
        EXPECT_EQ(record.path, sources[static_cast<std::size_t>(i)]);
        EXPECT_EQ(record.title, "Title " + std::to_string(i) + std::string(60, '.'));
        EXPECT_EQ(record.copyright, "(c) " + std::to_string(i));
        EXPECT_EQ(record.index, i);
        EXPECT_EQ(record.status, StatusPending);
        EXPECT_EQ(record.sourceSize, 3);
        EXPECT_EQ(record.copyByte, 1);  // from the defaults, not the last dialog
        EXPECT_EQ(record.compressionType, 7);
    }
    const auto bytes = dir.ReadFile("job.mas");
    EXPECT_EQ(bytes[15], 0);  // an imported file has no rootDir
}

TEST_F(ReportImportTest, DuplicatesAndFileRecordsDropEntries) {
    const std::string failed = Source("failed.wav");
    const std::string done = Source("done.wav");
    const std::string pending = Source("pending.wav");
    dir.WriteFile("job.mas",
                  test::MasterFileBytes(
                      0, {{failed, StatusFailed}, {done, StatusDone}, {pending, StatusPending}}));
    std::string report;
    const auto entry = [](const std::string& path) { return path + "\nT\nA\nC\n"; };
    std::vector<std::string> expected = {failed, done, pending};
    // 30 distinct files: the first group of 29 is appended before the 30th is taken.
    for (int i = 0; i < 30; ++i) {
        const std::string source = Source(std::to_string(i) + ".wav");
        report += entry(source);
        if (i == 1)
            report += entry(source);  // again within the same group
        expected.push_back(source);
    }
    report += entry(dir.Path("0.wav"));  // again in the next group
    report += entry(failed) + entry(done) + entry(pending);
    expected.push_back(done);  // its record is finished: added again
    WriteReport(report);

    EXPECT_EQ(Import().outcome, ImportOutcome::Imported);
    EXPECT_EQ(Paths(), expected);
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"message Warning: File failed.wav can't be encoded ( last "
                                        "encoding failed )"}));
}

TEST_F(ReportImportTest, MissingSourceIsReportedAndTheRestIsImported) {
    const std::string a = Source("a.wav");
    WriteReport(dir.Path("missing.wav") + "\nT\nA\nC\n" + std::string(300, 'x') + "\nT\nA\nC\n" +
                a + "\nT\nA\nC");
    EXPECT_EQ(Import().outcome, ImportOutcome::Imported);
    EXPECT_EQ(Paths(), std::vector<std::string>{a});
    EXPECT_EQ(host.calls, (std::vector<std::string>{
                              "beep", "message Error: Can not find file " + dir.Path("missing.wav"),
                              "beep", "message Error: Can not find file "}));
}

TEST_F(ReportImportTest, RelativePathsAreLookedForWhereTheBatchWillLook) {
    // The master file lives in a folder of its own; the process runs elsewhere.
    std::filesystem::create_directories(dir.Path("jobs/sub"));
    std::filesystem::create_directories(dir.Path("sub"));
    dir.WriteFile("jobs/sub/a.wav", {1, 2});
    dir.WriteFile("sub/b.wav", {1});  // beside the process, not beside the master file
    const test::WorkingFolder inFolder(dir.path());
    state.Batch.MasterFilePath = dir.Path("jobs/job.mas");
    WriteReport("sub/a.wav\nT\nA\nC\nsub/b.wav\nT\nA\nC\n");
    EXPECT_EQ(Import().outcome, ImportOutcome::Imported);
    const auto contents = test::ReadMasterContents(dir.ReadFile("jobs/job.mas"));
    ASSERT_EQ(contents.records.size(), 1u);
    EXPECT_EQ(contents.records[0].path, "sub/a.wav");  // stored as written
    EXPECT_EQ(contents.records[0].sourceSize, 2);
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"beep", "message Error: Can not find file sub/b.wav"}));
}

TEST_F(ReportImportTest, EmptyReportLeavesAHeaderAndFailuresAreQuiet) {
    WriteReport("");
    EXPECT_EQ(Import().outcome, ImportOutcome::Imported);
    EXPECT_EQ(dir.ReadFile("job.mas"), test::MasterFileBytes(0, {}));

    EXPECT_EQ(ImportReportFile(state, dir.Path("none.rpt")),
              (ImportResult{ImportOutcome::ReportNotOpened, ENOENT}));

    std::vector<uint8_t> notMaster(300, 'x');
    dir.WriteFile("job.mas", notMaster);
    WriteReport(Source("a.wav") + "\nT\nA\nC\n");
    EXPECT_EQ(Import().outcome, ImportOutcome::NotAMasterFile);
    EXPECT_EQ(dir.ReadFile("job.mas"), notMaster);

    state.Batch.MasterFilePath.clear();
    EXPECT_EQ(Import().outcome, ImportOutcome::MasterNotOpened);
    EXPECT_TRUE(host.calls.empty());
}

}  // namespace
}  // namespace qv
