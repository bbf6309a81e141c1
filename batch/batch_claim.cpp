// Claiming batches of pending records and writing their results back.
#include <algorithm>
#include <array>
#include <cerrno>
#include <span>

#include "batch/batch_run.h"
#include "batch/master_file.h"
#include "batch/master_io.h"
#include "encode/app_state.h"
#include "encode/shared_file.h"

namespace qv {

namespace {

// The records a claim with a share rule may take when remaining records from
// the first pending one on are still to be done and othersClaimed are held
// by runs at work.
int32_t ShareOfPending(const ClaimLimit& limit, int32_t remaining, int32_t othersClaimed) {
    const int32_t batchOfOthers = std::max(limit.batchOfOthers, 1);
    const int32_t runs =
        std::max(limit.shareAmong, 1 + (othersClaimed + batchOfOthers / 2) / batchOfOthers);
    const int32_t share = (remaining + runs - 1) / runs;
    return std::min(limit.records, std::max(SlotCount, share));
}

// Claims, in the held file from record start on, the pending records limit
// allows into batch, passing over those in passedOver.
MasterResult ClaimHeld(BufferedFile& file, RecordChunk& chunk, int32_t recordCount, int32_t start,
                       const ClaimLimit& limit, const std::set<int32_t>& passedOver,
                       ClaimedBatch& batch) {
    int32_t capacity = limit.shareAmong > 0 ? -1 : limit.records;  // -1: set at the first pending
    int32_t othersClaimed = 0;
    int32_t passed = 0;
    int64_t sourceBytes = 0;
    const auto full = [&] {
        return (capacity >= 0 && static_cast<int32_t>(batch.records.size()) >= capacity) ||
               sourceBytes >= limit.sourceBytes;
    };
    int32_t position = std::max(start, 0);  // the first record the claim has not looked at
    if (!full()) {
        const MasterResult scanned =
            ScanRecords(file, chunk, position, recordCount, [&](uint8_t* stored, int32_t at) {
                position = at + 1;
                const int32_t status = StoredStatus(stored);
                batch.liveSeen = batch.liveSeen || AwaitsResult(status);
                othersClaimed += status == StatusClaimed;
                if (status != StatusPending || passedOver.count(at)) {
                    passed += status == StatusPending;
                    return ScanStep::Next;
                }
                if (capacity < 0)
                    capacity = ShareOfPending(limit, recordCount - at, othersClaimed);
                MasterRecord record = ReadMasterRecord(
                    std::span<const uint8_t, MasterRecordSize>(stored, MasterRecordSize));
                // The result goes back by index: take the record's real position,
                // which a damaged file's stored index need not be.
                record.index = at;
                record.status = StatusPending;
                sourceBytes += record.sourceSize;
                batch.records.push_back(std::move(record));
                StoreStatus(stored, StatusClaimed);
                return full() ? ScanStep::StoreStop : ScanStep::StoreNext;
            });
        if (!scanned.ok())
            return scanned;
    }
    batch.pendingLeft = passed + (recordCount - position);
    return {};
}

std::vector<RecordStatusChange> ResultsOf(const std::vector<MasterRecord>& records) {
    std::vector<RecordStatusChange> changes;
    changes.reserve(records.size());
    for (const MasterRecord& record : records)
        changes.push_back({record.index, record.status});
    return changes;
}

}  // namespace

MasterResult WriteBackAndClaim(AppState& state, const std::vector<MasterRecord>& finished,
                               const ClaimLimitFor& limitFor, const std::set<int32_t>& passedOver,
                               ClaimedBatch& next) {
    next = ClaimedBatch();
    if (state.Batch.MasterFilePath.empty())
        return {MasterOutcome::NotOpened, ENOENT};
    int error = 0;
    auto file = OpenShared(state, state.Batch.MasterFilePath, FileAccess::ReadWrite,
                           FileSharing::DenyAll, &error);
    if (!file)
        return {MasterOutcome::NotOpened, error};
    const MasterFileView view = InspectMasterFile(*file);
    if (view.shape == MasterShape::Empty && finished.empty())
        return {};
    if (const MasterResult usable = UsableShape(view, *file); !usable.ok())
        return usable;
    auto chunk = RecordChunk::Allocate();
    if (!chunk)
        return {MasterOutcome::NoMemory};
    int32_t nextIndex = view.header.nextIndex;
    MasterResult result;
    if (!finished.empty()) {
        const auto changes = ResultsOf(finished);
        result = StoreStatusesHeld(*file, view, *chunk, changes, finished.front().index, nextIndex);
    }
    if (result.ok() && limitFor) {
        next.rootDir = view.header.rootDir;
        result = ClaimHeld(*file, *chunk, view.recordCount, nextIndex,
                           limitFor(file->sharedAcrossMachines()), passedOver, next);
    }
    if (!file->Close() && result.ok())
        result = {MasterOutcome::NotWritten, file->lastError()};
    if (!result.ok()) {
        next.records.clear();
        return result;
    }
    // Nothing left to claim or to wait for: the finished records go. A claim
    // that looked at every record after nextIndex and met none pending or
    // claimed says so, as does nextIndex moved to the end.
    const bool nothingLive =
        limitFor ? !next.liveSeen
                 : nextIndex == view.recordCount && nextIndex != view.header.nextIndex;
    if (nothingLive && view.recordCount > 0)
        CompactMasterFile(state);
    return {};
}

MasterResult ClaimPendingRecords(AppState& state, std::string& rootDir, int32_t& claimed) {
    claimed = 0;
    ClaimedBatch batch;
    const MasterResult result = WriteBackAndClaim(
        state, {}, [](bool) { return ClaimLimit(); }, {}, batch);
    if (!result.ok())
        return result;
    rootDir = batch.rootDir;
    claimed = static_cast<int32_t>(batch.records.size());
    std::copy(batch.records.begin(), batch.records.end(), state.Slots.begin());
    return {};
}

MasterResult WriteBackStatuses(AppState& state, int32_t count) {
    if (count <= 0)
        return {};
    // All statuses and the advance under one hold of the file: workers sharing
    // a master file meet its lock less often.
    std::array<RecordStatusChange, SlotCount> changes;
    for (int32_t i = 0; i < count; ++i) {
        const MasterRecord& slot = state.Slots[static_cast<std::size_t>(i)];
        changes[static_cast<std::size_t>(i)] = {slot.index, slot.status};
    }
    return SetRecordStatuses(
        state, std::span<const RecordStatusChange>(changes.data(), static_cast<std::size_t>(count)),
        state.Slots[0].index);
}

}  // namespace qv
