#include "batch/master_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <optional>

#include "batch/master_io.h"
#include "encode/app_state.h"
#include "encode/report_error.h"
#include "encode/shared_file.h"
#include "encode/ui_host.h"
#include "platform/disk_space.h"
#include "platform/paths.h"

namespace qv {

namespace {

std::unique_ptr<BufferedFile> OpenMaster(AppState& state, FileAccess access, FileSharing sharing,
                                         int* error = nullptr) {
    if (state.Batch.MasterFilePath.empty()) {
        if (error)
            *error = ENOENT;
        return nullptr;
    }
    return OpenShared(state, state.Batch.MasterFilePath, access, sharing, error);
}

// The failure of an operation that could not open the master file.
MasterResult NotOpened(int error) {
    return {MasterOutcome::NotOpened, error};
}

// Walks from start past the records that are neither pending nor claimed;
// position gets the first one that is, or the record count. False when a
// chunk cannot be read.
bool SkipFinished(BufferedFile& file, RecordChunk& chunk, int32_t start, int32_t recordCount,
                  int32_t& position) {
    position = std::max(start, recordCount);
    const auto stopAtAwaiting = [&position](uint8_t* record, int32_t at) {
        if (!AwaitsResult(StoredStatus(record)))
            return ScanStep::Next;
        position = at;
        return ScanStep::Stop;
    };
    return ScanRecords(file, chunk, start, recordCount, stopAtAwaiting).ok();
}

// Moves the held file's nextIndex from where it stands past the records that
// are neither pending nor claimed. It may stand well before the first such
// record (a reset puts it at 0 below finished ones): it is caught up from
// there. The new nextIndex; the old one when nothing moved or it could not be
// written.
int32_t AdvanceHeld(BufferedFile& file, RecordChunk& chunk, const MasterFileView& view) {
    const int32_t nextIndex = view.header.nextIndex;
    int32_t position = nextIndex;
    if (!SkipFinished(file, chunk, nextIndex, view.recordCount, position) ||
        position == nextIndex || !WriteNextIndex(file, position))
        return nextIndex;
    return position;
}

}  // namespace

AddOutcome RecordFit(const std::string& sourcePath, const ClipDescription& description) {
    if (sourcePath.size() > MasterPathLimit)
        return AddOutcome::PathTooLong;
    if (description.Title.size() > MasterTextLimit || description.Author.size() > MasterTextLimit ||
        description.Copyright.size() > MasterTextLimit)
        return AddOutcome::TextTooLong;
    return AddOutcome::Added;
}

void ShowFailedWarning(AppState& state, std::string_view path) {
    state.Host.ShowMessageBox(
        "File " + FileNameOfPath(path) + " can't be encoded ( last encoding failed )", "Warning");
}

int64_t SourceSizeOf(AppState& state, const std::string& sourcePath, int* error) {
    auto source = OpenShared(state, sourcePath, FileAccess::Read, FileSharing::DenyNone, error);
    return source ? source->Length() : -1;
}

MasterRecord PendingRecord(const std::string& sourcePath, const ClipDescription& description,
                           int64_t sourceSize) {
    MasterRecord record;
    record.path = sourcePath;
    record.title = description.Title;
    record.author = description.Author;
    record.copyright = description.Copyright;
    record.copyByte = description.CopyByte;
    record.compressionType = description.CompressionType;
    record.status = StatusPending;
    // Sizes beyond the field are stored as the largest it holds.
    record.sourceSize = static_cast<int32_t>(std::clamp<int64_t>(sourceSize, 0, INT32_MAX));
    return record;
}

void WarnWhenDiskSpaceLow(AppState& state, const std::string& sourcePath, int64_t sourceSize) {
    if (DiskSpaceLow(ContainingFolder(sourcePath), sourceSize)) {
        ReportError(state, "It is possible that to encode file %s you will need more disk space.",
                    sourcePath);
    }
}

MasterCheck CheckMasterFile(AppState& state) {
    auto file = OpenMaster(state, FileAccess::Read, FileSharing::DenyNone);
    if (!file)
        return MasterCheck::NotOpened;
    const MasterFileView view = InspectMasterFile(*file);
    file.reset();
    switch (view.shape) {
        case MasterShape::Empty:
            return MasterCheck::NoRecords;
        case MasterShape::Valid:
            return view.recordCount > 0 ? MasterCheck::HasRecords : MasterCheck::NoRecords;
        case MasterShape::Invalid:
            break;
        case MasterShape::Unreadable:
            return MasterCheck::NotRead;
    }
    ShowErrorBox(state, "Incorrect Master File format.", {state.Batch.MasterFilePath, 0, {}});
    state.Batch.MasterFilePath.clear();
    return MasterCheck::NotAMasterFile;
}

AddResult AddMasterRecord(AppState& state, const std::string& sourcePath) {
    const std::string rootDir = DirectoryOf(state.Batch.MasterFilePath);
    // A folder too long for rootDir cannot start a new master file.
    if (rootDir.size() > MasterPathLimit && !FileExists(state.Batch.MasterFilePath))
        return {AddOutcome::FolderTooLong};
    int error = 0;
    auto master = OpenMaster(state, FileAccess::AppendCreate, FileSharing::DenyAll, &error);
    if (!master)
        return {AddOutcome::MasterNotOpened, error};
    int32_t index = 0;
    if (const AddResult prepared = PrepareAppend(*master, rootDir, index); !prepared.ok())
        return prepared;
    if (const AddOutcome fit = RecordFit(sourcePath, state.Entered); fit != AddOutcome::Added)
        return {fit};
    const int64_t size = SourceSizeOf(state, sourcePath, &error);
    if (size < 0)
        return {AddOutcome::SourceNotOpened, error};
    WarnWhenDiskSpaceLow(state, sourcePath, size);
    MasterRecord record = PendingRecord(sourcePath, state.Entered, size);
    record.index = index;
    record.convert = state.ConvertInputs;
    uint8_t bytes[MasterRecordSize];
    WriteMasterRecord(record, std::span<uint8_t, MasterRecordSize>(bytes));
    if (!AppendRecords(*master, index, bytes, 1) || !master->Close())
        return {AddOutcome::NotWritten, master->lastError()};
    return {};
}

RecordLookup FindMasterRecord(AppState& state, std::string_view key, bool byNameOnly,
                              BufferedFile* openFile) {
    std::unique_ptr<BufferedFile> opened;
    if (!openFile) {
        int error = 0;
        opened = OpenMaster(state, FileAccess::Read, FileSharing::DenyWrite, &error);
        if (!opened)
            return {NotOpened(error)};
        openFile = opened.get();
    }
    const RecordLookup notFound{{MasterOutcome::NoSuchRecord}};
    const MasterFileView view = InspectMasterFile(*openFile);
    if (view.shape == MasterShape::Empty)
        return notFound;
    if (const MasterResult usable = UsableShape(view, *openFile); !usable.ok())
        return {usable};
    if (view.recordCount == 0)
        return notFound;
    auto chunk = RecordChunk::Allocate();
    if (!chunk)
        return {{MasterOutcome::NoMemory}};
    std::optional<MasterRecord> found;
    const MasterResult scanned =
        ScanRecords(*openFile, *chunk, 0, view.recordCount, [&](uint8_t* stored, int32_t) {
            const std::string_view path = StoredPath(stored);
            const bool matches = byNameOnly ? FileNameOfPath(path) == key : path == key;
            if (!matches || !IsKept(StoredStatus(stored)))
                return ScanStep::Next;
            found = ReadMasterRecord(
                std::span<const uint8_t, MasterRecordSize>(stored, MasterRecordSize));
            return ScanStep::Stop;
        });
    if (!scanned.ok())
        return {scanned};
    if (!found)
        return notFound;
    opened.reset();
    if (!byNameOnly && found->status == StatusFailed)
        ShowFailedWarning(state, found->path);
    return {{}, found->index};
}

MasterResult SetRecordStatus(AppState& state, int32_t status, int32_t index) {
    const RecordStatusChange change{index, status};
    return SetRecordStatuses(state, std::span<const RecordStatusChange>(&change, 1));
}

MasterResult StoreStatusesHeld(BufferedFile& file, const MasterFileView& view, RecordChunk& chunk,
                               std::span<const RecordStatusChange> changes, int32_t advanceStart,
                               int32_t& nextIndex) {
    nextIndex = view.header.nextIndex;
    MasterResult result;
    const auto failed = [&result](MasterResult why) {
        if (result.ok())
            result = why;
    };
    bool finishedAtNext = false;
    for (const RecordStatusChange& change : changes) {
        if (change.index < 0 || change.index >= view.recordCount) {
            failed({MasterOutcome::NoSuchRecord});
            continue;
        }
        uint8_t bytes[4];
        StoreInt32(bytes, change.status);
        const int64_t offset =
            RecordOffset(change.index) + static_cast<int64_t>(master_field::Status);
        if (file.Seek(offset, SeekOrigin::Begin) != offset || file.Write(bytes, 4) != 4) {
            failed({MasterOutcome::NotWritten, file.lastError()});
            continue;
        }
        finishedAtNext = finishedAtNext ||
                         (change.index == view.header.nextIndex && change.status == StatusDone);
    }
    // A finished record at nextIndex, or the caller's advance, moves nextIndex
    // past every finished record after it while the file is still held.
    if (finishedAtNext || (advanceStart >= 0 && view.header.nextIndex <= advanceStart))
        nextIndex = AdvanceHeld(file, chunk, view);
    return result;
}

MasterResult SetRecordStatuses(AppState& state, std::span<const RecordStatusChange> changes,
                               int32_t advanceStart) {
    int error = 0;
    auto file = OpenMaster(state, FileAccess::ReadWrite, FileSharing::DenyAll, &error);
    if (!file)
        return NotOpened(error);
    const MasterFileView view = InspectMasterFile(*file);
    if (const MasterResult usable = UsableShape(view, *file); !usable.ok())
        return usable;
    auto chunk = RecordChunk::Allocate();
    if (!chunk)
        return {MasterOutcome::NoMemory};
    int32_t moved = view.header.nextIndex;
    const MasterResult result =
        StoreStatusesHeld(*file, view, *chunk, changes, advanceStart, moved);
    if (!file->Close())
        return {MasterOutcome::NotWritten, file->lastError()};
    if (moved == view.recordCount && moved != view.header.nextIndex)
        CompactMasterFile(state);
    return result;
}

MasterResult DeleteMasterRecord(AppState& state, int32_t index) {
    return SetRecordStatus(state, StatusDone, index);
}

void AdvanceNextIndex(AppState& state, int32_t start) {
    auto file = OpenMaster(state, FileAccess::ReadWrite, FileSharing::DenyWrite);
    if (!file)
        return;
    const MasterFileView view = InspectMasterFile(*file);
    // nextIndex beyond start: another process has moved it meanwhile.
    if (view.shape != MasterShape::Valid || start < 0 || start >= view.recordCount ||
        view.header.nextIndex > start)
        return;
    auto chunk = RecordChunk::Allocate();
    if (!chunk)
        return;
    const int32_t moved = AdvanceHeld(*file, *chunk, view);
    if (!file->Close() || moved == view.header.nextIndex)
        return;
    if (moved == view.recordCount)
        CompactMasterFile(state);
}

MasterResult ResetMasterFile(AppState& state) {
    int error = 0;
    auto file = OpenMaster(state, FileAccess::ReadWrite, FileSharing::DenyAll, &error);
    if (!file)
        return NotOpened(error);
    const MasterFileView view = InspectMasterFile(*file);
    if (view.shape == MasterShape::Empty ||
        (view.shape == MasterShape::Valid && view.recordCount == 0))
        return {MasterOutcome::NoRecords};
    if (const MasterResult usable = UsableShape(view, *file); !usable.ok())
        return usable;
    auto chunk = RecordChunk::Allocate();
    if (!chunk)
        return {MasterOutcome::NoMemory};
    if (!WriteNextIndex(*file, 0))
        return {MasterOutcome::NotWritten, file->lastError()};
    // Every chunk goes back, whether or not it held a record to change.
    const MasterResult scanned =
        ScanRecords(*file, *chunk, 0, view.recordCount, [](uint8_t* stored, int32_t) {
            if (IsKept(StoredStatus(stored)))
                StoreStatus(stored, StatusPending);
            return ScanStep::StoreNext;
        });
    if (!scanned.ok())
        return scanned;
    if (!file->Close())
        return {MasterOutcome::NotWritten, file->lastError()};
    return {};
}

MasterResult ForEachMasterRecord(AppState& state,
                                 const std::function<void(const MasterRecord&)>& visit) {
    int error = 0;
    auto file = OpenMaster(state, FileAccess::Read, FileSharing::DenyWrite, &error);
    if (!file)
        return NotOpened(error);
    const MasterFileView view = InspectMasterFile(*file);
    if (view.shape == MasterShape::Empty)
        return {};
    if (const MasterResult usable = UsableShape(view, *file); !usable.ok())
        return usable;
    auto chunk = RecordChunk::Allocate();
    if (!chunk)
        return {MasterOutcome::NoMemory};
    return ScanRecords(*file, *chunk, 0, view.recordCount, [&visit](uint8_t* stored, int32_t) {
        visit(
            ReadMasterRecord(std::span<const uint8_t, MasterRecordSize>(stored, MasterRecordSize)));
        return ScanStep::Next;
    });
}

}  // namespace qv
