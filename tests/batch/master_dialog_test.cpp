// The master file dialog's work without the window: filters, extensions, the
// dotted path, adding with the root check, deleting and the pending list.
#include "batch/master_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "batch/master_file.h"
#include "encode/app_state.h"
#include "tests/batch/master_fixture.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

std::vector<std::string> Labels(const std::vector<FileFilter>& filters) {
    std::vector<std::string> labels;
    for (const FileFilter& filter : filters)
        labels.push_back(filter.label);
    return labels;
}

TEST(AddFilter, LastExtensionFirstThenTheRestInOrder) {
    struct Case {
        const char* extension;
        const char* first;
        const char* firstPattern;
        std::size_t count;
    };
    const Case cases[] = {
        {"WAV", "WAV files (*.WAV)", "*.WAV", 14},
        {"P22", "22 kHz PCM (*.P22)", "*.P22", 14},
        {"*", "All (*.*)", "*.*", 14},
        {"MU", "8 kHz MULAW (*.MU)", "*.MU", 14},
        {"XYZ", "XYZ files (*.XYZ)", "*.XYZ", 15},
    };
    for (const Case& c : cases) {
        const std::vector<FileFilter> filters = BuildAddFilter(c.extension);
        ASSERT_EQ(filters.size(), c.count) << c.extension;
        EXPECT_EQ(filters.front().label, c.first) << c.extension;
        EXPECT_EQ(filters.front().pattern, c.firstPattern) << c.extension;
        std::vector<std::string> labels = Labels(filters);
        EXPECT_EQ(std::count(labels.begin(), labels.end(), c.first), 1) << c.extension;
    }
    // The others keep the standard order.
    const std::vector<std::string> p22 = Labels(BuildAddFilter("P22"));
    EXPECT_EQ(
        std::vector<std::string>(p22.begin() + 1, p22.begin() + 4),
        (std::vector<std::string>{"WAV files (*.WAV)", "8 kHz PCM (*.PCM)", "11 kHz PCM (*.P11)"}));
    EXPECT_EQ(p22.back(), "All (*.*)");
    const std::vector<std::string> xyz = Labels(BuildAddFilter("XYZ"));
    EXPECT_EQ(xyz[1], "WAV files (*.WAV)");
}

TEST(LastExtension, OneSharedExtensionIsKeptAMixedSelectionGivesAll) {
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        std::string expected;
    };
    const Case cases[] = {
        {"three .P22", {"/s/a.p22", "/s/b.P22", "/s/c.p22"}, "P22"},
        {"a .WAV and a .MU", {"/s/a.wav", "/s/b.mu"}, "*"},
        {"an unknown type", {"/s/a.xyz"}, "XYZ"},
        {"no extension among the last four", {"/s.d/abcde"}, ""},
    };
    for (const Case& c : cases) {
        AddRecordsMemory memory;
        bool first = true;
        for (const std::string& path : c.paths) {
            UpdateLastExtension(memory, path, first);
            first = false;
        }
        EXPECT_EQ(memory.lastExtension, c.expected) << c.name;
    }
}

TEST(FitPathText, DotsBeforeTheTailThatFits) {
    const auto oneEach = [](char32_t) { return 1; };
    EXPECT_EQ(FitPathText(U"/a/b.mas", 20, oneEach), U"/a/b.mas");
    // The character that reaches the width and the one after it become dots too.
    EXPECT_EQ(FitPathText(U"/data/Jobs/Job.mas", 8, oneEach), U"............ob.mas");
    const auto wideCapitals = [](char32_t c) { return c >= U'A' && c <= U'Z' ? 5 : 1; };
    EXPECT_EQ(FitPathText(U"/x/ABC/Job.mas", 12, wideCapitals), U"........ob.mas");
    EXPECT_EQ(FitPathText(U"", 5, oneEach), U"");
}

TEST(ListWouldReach, MeasuresTheSingleStringForm) {
    const std::vector<std::string> list = {"/abc", "/de"};  // " /abc /de": 9 characters
    EXPECT_FALSE(ListWouldReach(list, "/fg", 14));          // 9 + 3 + 1 = 13
    EXPECT_TRUE(ListWouldReach(list, "/fg", 13));
    EXPECT_TRUE(ListWouldReach({}, std::string(259, 'p'), 260));
}

TEST(DroppedOnDialog, CollectedIntoSelectionsBelow260Characters) {
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i)
        paths.push_back("/" + std::string(98, char('a' + i)));  // 99 characters each
    std::vector<std::size_t> sizes;
    AddDroppedFiles(paths, [&sizes](const std::vector<std::string>& selection) {
        sizes.push_back(selection.size());
    });
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 2, 1}));  // 200 + 100 would reach 260
}

class MasterDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.Path("snd/sub"));
        state.Batch.MasterFilePath = dir.Path("snd/m.mas");
    }
    std::string Source(const std::string& name) {
        dir.WriteFile(name, std::vector<uint8_t>(100, 1));
        return dir.Path(name);
    }
    test::MasterContents Contents() const {
        return test::ReadMasterContents(dir.ReadFile("snd/m.mas"));
    }

    test::TempDir dir;
    test::ScriptedHost host;
    AppState state{host};
    AddRecordsMemory memory;
};

TEST_F(MasterDialogTest, AddInsideTheTreeRefuseOutsideAndStop) {
    const std::vector<std::string> paths = {Source("snd/sub/a.wav"), Source("b.wav"),
                                            Source("snd/c.wav")};
    std::vector<std::string> added;
    AddRecords(state, memory, paths, added);
    EXPECT_EQ(added, std::vector<std::string>{"a.wav"});
    EXPECT_EQ(host.calls, (std::vector<std::string>{
                              "describe a.wav", "beep",
                              "message Error: Master file must be in the root directory."}));
    ASSERT_EQ(Contents().records.size(), 1u);
    EXPECT_EQ(Contents().records[0].path, paths[0]);
}

TEST_F(MasterDialogTest, CancelOnTheSecondOfThreeAddsOnlyTheFirst) {
    host.descriptions = {ClipDescription{"One", "", "", 0, 1}, std::nullopt};
    std::vector<std::string> added;
    AddRecords(state, memory, {Source("snd/1.wav"), Source("snd/2.wav"), Source("snd/3.wav")},
               added);
    EXPECT_EQ(added, std::vector<std::string>{"1.wav"});
    EXPECT_EQ(host.descriptionsAsked, 2u);
    ASSERT_EQ(Contents().records.size(), 1u);
    EXPECT_EQ(Contents().records[0].title, "One");
}

TEST_F(MasterDialogTest, FileWithALiveRecordIsSkippedWithoutDescription) {
    const std::string path = Source("snd/a.wav");
    std::vector<std::string> added;
    AddRecords(state, memory, {path}, added);
    AddRecords(state, memory, {path, Source("snd/b.P22")}, added);
    EXPECT_EQ(added, (std::vector<std::string>{"a.wav", "b.P22"}));
    EXPECT_EQ(host.descriptionsAsked, 2u);
    // The skipped file does not count as the first of its selection.
    EXPECT_EQ(memory.lastExtension, "P22");
}

TEST_F(MasterDialogTest, PendingNamesDeleteByNameAndMissingFile) {
    std::vector<std::string> names;
    EXPECT_TRUE(PendingFileNames(state, names));  // no file yet: empty, no failure
    EXPECT_TRUE(names.empty());
    dir.WriteFile("snd/m.mas", test::MasterFileBytes(0, {{"/x/a.wav", StatusPending},
                                                         {"/y/b.wav", StatusFailed},
                                                         {"/z/a.wav", StatusPending},
                                                         {"/z/c.wav", StatusClaimed}}));
    ASSERT_TRUE(PendingFileNames(state, names));
    EXPECT_EQ(names, (std::vector<std::string>{"a.wav", "a.wav"}));
    EXPECT_TRUE(DeleteRecordNamed(state, "a.wav"));
    EXPECT_EQ(test::StatusesOf(Contents()),
              (std::vector<int32_t>{StatusDone, StatusFailed, StatusPending, StatusClaimed}));
    EXPECT_FALSE(DeleteRecordNamed(state, "none.wav"));
    dir.WriteFile("snd/m.mas", std::vector<uint8_t>(40, 'x'));
    EXPECT_FALSE(PendingFileNames(state, names));
}

}  // namespace
}  // namespace qv
