// Scans over the records of a held master file, and the two tests of a
// record's status that the scans decide by.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "batch/master_io.h"
#include "batch/master_layout.h"
#include "encode/master_record.h"
#include "platform/shared_open.h"
#include "tests/batch/master_fixture.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

TEST(RecordStatusTests, AwaitingAResultAndKeptAreDecidedForEveryStatus) {
    struct Case {
        int32_t status;
        bool awaitsResult;
        bool kept;
    };
    const Case cases[] = {
        {StatusPending, true, true},
        {StatusClaimed, true, true},
        {StatusFailed, false, true},
        {StatusDone, false, false},
        {5, false, true},  // a damaged record's status: never claimed, never dropped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AwaitsResult(c.status), c.awaitsResult) << c.status;
        EXPECT_EQ(IsKept(c.status), c.kept) << c.status;
    }
}

class RecordScanTest : public ::testing::Test {
protected:
    // A master file of count pending records "/snd/N.wav", held with access
    // and no other writer.
    std::unique_ptr<BufferedFile> Held(int count, FileAccess access = FileAccess::ReadWrite) {
        dir.WriteFile("job.mas",
                      test::MasterFileBytes(0, test::NumberedRecords(count, StatusPending)));
        const FileSharing sharing =
            access == FileAccess::Read ? FileSharing::DenyWrite : FileSharing::DenyAll;
        SharedOpen opened = TryOpenShared(dir.Path("job.mas"), access, sharing);
        EXPECT_EQ(opened.status, OpenStatus::Opened);
        return std::move(opened.file);
    }
    std::vector<int32_t> Statuses() const {
        return test::StatusesOf(test::ReadMasterContents(dir.ReadFile("job.mas")));
    }

    test::TempDir dir;
    std::unique_ptr<RecordChunk> chunk = RecordChunk::Allocate();
};

TEST_F(RecordScanTest, VisitsEachRecordOnceInFileOrderWhateverTheChunks) {
    struct Case {
        int count;
        int32_t first;
    };
    // No records at all, one, a chunk's worth and one more, a short last
    // chunk, and starts inside, at the edge of and past the last chunk.
    const Case cases[] = {{0, 0},   {1, 0},    {58, 0},    {59, 0},
                          {130, 0}, {130, 57}, {130, 116}, {130, 130}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " records from " << c.first);
        auto file = Held(c.count);
        ASSERT_TRUE(file && chunk);
        std::vector<int32_t> positions;
        std::vector<int32_t> expected;
        for (int32_t position = c.first; position < c.count; ++position)
            expected.push_back(position);
        bool recordsAtTheirPositions = true;
        const MasterResult result =
            ScanRecords(*file, *chunk, c.first, c.count, [&](uint8_t* record, int32_t position) {
                positions.push_back(position);
                recordsAtTheirPositions =
                    recordsAtTheirPositions &&
                    StoredPath(record) == "/snd/" + std::to_string(position) + ".wav";
                return ScanStep::Next;
            });
        EXPECT_EQ(result, MasterResult{});
        EXPECT_EQ(positions, expected);
        EXPECT_TRUE(recordsAtTheirPositions);
    }
}

TEST_F(RecordScanTest, StopEndsTheScanBeforeTheNextChunkIsRead) {
    // 120 records in the file but 130 asked for: the third chunk (116 on)
    // cannot be read, so a scan that reads it fails.
    struct Case {
        int32_t stopAt;  // -1: never stops
        MasterOutcome outcome;
        int32_t lastVisited;
    };
    const Case cases[] = {
        {60, MasterOutcome::Done, 60},
        {115, MasterOutcome::Done, 115},  // the last record of a chunk
        {-1, MasterOutcome::NotRead, 115},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopAt);
        auto file = Held(120);
        ASSERT_TRUE(file && chunk);
        int32_t lastVisited = -1;
        const MasterResult result =
            ScanRecords(*file, *chunk, 0, 130, [&](uint8_t*, int32_t position) {
                lastVisited = position;
                return position == c.stopAt ? ScanStep::Stop : ScanStep::Next;
            });
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(lastVisited, c.lastVisited);
    }
}

TEST_F(RecordScanTest, ChunksTheVisitorChangedGoBackToTheirPlace) {
    auto file = Held(130);
    ASSERT_TRUE(file && chunk);
    const MasterResult result =
        ScanRecords(*file, *chunk, 0, 130, [](uint8_t* record, int32_t position) {
            // One change in each chunk: 0..57, 58..115, 116..129.
            switch (position) {
                case 10:  // changed in memory only: its chunk is not written
                    StoreStatus(record, StatusFailed);
                    return ScanStep::Next;
                case 60:
                    StoreStatus(record, StatusClaimed);
                    return ScanStep::StoreNext;
                case 120:
                    StoreStatus(record, StatusDone);
                    return ScanStep::StoreStop;
                case 121:
                    ADD_FAILURE() << "visited after the stop";
                    break;
                default:
                    break;
            }
            return ScanStep::Next;
        });
    EXPECT_EQ(result, MasterResult{});
    ASSERT_TRUE(file->Close());
    file.reset();
    std::vector<int32_t> expected(130, StatusPending);
    expected[60] = StatusClaimed;
    expected[120] = StatusDone;
    EXPECT_EQ(Statuses(), expected);

    // A chunk that cannot be written back fails the scan where it stands.
    auto readOnly = Held(130, FileAccess::Read);
    ASSERT_TRUE(readOnly);
    int32_t visited = 0;
    const MasterResult notWritten =
        ScanRecords(*readOnly, *chunk, 0, 130, [&visited](uint8_t*, int32_t) {
            ++visited;
            return ScanStep::StoreNext;
        });
    EXPECT_EQ(notWritten.outcome, MasterOutcome::NotWritten);
    EXPECT_NE(notWritten.error, 0);
    EXPECT_EQ(visited, 58);
}

}  // namespace
}  // namespace qv
