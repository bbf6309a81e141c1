#include "batch/batch_run.h"

#include <array>
#include <cerrno>
#include <span>

#include "batch/master_file.h"
#include "batch/master_io.h"
#include "encode/app_state.h"
#include "encode/encode_job.h"
#include "encode/shared_file.h"
#include "platform/paths.h"

namespace qv {

namespace {

// Claims the pending records of one loaded chunk into the slots from claimed on.
// Returns the new number claimed.
int32_t ClaimFromChunk(AppState& state, RecordChunk& chunk, int32_t claimed, int64_t& sourceBytes,
                       bool& changed) {
    for (int32_t i = 0; i < chunk.size() && claimed < SlotCount; ++i) {
        if (sourceBytes >= BatchSourceBytes)
            break;
        uint8_t* stored = chunk.Record(i);
        if (StoredStatus(stored) != StatusPending)
            continue;
        MasterRecord& slot = state.Slots[static_cast<std::size_t>(claimed++)];
        slot =
            ReadMasterRecord(std::span<const uint8_t, MasterRecordSize>(stored, MasterRecordSize));
        // The result goes back by index: take the record's real position, which
        // a damaged file's stored index need not be.
        slot.index = chunk.first() + i;
        StoreStatus(stored, StatusClaimed);
        sourceBytes += slot.sourceSize;
        changed = true;
    }
    return claimed;
}

void RecordResult(AppState& state, MasterRecord& slot, const std::string& source,
                  FileEncodeOutcome outcome) {
    if (state.EncodeAborted)
        return;  // the record is pending again when written back
    const bool written = outcome == FileEncodeOutcome::Written;
    slot.status = written || !FileExists(source) ? StatusDone : StatusFailed;
}

}  // namespace

std::string SourcePathOf(const std::string& recordPath, const std::string& rootDir,
                         const std::string& masterFilePath) {
    if (!rootDir.empty() && recordPath.compare(0, rootDir.size(), rootDir) == 0)
        return DirectoryOf(masterFilePath) + recordPath.substr(rootDir.size());
    if (!recordPath.empty() && recordPath.front() == PathSeparator)
        return recordPath;
    return DirectoryOf(masterFilePath) + recordPath;
}

MasterResult ClaimPendingRecords(AppState& state, std::string& rootDir, int32_t& claimed) {
    claimed = 0;
    if (state.MasterFilePath.empty())
        return {MasterOutcome::NotOpened, ENOENT};
    int error = 0;
    auto file = OpenShared(state, state.MasterFilePath, FileAccess::ReadWrite, FileSharing::DenyAll,
                           &error);
    if (!file)
        return {MasterOutcome::NotOpened, error};
    const MasterFileView view = InspectMasterFile(*file);
    if (view.shape == MasterShape::Empty)
        return {};
    if (const MasterResult usable = UsableShape(view, *file); !usable.ok())
        return usable;
    rootDir = view.header.rootDir;
    auto chunk = RecordChunk::Allocate();
    if (!chunk)
        return {MasterOutcome::NoMemory};
    int32_t taken = 0;
    int64_t sourceBytes = 0;
    for (int32_t first = std::max(view.header.nextIndex, 0);
         first < view.recordCount && taken < SlotCount && sourceBytes < BatchSourceBytes;
         first += chunk->size()) {
        bool changed = false;
        if (!chunk->Load(*file, first, view.recordCount))
            return {MasterOutcome::NotRead, file->lastError()};
        taken = ClaimFromChunk(state, *chunk, taken, sourceBytes, changed);
        if (changed && !chunk->Store(*file))
            return {MasterOutcome::NotWritten, file->lastError()};
    }
    if (!file->Close())
        return {MasterOutcome::NotWritten, file->lastError()};
    claimed = taken;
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

int32_t PendingRecordCount(AppState& state) {
    int32_t pending = 0;
    ForEachMasterRecord(state, [&](const MasterRecord& record) {
        pending += record.status == StatusPending ? 1 : 0;
    });
    return pending;
}

void RunMasterBatch(AppState& state) {
    state.MasterUnreadable = 0;
    StartRun(state, state.CountBatchLength ? PendingRecordCount(state) : 0);
    for (bool first = true; !state.EncodeAborted; first = false) {
        std::string rootDir;
        int32_t claimed = 0;
        const MasterResult claim = ClaimPendingRecords(state, rootDir, claimed);
        // Later, a master file that is gone was compacted away by its last record.
        state.MasterUnreadable = first && !claim.ok();
        if (claimed == 0)
            break;
        for (state.CurrentIndex = 0; state.CurrentIndex < claimed && !state.EncodeAborted;
             ++state.CurrentIndex) {
            MasterRecord& slot = state.Slots[static_cast<std::size_t>(state.CurrentIndex)];
            state.CurrentFileName = FileNameOfPath(slot.path);
            const std::string source = SourcePathOf(slot.path, rootDir, state.MasterFilePath);
            RecordResult(state, slot, source, EncodeOneFile(state, source));
        }
        WriteBackStatuses(state, claimed);
    }
    state.Busy = 0;
    if (state.AutoRunState == AutoRunRunning)
        state.AutoRunState = AutoRunDone;
}

}  // namespace qv
