#include "batch/batch_run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "batch/command_line.h"
#include "batch/encode_command.h"
#include "batch/master_file.h"
#include "batch/master_layout.h"
#include "encode/shared_file.h"
#include "tests/batch/master_fixture.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/fake_codec.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

class BatchRunTest : public ::testing::Test {
protected:
    BatchRunTest() {
        state.LogView = &log;
        state.MasterMode = 1;
        state.BuiltinCodec = [this] {
            return std::make_unique<test::FakeCodec>(codecLog, 160, 20);
        };
        std::filesystem::create_directory(dir.Path("snd"));
        state.MasterFilePath = dir.Path("job.mas");
    }

    // A source of the given size in snd/, queued with AddMasterRecord.
    void Queue(const std::string& name, std::size_t bytes = 640) {
        dir.WriteFile("snd/" + name, std::vector<uint8_t>(bytes, 0));
        state.Entered = ClipDescription();
        state.Entered.Title = "title of " + name;
        ASSERT_EQ(AddMasterRecord(state, dir.Path("snd/" + name)).outcome, AddOutcome::Added);
    }

    // Records, for each file the batch encodes, how many records the master
    // file holds claimed at that moment.
    void WatchClaims() {
        host.onEvents = [this] {
            if (!FileExists(state.MasterFilePath))
                return;
            const auto contents = test::ReadMasterContents(dir.ReadFile("job.mas"));
            int claimed = 0;
            for (const auto& record : contents.records)
                claimed += record.status == StatusClaimed;
            claimsSeen.push_back(claimed);
        };
    }

    std::vector<std::string> Encoded() const {
        std::vector<std::string> names;
        for (const auto& call : host.calls) {
            if (call.rfind("progress ", 0) == 0 && call != "progress close")
                names.push_back(call.substr(9));
        }
        return names;
    }

    test::TempDir dir;
    test::ScriptedHost host;
    test::RecordingLog log;
    AppState state{host};
    test::FakeCodecLog codecLog;
    std::vector<int> claimsSeen;
};

TEST_F(BatchRunTest, NothingToDoEndsAtOnceAndQuietly) {
    const char* cases[] = {"", "missing.mas", "empty.mas"};
    dir.WriteFile("empty.mas", test::MasterFileBytes(0, test::NumberedRecords(3, StatusDone)));
    for (const char* name : cases) {
        state.MasterFilePath = *name ? dir.Path(name) : "";
        RunEncodeCommand(state);
        EXPECT_TRUE(host.calls.empty()) << name;
        EXPECT_EQ(state.Busy, 0) << name;
    }
}

TEST_F(BatchRunTest, ClaimsTenAtATimeAndEncodesEachWithItsDescription) {
    for (int i = 1; i <= 12; ++i)
        Queue(std::to_string(i) + ".pcm");
    WatchClaims();
    RunEncodeCommand(state);
    EXPECT_EQ(claimsSeen, (std::vector<int>{10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 2, 2}));
    EXPECT_EQ(state.EncodedCount, 12);
    EXPECT_FALSE(dir.Exists("job.mas"));  // every record done: the file is gone
    EXPECT_TRUE(dir.Exists("snd/12.QV"));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(BatchRunTest, LargeSourcesAreClaimedOneAtATime) {
    Queue("big.pcm", 70000);
    Queue("a.pcm", 30000);
    Queue("b.pcm", 40000);  // reaches 65 500 with a: part of that batch
    Queue("c.pcm", 100);
    WatchClaims();
    RunEncodeCommand(state);
    EXPECT_EQ(claimsSeen, (std::vector<int>{1, 2, 2, 1}));
    EXPECT_EQ(Encoded(), (std::vector<std::string>{"big.pcm", "a.pcm", "b.pcm", "c.pcm"}));
}

TEST_F(BatchRunTest, ResultsDecideTheStatuses) {
    // Pending records separated by failed and done ones; one source vanished,
    // one exists but cannot be encoded.
    const std::string snd = dir.Path("snd/");
    dir.WriteFile("snd/good.pcm", std::vector<uint8_t>(640, 1));
    dir.WriteFile("snd/bad.mp3", {1, 2, 3});
    dir.WriteFile("job.mas", test::MasterFileBytes(0,
                                                   {{snd + "good.pcm", StatusPending},
                                                    {snd + "old.pcm", StatusFailed},
                                                    {snd + "gone.pcm", StatusPending},
                                                    {snd + "done.pcm", StatusDone},
                                                    {snd + "bad.mp3", StatusPending}},
                                                   dir.path() + "/"));
    RunEncodeCommand(state);
    EXPECT_EQ(Encoded(), std::vector<std::string>{"good.pcm"});
    const auto contents = test::ReadMasterContents(dir.ReadFile("job.mas"));
    // The encoded record and the one whose source vanished are done, the one
    // that exists but failed is failed. Nothing is left to do, so the file is
    // compacted to its failed records.
    EXPECT_EQ(test::StatusesOf(contents), (std::vector<int32_t>{StatusFailed, StatusFailed}));
    EXPECT_EQ(contents.records[0].path, snd + "old.pcm");
    EXPECT_EQ(contents.records[1].path, snd + "bad.mp3");
    EXPECT_EQ(contents.nextIndex, 0);
    EXPECT_EQ(state.EncodedCount, 1);
    EXPECT_EQ(state.FailedCount, 2);
    // During a batch run errors go to the log, not to message boxes.
    EXPECT_EQ(
        std::count(log.lines.begin(), log.lines.end(), "Could not open file " + snd + "gone.pcm."),
        1);
}

// Found by fuzzing the master file: a claimed record whose stored index was
// INT32_MIN overflowed the write-back's range check, and any wrong stored index
// sent a result to another record.
TEST_F(BatchRunTest, FuzzRegressionDamagedStoredIndexesDoNotRouteResults) {
    const std::string snd = dir.Path("snd/");
    for (const char* name : {"a.pcm", "b.pcm", "c.pcm"})
        dir.WriteFile(std::string("snd/") + name, std::vector<uint8_t>(640, 1));
    std::vector<uint8_t> bytes = test::MasterFileBytes(0,
                                                       {{snd + "a.pcm", StatusPending},
                                                        {snd + "b.pcm", StatusPending},
                                                        {snd + "c.pcm", StatusPending}},
                                                       dir.path() + "/");
    const int32_t damaged[] = {INT32_MIN, 0, 7};
    for (int32_t i = 0; i < 3; ++i)
        StoreIndex(bytes.data() + RecordOffset(i), damaged[i]);
    dir.WriteFile("job.mas", bytes);
    RunEncodeCommand(state);
    EXPECT_EQ(Encoded(), (std::vector<std::string>{"a.pcm", "b.pcm", "c.pcm"}));
    EXPECT_EQ(state.EncodedCount, 3);
    // Every record finished, so the file was compacted away.
    EXPECT_FALSE(FileExists(state.MasterFilePath));
}

// A reset puts nextIndex at 0, below records that were finished long ago; the
// write-backs then never caught it up, and a queue whose every record was
// done again stayed on disk for ever.
TEST_F(BatchRunTest, ResetRegressionQueueFinishedAfterAResetGoesAway) {
    const std::string snd = dir.Path("snd/");
    std::vector<test::StoredRecord> records;
    for (int i = 0; i < 70; ++i)  // more than one chunk of finished records
        records.push_back({snd + "old" + std::to_string(i) + ".pcm", StatusDone});
    for (const char* name : {"a.pcm", "b.pcm", "c.pcm"}) {
        dir.WriteFile("snd/" + std::string(name), std::vector<uint8_t>(640, 1));
        records.push_back({snd + name, StatusFailed});
    }
    dir.WriteFile("job.mas", test::MasterFileBytes(70, records, dir.path() + "/"));
    ASSERT_EQ(ResetMasterFile(state).outcome, MasterOutcome::Done);
    ASSERT_EQ(test::ReadMasterContents(dir.ReadFile("job.mas")).nextIndex, 0);
    RunEncodeCommand(state);
    EXPECT_EQ(Encoded(), (std::vector<std::string>{"a.pcm", "b.pcm", "c.pcm"}));
    EXPECT_FALSE(dir.Exists("job.mas"));
}

TEST_F(BatchRunTest, StopDuringTheThirdOfFiveKeepsTheFinishedResults) {
    for (int i = 1; i <= 5; ++i)
        Queue(std::to_string(i) + ".pcm");
    host.onEvents = [this] {
        if (state.CurrentFileName == "3.pcm")
            state.StopKeyPressed = 1;
    };
    RunEncodeCommand(state);
    const auto contents = test::ReadMasterContents(dir.ReadFile("job.mas"));
    EXPECT_EQ(test::StatusesOf(contents),
              (std::vector<int32_t>{StatusDone, StatusDone, StatusPending, StatusPending,
                                    StatusPending}));
    EXPECT_EQ(contents.nextIndex, 2);
    EXPECT_EQ(state.EncodedCount, 1 + 1);
    EXPECT_EQ(state.FailedCount, 1);
    EXPECT_FALSE(dir.Exists("snd/3.QV"));
    EXPECT_EQ(state.Busy, 0);
}

TEST_F(BatchRunTest, MovedMasterFileFindsItsSourcesBelowItsNewFolder) {
    std::filesystem::create_directories(dir.Path("old/sub"));
    dir.WriteFile("old/sub/a.pcm", std::vector<uint8_t>(320, 0));
    state.MasterFilePath = dir.Path("old/job.mas");
    ASSERT_EQ(AddMasterRecord(state, dir.Path("old/sub/a.pcm")).outcome, AddOutcome::Added);
    std::filesystem::rename(dir.Path("old"), dir.Path("copy"));
    state.MasterFilePath = dir.Path("copy/job.mas");
    RunEncodeCommand(state);
    EXPECT_TRUE(dir.Exists("copy/sub/a.QV"));
    EXPECT_FALSE(dir.Exists("copy/job.mas"));
}

TEST_F(BatchRunTest, CommandLineRunEndsDoneAndRemovesItsMasterFile) {
    test::WorkingFolder here(dir.path());
    dir.WriteFile("voice.pcm", std::vector<uint8_t>(640, 0));
    dir.WriteFile("voice.txt", {'T', 'i', 't', 'l', 'e', '\n'});
    HandleCommandLine(state, {"voice.pcm", "voice.txt"});
    ASSERT_EQ(state.MasterFilePath, "~auto.mas");
    state.AutoRunState = AutoRunRunning;
    RunEncodeCommand(state);
    EXPECT_EQ(state.AutoRunState, AutoRunDone);
    EXPECT_TRUE(dir.Exists("voice.QV"));
    EXPECT_FALSE(dir.Exists("~auto.mas"));

    // A source that fails still ends the run; its record stays, failed.
    dir.WriteFile("noise.xyz", {1});
    HandleCommandLine(state, {"noise.xyz"});
    state.AutoRunState = AutoRunRunning;
    RunEncodeCommand(state);
    EXPECT_EQ(state.AutoRunState, AutoRunDone);
    EXPECT_EQ(test::StatusesOf(test::ReadMasterContents(dir.ReadFile("~auto.mas"))),
              std::vector<int32_t>{StatusFailed});
}

TEST(SourcePath, FollowsTheMasterFile) {
    struct Case {
        const char* record;
        const char* root;
        const char* master;
        const char* source;
    };
    const Case cases[] = {
        {"/snd/sub/a.wav", "/snd/", "/copy/job.mas", "/copy/sub/a.wav"},
        {"/snd/a.wav", "/snd/", "/snd/job.mas", "/snd/a.wav"},
        {"rel/a.wav", "", "/jobs/job.mas", "/jobs/rel/a.wav"},
        {"/other/a.wav", "/snd/", "/copy/job.mas", "/other/a.wav"},  // outside the root
        {"/sndx/a.wav", "/snd/", "/copy/job.mas", "/sndx/a.wav"},    // not below the root
        {"a.wav", "", "~auto.mas", "a.wav"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SourcePathOf(c.record, c.root, c.master), c.source) << c.record;
}

}  // namespace
}  // namespace qv
