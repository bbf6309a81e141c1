// How often the work holds the master file: on a network file system every
// hold costs round trips, so many sources are queued under one hold and a
// batch of records is claimed and written back under one each.
#include <gtest/gtest.h>

#include <filesystem>

#include "batch/encode_command.h"
#include "batch/master_file.h"
#include "encode/app_state.h"
#include "tests/batch/master_fixture.h"
#include "tests/support/fake_codec.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

class MasterHolds : public ::testing::Test {
protected:
    MasterHolds() {
        state.Batch.MasterFilePath = dir.Path("job.mas");
        state.FileHeld = [this](const std::string& path) {
            holds += path == state.Batch.MasterFilePath;
        };
        std::filesystem::create_directory(dir.Path("snd"));
    }

    std::vector<std::string> Sources(int count) {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            const std::string name = "snd/" + std::to_string(i) + ".pcm";
            dir.WriteFile(name, std::vector<uint8_t>(640, static_cast<uint8_t>(i)));
            paths.push_back(dir.Path(name));
        }
        return paths;
    }

    test::TempDir dir;
    test::ScriptedHost host;
    test::RecordingLog log;
    AppState state{host};
    int holds = 0;
};

TEST_F(MasterHolds, TwoHundredSourcesAreQueuedUnderOneHold) {
    const auto sources = Sources(200);
    std::vector<AddResult> outcomes;
    CheckMasterFile(state);  // as qv master add does first
    ASSERT_TRUE(AddMasterRecords(state, sources, outcomes).ok());
    EXPECT_LE(holds, 3);
    EXPECT_EQ(outcomes, std::vector<AddResult>(200, {AddOutcome::Added}));
    const auto contents = test::ReadMasterContents(dir.ReadFile("job.mas"));
    ASSERT_EQ(contents.records.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        const MasterRecord& record = contents.records[static_cast<std::size_t>(i)];
        EXPECT_EQ(record.path, sources[static_cast<std::size_t>(i)]);
        EXPECT_EQ(record.index, i);
        EXPECT_EQ(record.sourceSize, 640);
        EXPECT_EQ(record.status, StatusPending);
    }
}

TEST_F(MasterHolds, QueuedSourcesAreFoundAsLookupsOneByOneWouldFindThem) {
    const auto sources = Sources(4);
    dir.WriteFile(
        "job.mas",
        test::MasterFileBytes(
            0, {{sources[0], StatusPending}, {sources[1], StatusFailed}, {sources[2], StatusDone}},
            dir.path() + "/"));
    state.Entered.Title = "new";
    const std::vector<std::string> given = {sources[0], sources[1], sources[2],
                                            sources[3], sources[3], dir.Path("snd/missing.pcm")};
    std::vector<AddResult> outcomes;
    ASSERT_TRUE(AddMasterRecords(state, given, outcomes).ok());
    EXPECT_EQ(holds, 1);
    EXPECT_EQ(outcomes, (std::vector<AddResult>{{AddOutcome::Queued},
                                                {AddOutcome::QueuedFailed},
                                                {AddOutcome::Added},
                                                {AddOutcome::Added},
                                                {AddOutcome::Queued},
                                                {AddOutcome::SourceNotOpened, ENOENT}}));
    EXPECT_EQ(host.calls,
              std::vector<std::string>{
                  "message Warning: File 1.pcm can't be encoded ( last encoding failed )"});
    const auto contents = test::ReadMasterContents(dir.ReadFile("job.mas"));
    ASSERT_EQ(contents.records.size(), 5u);
    EXPECT_EQ(contents.records[3].path, sources[2]);  // a done record's source is queued again
    EXPECT_EQ(contents.records[4].path, sources[3]);
    EXPECT_EQ(contents.records[4].index, 4);
    EXPECT_EQ(contents.records[4].title, "new");
}

// The write-back of a batch and the claim of the next share one hold; the
// last write-back finds nothing to claim and the compaction takes one more.
TEST_F(MasterHolds, EachBatchHoldsTheFileOnceAndTheLastOneCompacts) {
    struct Case {
        BatchSizing sizing;
        int sources;
        int sourceBytes;
        int batches;
    };
    const Case cases[] = {
        {BatchSizing::ByBytes, 25, 640, 3},   // 10, 10, 5
        {BatchSizing::ByBytes, 4, 30000, 2},  // 30 000 + 30 000 + 30 000 reach 65 500
        // The first batch is the local disk's and measures the speed; two
        // seconds at the speed measured hold all the rest.
        {BatchSizing::ByWork, 25, 640, 2},
        {BatchSizing::ByWork, 60, 16000, 2},  // 5 (65 500 bytes), then 55
    };
    test::FakeCodecLog codecLog;
    state.BuiltinCodec = [&] { return std::make_unique<test::FakeCodec>(codecLog, 160, 20); };
    state.LogView = &log;
    state.Batch.MasterMode = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sources) + " sources of " + std::to_string(c.sourceBytes));
        std::vector<std::string> paths;
        for (int i = 0; i < c.sources; ++i) {
            const std::string name = "snd/" + std::to_string(i) + ".pcm";
            dir.WriteFile(name, std::vector<uint8_t>(static_cast<std::size_t>(c.sourceBytes), 0));
            paths.push_back(dir.Path(name));
        }
        std::vector<AddResult> outcomes;
        ASSERT_TRUE(AddMasterRecords(state, paths, outcomes).ok());
        state.Batch.Claims = c.sizing;
        state.Counts.EncodedCount = 0;
        holds = 0;
        RunEncodeCommand(state);
        EXPECT_EQ(state.Counts.EncodedCount, c.sources);
        EXPECT_FALSE(dir.Exists("job.mas"));
        EXPECT_EQ(holds, c.batches + 1 + 1);
    }
}

}  // namespace
}  // namespace qv
