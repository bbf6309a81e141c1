// CompactMasterFile: the master file is rewritten without its done records into
// the temporary file, which is flushed to the disk and renamed over the master
// file in one step, so a crash at any moment leaves the old or the new file.
#include <cerrno>
#include <memory>

#include "batch/master_file.h"
#include "batch/master_io.h"
#include "encode/app_state.h"
#include "encode/shared_file.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace qv {

namespace {

enum class CopyResult { Copied, RecordAwaitsResult, NotRead, NotWritten };

CopyResult CopyHeader(BufferedFile& master, BufferedFile& temp) {
    uint8_t header[MasterHeaderSize];
    if (master.Seek(0, SeekOrigin::Begin) != 0 ||
        master.Read(header, MasterHeaderSize) != MasterHeaderSize)
        return CopyResult::NotRead;
    StoreInt32(header + master_field::NextIndex, 0);
    if (temp.Write(header, MasterHeaderSize) != MasterHeaderSize)
        return CopyResult::NotWritten;
    return CopyResult::Copied;
}

// Copies the header with nextIndex 0 and every record that is not done,
// renumbered from 0; kept gets their count. Stops at a pending or claimed
// record: a batch or a lookup may hold its position.
CopyResult CopyKeptRecords(BufferedFile& master, int32_t recordCount, BufferedFile& temp,
                           RecordChunk& chunk, int32_t& kept) {
    kept = 0;
    if (const CopyResult header = CopyHeader(master, temp); header != CopyResult::Copied)
        return header;
    CopyResult copied = CopyResult::Copied;
    const MasterResult scanned =
        ScanRecords(master, chunk, 0, recordCount, [&](uint8_t* record, int32_t) {
            const int32_t status = StoredStatus(record);
            if (AwaitsResult(status)) {
                copied = CopyResult::RecordAwaitsResult;
                return ScanStep::Stop;
            }
            if (!IsKept(status))
                return ScanStep::Next;
            StoreIndex(record, kept++);
            if (temp.Write(record, MasterRecordSize) == MasterRecordSize)
                return ScanStep::Next;
            copied = CopyResult::NotWritten;
            return ScanStep::Stop;
        });
    return scanned.ok() ? copied : CopyResult::NotRead;
}

// Copies what a compaction keeps of the held master file into temp; kept gets
// the number of records copied, or -1 when the file is to be left as it is
// (it holds no records, or one awaiting its result).
MasterResult CopyToTemporary(BufferedFile& master, BufferedFile& temp, int32_t& kept) {
    kept = -1;
    const MasterFileView view = InspectMasterFile(master);
    if (view.shape == MasterShape::Empty)
        return {};
    if (const MasterResult usable = UsableShape(view, master); !usable.ok())
        return usable;
    if (view.recordCount == 0)
        return {};
    auto chunk = RecordChunk::Allocate();
    if (!chunk)
        return {MasterOutcome::NoMemory};
    int32_t copied = 0;
    switch (CopyKeptRecords(master, view.recordCount, temp, *chunk, copied)) {
        case CopyResult::Copied:
            kept = copied;
            return {};
        case CopyResult::RecordAwaitsResult:
            return {};
        case CopyResult::NotRead:
            return {MasterOutcome::NotRead, master.lastError()};
        case CopyResult::NotWritten:
            break;
    }
    return {MasterOutcome::NotWritten, temp.lastError()};
}

}  // namespace

MasterResult CompactMasterFile(AppState& state) {
    if (state.Batch.MasterFilePath.empty())
        return {MasterOutcome::NotOpened, ENOENT};
    // Through a link, the file it names is rewritten (the temporary file goes
    // beside it) or deleted; the link stays.
    const std::string masterPath = FileNamedBy(state.Batch.MasterFilePath);
    // A file of several names is left whole, finished records and all: a new
    // file in its place, or deleting one name, would part the names.
    if (const int refusal = RewriteRefusal(masterPath))
        return {MasterOutcome::NotWritten, refusal};
    const std::string tempPath = DirectoryOf(masterPath) + std::string(CompactionTempName);
    // The temporary file is taken first and held to the end: a second compaction
    // waits for it and then reads the file this one wrote.
    int error = 0;
    auto temp = CreatePending(state, masterPath, tempPath, &error);
    if (!temp)
        return {MasterOutcome::NotWritten, error};
    // The master file stays held until it has been replaced or deleted, so no
    // record written to it meanwhile can be lost.
    auto master = OpenShared(state, masterPath, FileAccess::Read, FileSharing::DenyWrite, &error);
    int32_t kept = 0;
    const MasterResult copied = master ? CopyToTemporary(*master, temp->file(), kept)
                                       : MasterResult{MasterOutcome::NotOpened, error};
    if (!copied.ok() || kept < 0) {
        temp->Abandon();
        return copied;
    }
    if (kept == 0) {
        // Every record is finished: the master file goes.
        const DeleteResult deleted = DeleteFileRetry(masterPath);
        temp->Abandon();
        if (!deleted.ok())
            return {MasterOutcome::NotDeleted, deleted.error};
        return {};
    }
    if (const CommitResult committed = temp->Commit(); !committed.ok()) {
        temp->Abandon();
        return {MasterOutcome::NotWritten, committed.error};
    }
    return {};
}

}  // namespace qv
