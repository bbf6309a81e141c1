#include "batch/batch_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "batch/command_line.h"
#include "batch/encode_command.h"
#include "batch/master_file.h"
#include "batch/master_layout.h"
#include "encode/encode_job.h"
#include "encode/shared_file.h"
#include "platform/file_calls.h"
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
        state.Batch.MasterMode = true;
        state.BuiltinCodec = [this] {
            return std::make_unique<test::FakeCodec>(codecLog, 160, 20);
        };
        std::filesystem::create_directory(dir.Path("snd"));
        state.Batch.MasterFilePath = dir.Path("job.mas");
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
            if (!FileExists(state.Batch.MasterFilePath))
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
        state.Batch.MasterFilePath = *name ? dir.Path(name) : "";
        RunEncodeCommand(state);
        EXPECT_TRUE(host.calls.empty()) << name;
        EXPECT_FALSE(state.Busy) << name;
    }
}

TEST_F(BatchRunTest, ClaimsTenAtATimeAndEncodesEachWithItsDescription) {
    for (int i = 1; i <= 12; ++i)
        Queue(std::to_string(i) + ".pcm");
    WatchClaims();
    RunEncodeCommand(state);
    EXPECT_EQ(claimsSeen, (std::vector<int>{10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 2, 2}));
    EXPECT_EQ(state.Counts.EncodedCount, 12);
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
    EXPECT_EQ(state.Counts.EncodedCount, 1);
    EXPECT_EQ(state.Counts.FailedCount, 2);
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
    EXPECT_EQ(state.Counts.EncodedCount, 3);
    // Every record finished, so the file was compacted away.
    EXPECT_FALSE(FileExists(state.Batch.MasterFilePath));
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
            state.Stop.StopKeyPressed = true;
    };
    RunEncodeCommand(state);
    const auto contents = test::ReadMasterContents(dir.ReadFile("job.mas"));
    EXPECT_EQ(test::StatusesOf(contents),
              (std::vector<int32_t>{StatusDone, StatusDone, StatusPending, StatusPending,
                                    StatusPending}));
    EXPECT_EQ(contents.nextIndex, 2);
    EXPECT_EQ(state.Counts.EncodedCount, 1 + 1);
    EXPECT_EQ(state.Counts.FailedCount, 1);
    EXPECT_FALSE(dir.Exists("snd/3.QV"));
    EXPECT_FALSE(state.Busy);
}

TEST_F(BatchRunTest, MovedMasterFileFindsItsSourcesBelowItsNewFolder) {
    std::filesystem::create_directories(dir.Path("old/sub"));
    dir.WriteFile("old/sub/a.pcm", std::vector<uint8_t>(320, 0));
    state.Batch.MasterFilePath = dir.Path("old/job.mas");
    ASSERT_EQ(AddMasterRecord(state, dir.Path("old/sub/a.pcm")).outcome, AddOutcome::Added);
    std::filesystem::rename(dir.Path("old"), dir.Path("copy"));
    state.Batch.MasterFilePath = dir.Path("copy/job.mas");
    RunEncodeCommand(state);
    EXPECT_TRUE(dir.Exists("copy/sub/a.QV"));
    EXPECT_FALSE(dir.Exists("copy/job.mas"));
}

TEST_F(BatchRunTest, CommandLineRunEndsDoneAndRemovesItsMasterFile) {
    test::WorkingFolder here(dir.path());
    dir.WriteFile("voice.pcm", std::vector<uint8_t>(640, 0));
    dir.WriteFile("voice.txt", {'T', 'i', 't', 'l', 'e', '\n'});
    HandleCommandLine(state, {"voice.pcm", "voice.txt"});
    ASSERT_EQ(state.Batch.MasterFilePath, "~auto.mas");
    state.Batch.AutoRunState = AutoRunRunning;
    RunEncodeCommand(state);
    EXPECT_EQ(state.Batch.AutoRunState, AutoRunDone);
    EXPECT_TRUE(dir.Exists("voice.QV"));
    EXPECT_FALSE(dir.Exists("~auto.mas"));

    // A source that fails still ends the run; its record stays, failed.
    dir.WriteFile("noise.xyz", {1});
    HandleCommandLine(state, {"noise.xyz"});
    state.Batch.AutoRunState = AutoRunRunning;
    RunEncodeCommand(state);
    EXPECT_EQ(state.Batch.AutoRunState, AutoRunDone);
    EXPECT_EQ(test::StatusesOf(test::ReadMasterContents(dir.ReadFile("~auto.mas"))),
              std::vector<int32_t>{StatusFailed});
}

// A run ends "done" only when nothing is left that it could have done; else it
// says why, and how many records it left.
TEST_F(BatchRunTest, TheRunSaysWhatItLeftUndone) {
    struct Case {
        const char* name;
        std::function<void()> arrange;  // before the run
        std::function<void()> during;   // while the first source is encoded
        bool started;
        std::string reason;
        int error;
        int32_t recordsLeft;
        int32_t pendingSeen = 0;
    };
    const auto queueFour = [this] {
        for (int i = 1; i <= 4; ++i)
            Queue(std::to_string(i) + ".pcm");
    };
    const auto queueTwelve = [this] {
        for (int i = 1; i <= 12; ++i)
            Queue(std::to_string(i) + ".pcm");
    };
    const auto replaceByFolder = [this] {
        if (dir.Exists("job.mas") && !std::filesystem::is_directory(dir.Path("job.mas"))) {
            std::filesystem::remove(dir.Path("job.mas"));
            std::filesystem::create_directory(dir.Path("job.mas"));
        }
    };
    const Case cases[] = {
        {"everything done", queueFour, nullptr, true, "", 0, 0},
        {"no master file", [] {}, nullptr, false, "could not be opened", ENOENT, 0},
        {"not a master file",
         [this] {
             dir.WriteFile("job.mas", {1, 2, 3});
         },
         nullptr, false, "is not a master file", 0, 0},
        // The results of a batch cannot be stored: its four records are left claimed.
        {"write-back fails", queueFour, replaceByFolder, true, "could not be opened", EISDIR, 4},
        // Ten claimed, two more seen pending.
        {"write-back of many fails", queueTwelve, replaceByFolder, true, "could not be opened",
         EISDIR, 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.Path("job.mas"));
        state.Counts.EncodedCount = state.Counts.FailedCount = 0;
        c.arrange();
        host.onEvents = c.during;
        RunEncodeCommand(state);
        const BatchRunEnd& end = state.Batch.LastEnd;
        EXPECT_EQ(end.started, c.started);
        EXPECT_EQ(end.reason, c.reason);
        EXPECT_EQ(end.error, c.error);
        EXPECT_EQ(end.recordsLeft, c.recordsLeft);
        EXPECT_EQ(end.pendingSeen, c.pendingSeen);
        EXPECT_FALSE(state.Busy);
    }
}

// Three records done by a run that was killed before it compacted the file,
// with nextIndex where the kill or a reset left it: the next run finds
// nothing to do and compacts the file away.
TEST_F(BatchRunTest, FinishedQueueThatWasNeverCompactedGoes) {
    for (const int32_t nextIndex : {0, 3}) {
        SCOPED_TRACE(nextIndex);
        dir.WriteFile("job.mas",
                      test::MasterFileBytes(nextIndex, test::NumberedRecords(3, StatusDone)));
        RunEncodeCommand(state);
        EXPECT_FALSE(dir.Exists("job.mas"));
        EXPECT_TRUE(state.Batch.LastEnd.reason.empty());
        EXPECT_EQ(state.Counts.EncodedCount, 0);
    }
    // Failed records stay; only the done one goes.
    dir.WriteFile("job.mas", test::MasterFileBytes(
                                 2, {{"/snd/a.wav", StatusFailed}, {"/snd/b.wav", StatusDone}}));
    RunEncodeCommand(state);
    EXPECT_EQ(test::StatusesOf(test::ReadMasterContents(dir.ReadFile("job.mas"))),
              std::vector<int32_t>{StatusFailed});
}

// The master file in jobs/, its sources in src/, and a machine that mounts the
// share so that src/ is not where the records say: the sources are not gone,
// only out of this machine's sight, so their records stay pending for a
// machine that sees them. A source that is gone from a folder this machine
// reads is done, as ever.
TEST_F(BatchRunTest, SourcesThisMachineCannotSeeStayQueued) {
    std::filesystem::create_directories(dir.Path("jobs"));
    dir.WriteFile("plain", {1});
    const std::string src = dir.Path("src/");
    std::vector<test::StoredRecord> records;
    for (int i = 0; i < 12; ++i)
        records.push_back({src + std::to_string(i) + ".pcm", StatusPending});
    records.push_back({dir.Path("plain/x.pcm"), StatusPending});   // a folder that is a file
    records.push_back({dir.Path("snd/gone.pcm"), StatusPending});  // gone from a folder seen here
    dir.WriteFile("snd/here.pcm", std::vector<uint8_t>(640, 1));
    records.push_back({dir.Path("snd/here.pcm"), StatusPending});
    dir.WriteFile("jobs/job.mas", test::MasterFileBytes(0, records));
    state.Batch.MasterFilePath = dir.Path("jobs/job.mas");
    for (const BatchSizing sizing : {BatchSizing::ByBytes, BatchSizing::ByWork}) {
        state.Batch.Claims = sizing;
        state.Counts.EncodedCount = state.Counts.FailedCount = 0;
        log.lines.clear();
        RunEncodeCommand(state);
        const auto contents = test::ReadMasterContents(dir.ReadFile("jobs/job.mas"));
        ASSERT_EQ(contents.records.size(), 15u);
        for (std::size_t i = 0; i < 13; ++i)
            EXPECT_EQ(contents.records[i].status, StatusPending) << contents.records[i].path;
        EXPECT_EQ(contents.records[13].status, StatusDone);
        EXPECT_EQ(contents.records[14].status, StatusDone);
        EXPECT_EQ(contents.nextIndex, 0);
        EXPECT_EQ(state.Counts.EncodedCount, 1);
        EXPECT_EQ(state.Counts.FailedCount, 14);  // 13 not reachable, one gone
        EXPECT_EQ(state.Batch.LastEnd.reason, "sources not reachable from this machine");
        EXPECT_EQ(state.Batch.LastEnd.recordsLeft, 13);
        EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "not reachable from this machine"),
                  13);
        // The next run, on a machine that sees src/, does them.
        std::filesystem::create_directories(dir.Path("src"));
        for (int i = 0; i < 12; ++i)
            dir.WriteFile("src/" + std::to_string(i) + ".pcm", std::vector<uint8_t>(640, 2));
        state.Counts.EncodedCount = state.Counts.FailedCount = 0;
        RunEncodeCommand(state);
        EXPECT_EQ(state.Counts.EncodedCount, 12);
        EXPECT_EQ(state.Batch.LastEnd.reason, "sources not reachable from this machine");
        EXPECT_EQ(state.Batch.LastEnd.recordsLeft, 1);  // plain/x.pcm
        std::filesystem::remove_all(dir.Path("src"));
        dir.WriteFile("jobs/job.mas", test::MasterFileBytes(0, records));
    }
}

// A claim sized by the work takes no more than its share of what is pending:
// the records from the first pending one on, divided among the runs at work
// (at least those of this machine, more when others hold more claimed
// records than that many batches), but never less work than its least: a
// small share of long sources is one or two records, not ten.
TEST_F(BatchRunTest, ClaimTakesItsShareOfWhatIsPending) {
    struct Case {
        int claimedByOthers;
        int pending;
        int32_t runsHere;
        int32_t batchOfOthers;
        int64_t leastBytes;  // every record's source has 100 bytes
        std::size_t taken;
    };
    const Case cases[] = {
        {0, 100, 4, 10, 0, 25},    // a quarter
        {0, 100, 1, 10, 0, 100},   // alone: all of it
        {60, 100, 4, 10, 0, 15},   // six batches of others at work: a seventh
        {0, 20, 4, 10, 0, 5},      // a share of 5 records is work enough
        {0, 20, 4, 10, 800, 8},    // but not when it comes to less than the least work
        {0, 100, 4, 10, 800, 25},  // which does not cut a larger share
        {0, 7, 4, 10, 0, 2},       // the end of a queue: a quarter, rounded up
        {0, 3, 4, 10, 0, 1},       // one record each
        {0, 7, 4, 10, 5000, 7},    // what there is, when all of it is less than the least
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.claimedByOthers) + " claimed, " + std::to_string(c.pending) +
                     " pending");
        auto records = test::NumberedRecords(c.claimedByOthers, StatusClaimed);
        const auto pending = test::NumberedRecords(c.pending, StatusPending);
        records.insert(records.end(), pending.begin(), pending.end());
        dir.WriteFile("job.mas", test::MasterFileBytes(0, records));
        ClaimLimit limit;
        limit.records = LargestBatchRecords;
        limit.sourceBytes = INT64_MAX;
        limit.shareAmong = c.runsHere;
        limit.batchOfOthers = c.batchOfOthers;
        limit.leastSourceBytes = c.leastBytes;
        ClaimedBatch batch;
        ASSERT_TRUE(WriteBackAndClaim(
                        state, {}, [&](bool) { return limit; }, {}, batch)
                        .ok());
        EXPECT_EQ(batch.records.size(), c.taken);
        EXPECT_EQ(batch.pendingLeft, c.pending - static_cast<int32_t>(c.taken));
        const auto contents = test::ReadMasterContents(dir.ReadFile("job.mas"));
        const auto claimed =
            std::count_if(contents.records.begin(), contents.records.end(),
                          [](const MasterRecord& r) { return r.status == StatusClaimed; });
        EXPECT_EQ(static_cast<std::size_t>(claimed), c.claimedByOthers + c.taken);
    }
}

// The least work of a shared claim grows with what claiming has cost (the
// wait behind other runs' holds and the hold): a run comes back to a crowded
// master file less often. It is never below a quarter second nor above the
// target work.
TEST(BatchPace, LeastWorkOfAClaimFollowsWhatClaimsCost) {
    using std::chrono::milliseconds;
    struct Case {
        std::vector<milliseconds> claims;  // what the run's claims took so far
        int64_t leastBytes;                // at 1 MB of sources a second
    };
    const Case cases[] = {
        {{}, 250000},
        {{milliseconds(5)}, 250000},
        {{milliseconds(100)}, 400000},
        {{milliseconds(100), milliseconds(300)}, 800000},  // the newer weighs half
        {{milliseconds(5000)}, 2000000},
    };
    for (const Case& c : cases) {
        BatchPace pace(4);
        EXPECT_EQ(pace.NextLimit(true).leastSourceBytes, 0);  // nothing measured yet
        pace.Encoded(1000000, std::chrono::seconds(1), 10);
        for (const milliseconds taken : c.claims)
            pace.Claimed(taken);
        const ClaimLimit limit = pace.NextLimit(true);
        EXPECT_NEAR(static_cast<double>(limit.leastSourceBytes), static_cast<double>(c.leastBytes),
                    1000.0)
            << c.claims.size() << " claims";
        EXPECT_EQ(limit.sourceBytes, 2000000);
        EXPECT_EQ(pace.NextLimit(false).shareAmong, 0);  // a local disk's claim has no share
    }
}

// A process that claims by the 10 records / 65 500 bytes rule and one that
// sizes its claims by the work share a master file: every source is encoded
// once, by one of them, and the finished file goes.
TEST_F(BatchRunTest, ClaimsByBytesAndByWorkShareAFileExactly) {
    for (int i = 0; i < 150; ++i)
        Queue(std::to_string(i) + ".pcm", 640 + 10 * static_cast<std::size_t>(i));
    test::ScriptedHost otherHost;
    test::RecordingLog otherLog;
    AppState other(otherHost);
    other.LogView = &otherLog;
    other.Batch.MasterMode = true;
    other.Busy = true;
    other.Batch.MasterFilePath = state.Batch.MasterFilePath;
    other.BuiltinCodec = state.BuiltinCodec;
    std::map<std::string, int> encodes;
    // Between two of our clips, the other process runs one of its batches as
    // the batch run's steps say: claim, encode each, write back.
    int steps = 0;
    host.onEvents = [&] {
        if (steps++ % 7 != 0)
            return;
        std::string rootDir;
        int32_t claimed = 0;
        ASSERT_TRUE(ClaimPendingRecords(other, rootDir, claimed).ok());
        for (other.CurrentIndex = 0; other.CurrentIndex < claimed; ++other.CurrentIndex) {
            MasterRecord& slot = other.Slots[static_cast<std::size_t>(other.CurrentIndex)];
            ++encodes[slot.path];
            const std::string source = SourcePathOf(slot.path, rootDir, other.Batch.MasterFilePath);
            slot.status = EncodeOneFile(other, source) == FileEncodeOutcome::Written ? StatusDone
                                                                                     : StatusFailed;
        }
        ASSERT_TRUE(WriteBackStatuses(other, claimed).ok());
    };
    state.Batch.Claims = BatchSizing::ByWork;
    state.Batch.WorkersHere = 3;  // a claim takes a third of what is pending, or its least work
    RunEncodeCommand(state);
    for (const std::string& name : Encoded())
        ++encodes[dir.Path("snd/" + name)];
    EXPECT_EQ(encodes.size(), 150u);
    for (const auto& [path, count] : encodes)
        EXPECT_EQ(count, 1) << path;
    EXPECT_GT(other.Counts.EncodedCount, 0);
    EXPECT_EQ(state.Counts.EncodedCount + other.Counts.EncodedCount, 150);
    EXPECT_FALSE(dir.Exists("job.mas"));
}

// Another machine may finish the queue and compact its file away while this
// one waits to write back (on a network file system the wait starts with a
// stale handle): once a run has reached its master file, a file that is gone
// leaves nothing to do.
TEST_F(BatchRunTest, MasterFileGoneAfterTheClaimEndsTheRunDone) {
    Queue("a.pcm");
    int holds = 0;
    state.FileHeld = [&](const std::string& path) {
        if (path == state.Batch.MasterFilePath && ++holds == 1)
            std::filesystem::remove(path);  // during the claim
    };
    RunEncodeCommand(state);
    EXPECT_EQ(state.Counts.EncodedCount, 1);
    EXPECT_TRUE(state.Batch.LastEnd.started);
    EXPECT_EQ(state.Batch.LastEnd.reason, "");
    EXPECT_EQ(state.Batch.LastEnd.recordsLeft, 0);
}

// A master file that the command found usable and that is gone by the first
// claim was finished by other runs in between; one never found is an error.
TEST_F(BatchRunTest, MasterFileGoneBeforeTheFirstClaimIsDoneOnlyWhenFoundBefore) {
    for (const bool foundUsable : {true, false}) {
        Queue("a.pcm");
        std::filesystem::remove(state.Batch.MasterFilePath);
        state.Batch.FoundUsable = foundUsable;
        RunEncodeCommand(state);
        EXPECT_EQ(state.Batch.LastEnd.reason.empty(), foundUsable) << state.Batch.LastEnd.reason;
        EXPECT_EQ(state.Batch.LastEnd.started, foundUsable);
        EXPECT_EQ(state.Counts.EncodedCount, 0);
    }
}

#ifdef QV_FAULT_INJECTION
// A master file that cannot be reached for a moment (its server away) is
// waited for; one that stays out of reach longer than the wait ends the run
// with the reason.
TEST_F(BatchRunTest, UnreachableMasterFileIsWaitedForWithinTheBound) {
    Queue("a.pcm");
    state.Unreachable.Wait = std::chrono::seconds(5);
    sys::InjectFault(sys::FaultKind::Open, 1, ENOTCONN);
    RunEncodeCommand(state);
    sys::ClearFaults();
    EXPECT_EQ(state.Counts.EncodedCount, 1);
    EXPECT_TRUE(state.Batch.LastEnd.reason.empty());
    EXPECT_FALSE(dir.Exists("job.mas"));
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "busy job.mas"), 1);

    // Out of reach for good: the opens' waits and the claim's own are one
    // wait, with one bound, and the run ends with the cause.
    Queue("b.pcm");
    host.calls.clear();
    state.Unreachable.Wait = std::chrono::milliseconds(300);
    sys::InjectFault(sys::FaultKind::Open, 1, ENOTCONN, 1 << 30);
    RunEncodeCommand(state);
    sys::ClearFaults();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"busy job.mas", "busy end"}));
    EXPECT_FALSE(state.Batch.LastEnd.started);
    EXPECT_EQ(state.Batch.LastEnd.error, ENOTCONN);
    EXPECT_TRUE(dir.Exists("job.mas"));
}

// A write-back that meets an unreachable master file is tried again, so the
// clips already written do not stay claimed.
TEST_F(BatchRunTest, WriteBackIsRetriedWhileTheMasterFileIsOutOfReach) {
    // Runs a batch of two sources in a fresh state; at the first hold of the
    // master file (the claim), onClaim is called with the opens counted.
    const auto run = [this](const std::function<void()>& onClaim, int& opensToWriteBack) {
        for (const char* name : {"a", "b"}) {
            std::filesystem::remove(dir.Path(std::string("snd/") + name + ".QV"));
            Queue(std::string(name) + ".pcm");
        }
        AppState fresh(host);
        fresh.LogView = &log;
        fresh.Batch.MasterMode = true;
        fresh.BuiltinCodec = state.BuiltinCodec;
        fresh.Batch.MasterFilePath = state.Batch.MasterFilePath;
        fresh.Unreachable.Wait = std::chrono::seconds(5);
        int holds = 0;
        int opensAtClaim = 0;
        fresh.FileHeld = [&](const std::string& path) {
            if (path != fresh.Batch.MasterFilePath)
                return;
            if (++holds == 1) {
                opensAtClaim = sys::CallCount(sys::FaultKind::Open);
                onClaim();
            } else if (holds == 2) {
                opensToWriteBack = sys::CallCount(sys::FaultKind::Open) - opensAtClaim;
            }
        };
        RunEncodeCommand(fresh);
        sys::ClearFaults();
        EXPECT_EQ(fresh.Counts.EncodedCount, 2);
        EXPECT_TRUE(fresh.Batch.LastEnd.reason.empty());
        EXPECT_FALSE(dir.Exists("job.mas"));  // both done: compacted away
    };
    int opensToWriteBack = 0;
    sys::ClearFaults();
    run([] {}, opensToWriteBack);
    ASSERT_GT(opensToWriteBack, 0);
    host.calls.clear();
    int ignored = 0;
    run([&] { sys::InjectFault(sys::FaultKind::Open, opensToWriteBack, ENOTCONN); }, ignored);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "busy job.mas"), 1);
}

// A claim whose write reports the server gone may have reached the file all
// the same: its records would stay claimed by no run. Once the file can be
// reached again, the run takes back those the file still has as claimed, at
// their place and with their path; a record another run finished meanwhile,
// or another record at that place, stays as the file has it.
TEST_F(BatchRunTest, ClaimWhoseWriteFailedIsSettledOnceTheFileIsBack) {
    struct Case {
        const char* what;
        // The statuses the file shows at the next hold, as the lost write and
        // other runs left them; a status below 0 stands for another record
        // put at that place, claimed.
        std::vector<int32_t> atNextHold;
        std::vector<std::string> encoded;
        std::vector<int32_t> left;  // the records left in the file, none when it is gone
    };
    const std::vector<Case> cases = {
        {"the write had landed",
         {StatusClaimed, StatusClaimed, StatusClaimed},
         {"a.pcm", "b.pcm", "c.pcm"},
         {}},
        {"the write was lost",
         {StatusPending, StatusPending, StatusPending},
         {"a.pcm", "b.pcm", "c.pcm"},
         {}},
        {"another run finished one, another record took one's place",
         {StatusClaimed, StatusDone, -1},
         {"a.pcm"},
         {StatusDone, StatusDone, StatusClaimed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir.Path("job.mas"));
        for (const char* name : {"a.pcm", "b.pcm", "c.pcm"})
            Queue(name);
        host.calls.clear();
        state.Counts.EncodedCount = 0;
        state.Unreachable.Wait = std::chrono::seconds(5);
        int holds = 0;
        state.FileHeld = [&](const std::string& path) {
            if (path != state.Batch.MasterFilePath)
                return;
            if (++holds == 1) {
                // The claim's write of the records it marked fails.
                sys::InjectFault(sys::FaultKind::Write, 1, ENOTCONN);
            } else if (holds == 2) {
                std::vector<uint8_t> bytes = dir.ReadFile("job.mas");
                for (int32_t i = 0; i < 3; ++i) {
                    uint8_t* record = bytes.data() + RecordOffset(i);
                    const int32_t status = c.atNextHold[static_cast<std::size_t>(i)];
                    if (status < 0)
                        record[0] ^= 1;  // another path
                    StoreStatus(record, status < 0 ? StatusClaimed : status);
                }
                dir.WriteFile("job.mas", bytes);
            }
        };
        RunEncodeCommand(state);
        sys::ClearFaults();
        state.FileHeld = nullptr;
        EXPECT_GE(holds, 3);
        EXPECT_EQ(Encoded(), c.encoded);
        if (c.left.empty()) {
            EXPECT_FALSE(dir.Exists("job.mas"));
        } else {
            EXPECT_EQ(test::StatusesOf(test::ReadMasterContents(dir.ReadFile("job.mas"))), c.left);
        }
    }
}

#endif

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
