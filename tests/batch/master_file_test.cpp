#include "batch/master_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "batch/master_layout.h"
#include "encode/app_state.h"
#include "encode/shared_file.h"
#include "platform/file_errors.h"
#include "tests/batch/master_fixture.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

using test::MasterFileBytes;
using test::NumberedRecords;
using test::StoredRecord;

class MasterFileTest : public ::testing::Test {
protected:
    void SetUp() override { state.Batch.MasterFilePath = dir.Path("job.mas"); }

    void WriteMaster(const std::vector<uint8_t>& bytes) { dir.WriteFile("job.mas", bytes); }
    test::MasterContents Contents() const {
        return test::ReadMasterContents(dir.ReadFile("job.mas"));
    }
    std::string Source(const std::string& name, std::size_t size) {
        dir.WriteFile(name, std::vector<uint8_t>(size, 0x11));
        return dir.Path(name);
    }

    test::TempDir dir;
    test::ScriptedHost host;
    AppState state{host};
};

void PutText(std::vector<uint8_t>& bytes, std::size_t offset, const std::string& text) {
    std::memcpy(bytes.data() + offset, text.data(), text.size());
}

void PutInt(std::vector<uint8_t>& bytes, std::size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

TEST_F(MasterFileTest, AddedRecordsHaveTheExactLayout) {
    const std::string first = Source("Take One.WAV", 1234);
    const std::string second = Source("b.wav", 70000);
    state.Entered = {"Morning", "A. Speaker", "(c) Radio", 1, 0x01020304};
    ASSERT_EQ(AddMasterRecord(state, first).outcome, AddOutcome::Added);
    state.Entered = {"", "", "", 0, 1};
    ASSERT_EQ(AddMasterRecord(state, second).outcome, AddOutcome::Added);

    std::vector<uint8_t> expected(270 + 2 * 1043, 0);
    PutText(expected, 4, "ZEPHALONIX");
    PutText(expected, 15, dir.path() + "/");
    PutText(expected, 270, first);  // the path keeps its case
    PutText(expected, 270 + 255, "Morning");
    PutText(expected, 270 + 512, "A. Speaker");
    PutText(expected, 270 + 769, "(c) Radio");
    expected[270 + 1026] = 1;
    PutInt(expected, 270 + 1027, 0x01020304);
    PutInt(expected, 270 + 1035, 1234);
    const std::size_t second_at = 270 + 1043;
    PutText(expected, second_at, second);
    PutInt(expected, second_at + 1027, 1);
    PutInt(expected, second_at + 1035, 70000);
    PutInt(expected, second_at + 1039, 1);
    EXPECT_EQ(dir.ReadFile("job.mas"), expected);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(MasterFileTest, ConversionIsMarkedInTheHighHalfOfTheCompressionType) {
    const std::string source = Source("take.flac", 100);
    state.Entered = {"", "", "", 0, 7};
    state.ConvertInputs = true;
    ASSERT_EQ(AddMasterRecord(state, source).outcome, AddOutcome::Added);
    state.ConvertInputs = false;
    ASSERT_EQ(AddMasterRecord(state, Source("plain.wav", 100)).outcome, AddOutcome::Added);

    // A reader that knows no flag takes the low 16 bits, the type it always had.
    const std::vector<uint8_t> bytes = dir.ReadFile("job.mas");
    EXPECT_EQ(LoadInt32(&bytes[270 + 1027]), 0x00010007);
    EXPECT_EQ(LoadInt32(&bytes[270 + 1043 + 1027]), 7);
    const test::MasterContents contents = Contents();
    ASSERT_EQ(contents.records.size(), 2u);
    EXPECT_TRUE(contents.records[0].convert);
    EXPECT_EQ(contents.records[0].compressionType, 7);
    EXPECT_FALSE(contents.records[1].convert);

    // Any other high half is no flag and stays as it was stored.
    for (const uint32_t stored : {0xFFFF0002u, 0x00020001u, 0x01010001u}) {
        uint8_t record[MasterRecordSize] = {};
        StoreInt32(&record[master_field::CompressionType], static_cast<int32_t>(stored));
        const MasterRecord read =
            ReadMasterRecord(std::span<const uint8_t, MasterRecordSize>(record));
        EXPECT_FALSE(read.convert) << stored;
        EXPECT_EQ(static_cast<uint32_t>(read.compressionType), stored);
        uint8_t again[MasterRecordSize];
        WriteMasterRecord(read, std::span<uint8_t, MasterRecordSize>(again));
        EXPECT_EQ(LoadInt32(&again[master_field::CompressionType]), static_cast<int32_t>(stored));
    }
}

TEST_F(MasterFileTest, AddRefusesWhatDoesNotFitAndMissingSources) {
    // The folder takes part of the path's 254 characters; the name fills the rest.
    const std::size_t nameLength = 254 - dir.path().size() - 1;
    const std::string longest = Source(std::string(nameLength, 'n'), 10);
    const std::string tooLong = Source(std::string(nameLength + 1, 'n'), 10);
    ASSERT_EQ(longest.size(), 254u);
    EXPECT_EQ(AddMasterRecord(state, tooLong).outcome, AddOutcome::PathTooLong);
    EXPECT_EQ(dir.ReadFile("job.mas").size(), 270u);  // the new header stays
    EXPECT_EQ(AddMasterRecord(state, longest).outcome, AddOutcome::Added);

    const std::string source = Source("a.wav", 10);
    state.Entered.Title = std::string(257, 't');
    EXPECT_EQ(AddMasterRecord(state, source).outcome, AddOutcome::TextTooLong);
    state.Entered.Title = std::string(256, 't');
    state.Entered.Copyright = std::string(257, 'c');
    EXPECT_EQ(AddMasterRecord(state, source).outcome, AddOutcome::TextTooLong);
    state.Entered.Copyright = std::string(256, 'c');
    EXPECT_EQ(AddMasterRecord(state, source).outcome, AddOutcome::Added);
    EXPECT_EQ(AddMasterRecord(state, dir.Path("missing.wav")),
              (AddResult{AddOutcome::SourceNotOpened, ENOENT}));

    const test::MasterContents contents = Contents();
    ASSERT_EQ(contents.records.size(), 2u);
    EXPECT_EQ(contents.records[0].path, longest);  // its zero byte ends the field
    EXPECT_EQ(contents.records[1].title, std::string(256, 't'));
    EXPECT_EQ(contents.records[1].copyright, std::string(256, 'c'));
    EXPECT_TRUE(host.calls.empty());  // refusals are quiet
}

TEST_F(MasterFileTest, FolderTooLongForRootDirStartsNoMasterFile) {
    const std::string source = Source("a.wav", 10);
    const std::string folder = dir.Path(std::string(200, 'f')) + "/" + std::string(60, 'g');
    std::filesystem::create_directories(folder);
    state.Batch.MasterFilePath = folder + "/job.mas";
    EXPECT_EQ(AddMasterRecord(state, source).outcome, AddOutcome::FolderTooLong);
    EXPECT_FALSE(std::filesystem::exists(state.Batch.MasterFilePath));  // not even created
    { std::ofstream empty(state.Batch.MasterFilePath); }
    EXPECT_EQ(AddMasterRecord(state, source).outcome, AddOutcome::FolderTooLong);
    EXPECT_EQ(std::filesystem::file_size(state.Batch.MasterFilePath), 0u);
}

TEST_F(MasterFileTest, SourceLargerThanTheFreeSpaceWarnsAndIsAdded) {
    const std::string source = Source("huge.wav", 0);
    ASSERT_EQ(::truncate(source.c_str(), int64_t{1} << 43), 0);  // 8 TiB, sparse
    ASSERT_EQ(AddMasterRecord(state, source).outcome, AddOutcome::Added);
    EXPECT_EQ(host.calls, (std::vector<std::string>{
                              "beep", "message Error: It is possible that to encode file " +
                                          source + " you will need more disk space."}));
    const test::MasterContents contents = Contents();
    ASSERT_EQ(contents.records.size(), 1u);
    EXPECT_EQ(contents.records[0].sourceSize, INT32_MAX);  // the largest size the field holds
}

TEST_F(MasterFileTest, CheckTellsMasterFilesFromOthers) {
    const auto valid = MasterFileBytes(0, NumberedRecords(1, StatusPending));
    const auto header = MasterFileBytes(0, {});
    auto lowerCase = valid;
    PutText(lowerCase, 4, "zephalonix");
    auto noZero = valid;
    noZero[14] = 'X';
    auto pastTheEnd = MasterFileBytes(2, NumberedRecords(1, StatusDone));
    auto negative = MasterFileBytes(-1, NumberedRecords(1, StatusDone));
    auto partial = valid;
    partial.pop_back();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        MasterCheck check;
        bool rejected;
    };
    const MasterCheck has = MasterCheck::HasRecords, none = MasterCheck::NoRecords,
                      notOne = MasterCheck::NotAMasterFile;
    const Case cases[] = {
        {"one record", valid, has, false},
        {"header only", header, none, false},
        {"empty", {}, none, false},
        {"nextIndex at the end", MasterFileBytes(1, NumberedRecords(1, StatusDone)), has, false},
        {"signature case", lowerCase, notOne, true},
        {"signature without zero", noZero, notOne, true},
        {"nextIndex past the records", pastTheEnd, notOne, true},
        {"negative nextIndex", negative, notOne, true},
        {"partial record", partial, notOne, true},
        {"shorter than a header", std::vector<uint8_t>(100, 0), notOne, true},
    };
    for (const Case& c : cases) {
        WriteMaster(c.bytes);
        host.calls.clear();
        state.Batch.MasterFilePath = dir.Path("job.mas");
        EXPECT_EQ(CheckMasterFile(state), c.check) << c.name;
        if (c.rejected) {
            EXPECT_EQ(host.calls,
                      (std::vector<std::string>{"message Error: Incorrect Master File format."}))
                << c.name;
            EXPECT_EQ(state.Batch.MasterFilePath, "") << c.name;
        } else {
            EXPECT_TRUE(host.calls.empty()) << c.name;
            EXPECT_EQ(state.Batch.MasterFilePath, dir.Path("job.mas")) << c.name;
        }
    }
    state.Batch.MasterFilePath = dir.Path("missing.mas");
    EXPECT_EQ(CheckMasterFile(state), MasterCheck::NotOpened);
    EXPECT_EQ(state.Batch.MasterFilePath, dir.Path("missing.mas"));
}

TEST_F(MasterFileTest, FileThatIsNotAMasterFileIsNeverWritten) {
    auto lowerCase = MasterFileBytes(0, NumberedRecords(3, StatusPending));
    PutText(lowerCase, 4, "zephalonix");
    auto partial = MasterFileBytes(0, NumberedRecords(3, StatusDone));
    partial.resize(partial.size() - 10);
    const std::vector<std::vector<uint8_t>> files = {
        lowerCase, partial, MasterFileBytes(4, NumberedRecords(3, StatusDone)),
        std::vector<uint8_t>(50, 'x')};
    const std::string source = Source("a.wav", 10);
    for (const auto& bytes : files) {
        WriteMaster(bytes);
        EXPECT_EQ(AddMasterRecord(state, source).outcome, AddOutcome::NotAMasterFile);
        const MasterResult notOne{MasterOutcome::NotAMasterFile};
        EXPECT_EQ(SetRecordStatus(state, StatusDone, 0), notOne);
        EXPECT_EQ(DeleteMasterRecord(state, 1), notOne);
        EXPECT_EQ(ResetMasterFile(state), notOne);
        EXPECT_EQ(CompactMasterFile(state), notOne);
        AdvanceNextIndex(state, 0);
        EXPECT_EQ(FindMasterRecord(state, "/snd/0.wav", false, nullptr).result, notOne);
        EXPECT_EQ(dir.ReadFile("job.mas"), bytes);
        EXPECT_FALSE(dir.Exists("tm00012.tmp"));
    }
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(MasterFileTest, LookupsSeeLiveRecordsOnly) {
    WriteMaster(MasterFileBytes(0, {{"/snd/Done.wav", StatusDone},
                                    {"/snd/Failed.wav", StatusFailed},
                                    {"/snd/Pend.wav", StatusClaimed},
                                    {"/other/Pend.wav", StatusPending},
                                    {"/snd/Done.wav", StatusPending}}));
    struct Case {
        const char* key;
        bool byName;
        int32_t found;
        bool warns;
    };
    const Case cases[] = {
        {"/snd/Done.wav", false, 4, false},   // the done record is skipped
        {"/snd/Failed.wav", false, 1, true},  // found, with the warning
        {"Failed.wav", true, 1, false},       // by name: no warning
        {"Pend.wav", true, 2, false},         // the first of two names
        {"/snd/pend.wav", false, -1, false},  // case counts
        {"/snd/Pend.wav", true, -1, false},   // by name compares names only
        {"/snd/", false, -1, false},
    };
    for (const Case& c : cases) {
        host.calls.clear();
        EXPECT_EQ(FindMasterRecord(state, c.key, c.byName, nullptr).index, c.found) << c.key;
        const std::vector<std::string> warning = {
            "message Warning: File Failed.wav can't be encoded ( last encoding failed )"};
        EXPECT_EQ(host.calls, c.warns ? warning : std::vector<std::string>{}) << c.key;
    }
    // With the file already open the lookup uses it and leaves it open.
    SharedOpen held =
        TryOpenShared(state.Batch.MasterFilePath, FileAccess::ReadWrite, FileSharing::DenyAll);
    ASSERT_EQ(held.status, OpenStatus::Opened);
    EXPECT_EQ(FindMasterRecord(state, "Pend.wav", true, held.file.get()).index, 2);
    EXPECT_EQ(held.file->Seek(0, SeekOrigin::Begin), 0);

    state.Batch.MasterFilePath = dir.Path("missing.mas");
    EXPECT_EQ(FindMasterRecord(state, "Pend.wav", true, nullptr).result,
              (MasterResult{MasterOutcome::NotOpened, ENOENT}));
}

TEST_F(MasterFileTest, FinishingTheRecordAtNextIndexMovesItAcrossChunks) {
    // Record 0 pending, 1..69 done, 70 claimed by another run, 90 pending: the
    // scan crosses a chunk boundary and stops at the claimed record.
    auto records = NumberedRecords(130, StatusFailed);
    for (int i = 1; i < 70; ++i)
        records[static_cast<std::size_t>(i)].status = StatusDone;
    records[0].status = StatusPending;
    records[70].status = StatusClaimed;
    records[90].status = StatusPending;
    WriteMaster(MasterFileBytes(0, records));

    EXPECT_EQ(SetRecordStatus(state, StatusDone, 5).outcome,
              MasterOutcome::Done);  // not at nextIndex: nothing moves
    EXPECT_EQ(Contents().nextIndex, 0);
    EXPECT_EQ(SetRecordStatus(state, StatusDone, 0).outcome, MasterOutcome::Done);
    const test::MasterContents contents = Contents();
    EXPECT_EQ(contents.nextIndex, 70);
    EXPECT_EQ(contents.records.size(), 130u);  // records awaiting a result remain: no compaction
    EXPECT_EQ(contents.records[0].status, StatusDone);
    EXPECT_EQ(contents.records[70].status, StatusClaimed);

    AdvanceNextIndex(state, 3);  // someone else's start: nextIndex is not 3, nothing changes
    EXPECT_EQ(Contents().nextIndex, 70);
    EXPECT_EQ(SetRecordStatus(state, StatusDone, 130).outcome, MasterOutcome::NoSuchRecord);
    EXPECT_EQ(SetRecordStatus(state, StatusDone, -1).outcome, MasterOutcome::NoSuchRecord);
}

TEST_F(MasterFileTest, FinishingTheLastLiveRecordCompactsAndRenumbers) {
    auto records = NumberedRecords(130, StatusDone);
    for (int i : {3, 64, 100})
        records[static_cast<std::size_t>(i)].status = StatusFailed;
    records[129].status = StatusClaimed;
    auto before = MasterFileBytes(129, records, "/old/");
    before[RecordOffset(64) + 255 + 200] = 0x7F;  // bytes after a text's end are kept as they are
    before[250] = 0x7F;
    WriteMaster(before);

    EXPECT_EQ(SetRecordStatus(state, StatusDone, 129).outcome, MasterOutcome::Done);
    const auto after = dir.ReadFile("job.mas");
    EXPECT_TRUE(std::equal(after.begin() + 4, after.begin() + 270, before.begin() + 4));
    EXPECT_TRUE(std::equal(after.begin() + RecordOffset(1), after.begin() + RecordOffset(1) + 1039,
                           before.begin() + RecordOffset(64)));
    const test::MasterContents contents = Contents();
    EXPECT_EQ(contents.nextIndex, 0);
    ASSERT_EQ(contents.records.size(), 3u);
    const char* paths[] = {"/snd/3.wav", "/snd/64.wav", "/snd/100.wav"};
    const char* titles[] = {"title 3", "title 64", "title 100"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(contents.records[static_cast<std::size_t>(i)].path, paths[i]);
        EXPECT_EQ(contents.records[static_cast<std::size_t>(i)].title, titles[i]);
        EXPECT_EQ(contents.records[static_cast<std::size_t>(i)].index, i);
        EXPECT_EQ(contents.records[static_cast<std::size_t>(i)].status, StatusFailed);
    }
    EXPECT_FALSE(dir.Exists("tm00012.tmp"));
}

TEST_F(MasterFileTest, DeletingTheLastLiveRecordDeletesTheFile) {
    WriteMaster(MasterFileBytes(1, {{"/snd/a.wav", StatusDone}, {"/snd/b.wav", StatusPending}}));
    EXPECT_EQ(DeleteMasterRecord(state, 1).outcome, MasterOutcome::Done);
    EXPECT_FALSE(dir.Exists("job.mas"));
    EXPECT_FALSE(dir.Exists("tm00012.tmp"));
}

TEST_F(MasterFileTest, CompactionLeavesAFileWithALiveRecordAlone) {
    for (int32_t live : {StatusClaimed, StatusPending}) {
        const auto bytes = MasterFileBytes(
            0, {{"/snd/a.wav", StatusDone}, {"/snd/b.wav", StatusFailed}, {"/snd/c.wav", live}});
        WriteMaster(bytes);
        EXPECT_EQ(CompactMasterFile(state).outcome, MasterOutcome::Done);
        EXPECT_EQ(dir.ReadFile("job.mas"), bytes);
        EXPECT_FALSE(dir.Exists("tm00012.tmp"));
    }
}

TEST_F(MasterFileTest, CompactionReplacesAStaleTemporaryFileAndRefusesALink) {
    dir.WriteFile("tm00012.tmp", std::vector<uint8_t>(5000, 0xEE));  // a crashed compaction's
    WriteMaster(MasterFileBytes(0, {{"/snd/a.wav", StatusDone}, {"/snd/b.wav", StatusFailed}}));
    EXPECT_EQ(CompactMasterFile(state).outcome, MasterOutcome::Done);
    EXPECT_EQ(Contents().records.size(), 1u);
    EXPECT_FALSE(dir.Exists("tm00012.tmp"));

    // A link planted where the temporary file goes is not written through.
    dir.WriteFile("victim", {1, 2, 3});
    ASSERT_EQ(::symlink(dir.Path("victim").c_str(), dir.Path("tm00012.tmp").c_str()), 0);
    WriteMaster(MasterFileBytes(0, {{"/snd/a.wav", StatusDone}, {"/snd/b.wav", StatusFailed}}));
    EXPECT_EQ(CompactMasterFile(state).outcome, MasterOutcome::NotWritten);
    EXPECT_EQ(dir.ReadFile("victim"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(Contents().records.size(), 2u);
}

TEST_F(MasterFileTest, ThroughALinkTheFileItNamesIsRewrittenAndDeletedAndTheLinkStays) {
    std::filesystem::create_directory(dir.Path("shared"));
    const std::string target = dir.Path("shared/job.mas");
    ASSERT_EQ(::symlink(target.c_str(), dir.Path("link.mas").c_str()), 0);
    state.Batch.MasterFilePath = dir.Path("link.mas");
    dir.WriteFile("shared/job.mas",
                  MasterFileBytes(0, {{"/snd/a.wav", StatusDone}, {"/snd/b.wav", StatusFailed}}));
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);

    EXPECT_EQ(CompactMasterFile(state).outcome, MasterOutcome::Done);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("link.mas")));
    const auto compacted = test::ReadMasterContents(dir.ReadFile("shared/job.mas"));
    ASSERT_EQ(compacted.records.size(), 1u);
    EXPECT_EQ(compacted.records[0].path, "/snd/b.wav");
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0600));
    EXPECT_FALSE(dir.Exists("tm00012.tmp"));
    EXPECT_FALSE(dir.Exists("shared/tm00012.tmp"));

    // Finished: the file goes, the link is left leading nowhere, and adding
    // through it is refused rather than making its target again.
    dir.WriteFile("shared/job.mas", MasterFileBytes(0, {{"/snd/a.wav", StatusDone}}));
    EXPECT_EQ(CompactMasterFile(state).outcome, MasterOutcome::Done);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("link.mas")));
    const AddResult added = AddMasterRecord(state, Source("a.wav", 100));
    EXPECT_EQ(added.outcome, AddOutcome::MasterNotOpened);
    EXPECT_EQ(added.error, DanglingLink);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(MasterFileTest, AMasterFileOfSeveralNamesIsNeverParted) {
    const auto bytes =
        MasterFileBytes(0, {{"/snd/a.wav", StatusDone}, {"/snd/b.wav", StatusFailed}});
    WriteMaster(bytes);
    ASSERT_EQ(::link(dir.Path("job.mas").c_str(), dir.Path("other.mas").c_str()), 0);
    const MasterResult compacted = CompactMasterFile(state);
    EXPECT_EQ(compacted.outcome, MasterOutcome::NotWritten);
    EXPECT_EQ(compacted.error, HardLinked);
    // Changes go to the one file both names hold; finished records stay.
    EXPECT_EQ(SetRecordStatus(state, StatusDone, 1).outcome, MasterOutcome::Done);
    EXPECT_TRUE(std::filesystem::equivalent(dir.Path("job.mas"), dir.Path("other.mas")));
    EXPECT_EQ(test::StatusesOf(Contents()), (std::vector<int32_t>{StatusDone, StatusDone}));
    EXPECT_FALSE(dir.Exists("tm00012.tmp"));
}

TEST_F(MasterFileTest, ResetMakesEveryUnfinishedRecordPending) {
    auto records = NumberedRecords(61, StatusFailed);
    records[0].status = StatusDone;
    records[2].status = StatusClaimed;
    records[3].status = StatusPending;
    records[60].status = StatusDone;
    const auto before = MasterFileBytes(3, records);
    WriteMaster(before);
    EXPECT_EQ(ResetMasterFile(state).outcome, MasterOutcome::Done);
    const test::MasterContents contents = Contents();
    EXPECT_EQ(contents.nextIndex, 0);
    std::vector<int32_t> expected(61, StatusPending);
    expected[0] = StatusDone;
    expected[60] = StatusDone;
    EXPECT_EQ(test::StatusesOf(contents), expected);
    // Nothing but nextIndex and the statuses changed.
    auto after = dir.ReadFile("job.mas");
    ASSERT_EQ(after.size(), before.size());
    auto normalised = before;
    std::memcpy(normalised.data(), after.data(), 4);
    for (int i = 0; i < 61; ++i)
        std::memcpy(&normalised[RecordOffset(i) + 1031], &after[RecordOffset(i) + 1031], 4);
    EXPECT_EQ(after, normalised);

    WriteMaster(MasterFileBytes(0, {}));
    EXPECT_EQ(ResetMasterFile(state), MasterResult{MasterOutcome::NoRecords});
    state.Batch.MasterFilePath = dir.Path("missing.mas");
    EXPECT_EQ(ResetMasterFile(state), (MasterResult{MasterOutcome::NotOpened, ENOENT}));
}

TEST_F(MasterFileTest, BusyFileIsWaitedForAndACancelledWaitChangesNothing) {
    const auto bytes = MasterFileBytes(0, NumberedRecords(2, StatusPending));
    WriteMaster(bytes);
    SharedOpen holder =
        TryOpenShared(state.Batch.MasterFilePath, FileAccess::Read, FileSharing::DenyNone);
    ASSERT_EQ(holder.status, OpenStatus::Opened);
    host.busyRoundsBeforeCancel = 2;
    EXPECT_EQ(SetRecordStatus(state, StatusDone, 1),
              (MasterResult{MasterOutcome::NotOpened, EBUSY}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"busy job.mas", "busy end"}));
    EXPECT_EQ(dir.ReadFile("job.mas"), bytes);

    host.calls.clear();
    host.busyRoundsBeforeCancel = -1;
    host.onBusyRound = [&] { holder.file.reset(); };  // the other opener lets go
    EXPECT_EQ(SetRecordStatus(state, StatusFailed, 1).outcome, MasterOutcome::Done);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"busy job.mas", "busy end"}));
    EXPECT_EQ(test::StatusesOf(Contents()), (std::vector<int32_t>{StatusPending, StatusFailed}));
}

}  // namespace
}  // namespace qv
