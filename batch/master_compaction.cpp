// CompactMasterFile: the master file is rewritten without its done records into
// the temporary file, which is flushed to the disk and renamed over the master
// file in one step, so a crash at any moment leaves the old or the new file.
#include <sys/stat.h>

#include <memory>

#include "batch/master_file.h"
#include "batch/master_io.h"
#include "encode/app_state.h"
#include "encode/shared_file.h"
#include "platform/paths.h"

namespace qv {

namespace {

enum class CopyResult { Copied, RecordLive, Failed };

bool CopyHeader(BufferedFile& master, BufferedFile& temp) {
    uint8_t header[MasterHeaderSize];
    if (master.Seek(0, SeekOrigin::Begin) != 0 ||
        master.Read(header, MasterHeaderSize) != MasterHeaderSize)
        return false;
    StoreInt32(header + master_field::NextIndex, 0);
    return temp.Write(header, MasterHeaderSize) == MasterHeaderSize;
}

// Copies the header with nextIndex 0 and every record that is not done,
// renumbered from 0; kept gets their count. Stops at a pending or claimed
// record: a batch or a lookup may hold its position.
CopyResult CopyKeptRecords(BufferedFile& master, int32_t recordCount, BufferedFile& temp,
                           RecordChunk& chunk, int32_t& kept) {
    kept = 0;
    if (!CopyHeader(master, temp))
        return CopyResult::Failed;
    for (int32_t first = 0; first < recordCount; first += chunk.size()) {
        if (!chunk.Load(master, first, recordCount))
            return CopyResult::Failed;
        for (int32_t i = 0; i < chunk.size(); ++i) {
            uint8_t* record = chunk.Record(i);
            const int32_t status = StoredStatus(record);
            if (status == StatusPending || status == StatusClaimed)
                return CopyResult::RecordLive;
            if (status == StatusDone)
                continue;
            StoreIndex(record, kept++);
            if (temp.Write(record, MasterRecordSize) != MasterRecordSize)
                return CopyResult::Failed;
        }
    }
    return CopyResult::Copied;
}

// The new file gets the permissions of the one it replaces.
void KeepPermissions(BufferedFile& master, PendingFile& temp) {
    struct stat info {};
    if (::fstat(master.descriptor(), &info) == 0)
        temp.SetMode(info.st_mode & 0777);
}

}  // namespace

int32_t CompactMasterFile(AppState& state) {
    if (state.MasterFilePath.empty())
        return -1;
    const std::string& masterPath = state.MasterFilePath;
    const std::string tempPath = DirectoryOf(masterPath) + std::string(CompactionTempName);
    // The temporary file is taken first and held to the end: a second compaction
    // waits for it and then reads the file this one wrote.
    auto temp = CreatePending(state, masterPath, tempPath);
    if (!temp)
        return -1;
    // The master file stays held until it has been replaced or deleted, so no
    // record written to it meanwhile can be lost.
    auto master = OpenShared(state, masterPath, FileAccess::Read, FileSharing::DenyWrite);
    const MasterFileView view = master ? InspectMasterFile(*master) : MasterFileView{};
    if (view.shape == MasterShape::Empty ||
        (view.shape == MasterShape::Valid && view.recordCount == 0)) {
        temp->Abandon();
        return 0;
    }
    auto chunk = RecordChunk::Allocate();
    int32_t kept = 0;
    const CopyResult copied =
        view.shape == MasterShape::Valid && chunk
            ? CopyKeptRecords(*master, view.recordCount, temp->file(), *chunk, kept)
            : CopyResult::Failed;
    if (copied != CopyResult::Copied) {
        temp->Abandon();
        return copied == CopyResult::RecordLive ? 0 : -1;
    }
    if (kept == 0) {
        // Every record is finished: the master file goes.
        const DeleteResult deleted = DeleteFileRetry(masterPath);
        temp->Abandon();
        return deleted.ok() ? 0 : -1;
    }
    KeepPermissions(*master, *temp);
    if (!temp->Commit().ok()) {
        temp->Abandon();
        return -1;
    }
    return 0;
}

}  // namespace qv
