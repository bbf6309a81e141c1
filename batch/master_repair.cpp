// Repairing a master file whose last record was cut short: by a process that
// died while appending, or by a mount that dropped. Only that shape is
// repaired: a valid header, whole records that all look as written, and a
// partial record at the end.
#include <memory>

#include "batch/master_file.h"
#include "batch/master_io.h"
#include "encode/app_state.h"
#include "encode/shared_file.h"

namespace qv {

namespace {

bool HasZeroByte(const uint8_t* field, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (field[i] == 0)
            return true;
    }
    return false;
}

// A whole record as the system writes it: a known status, its own position as
// its index, a copy flag of 0 or 1, and every text ended within its field.
bool LooksWritten(const uint8_t* record, int32_t position) {
    const int32_t status = StoredStatus(record);
    const bool knownStatus = status == StatusPending || status == StatusClaimed ||
                             status == StatusFailed || status == StatusDone;
    return knownStatus && LoadInt32(record + master_field::Index) == position &&
           record[master_field::CopyByte] <= 1 &&
           HasZeroByte(record + master_field::Path, master_field::PathSize) &&
           HasZeroByte(record + master_field::Title, master_field::TextSize) &&
           HasZeroByte(record + master_field::Author, master_field::TextSize) &&
           HasZeroByte(record + master_field::Copyright, master_field::TextSize);
}

// The length of the partial record at the end of an open master file: 0 when
// it ends with a whole record, -1 when it is not a master file that merely
// lost the end of its last record (or cannot be read).
int64_t PartialTailOf(BufferedFile& file) {
    const int64_t size = file.Length();
    if (size < MasterHeaderSize)
        return -1;
    const int64_t tail = (size - MasterHeaderSize) % MasterRecordSize;
    if (tail == 0)
        return 0;
    uint8_t bytes[MasterHeaderSize];
    if (file.Seek(0, SeekOrigin::Begin) != 0 ||
        file.Read(bytes, MasterHeaderSize) != MasterHeaderSize)
        return -1;
    const MasterHeader header = ReadMasterHeader(std::span<const uint8_t, MasterHeaderSize>(bytes));
    if (!IsValidMasterShape(size - tail, header))
        return -1;
    auto chunk = RecordChunk::Allocate();
    const auto recordCount = static_cast<int32_t>(RecordCountOfSize(size - tail));
    if (!chunk)
        return -1;
    bool allWritten = true;
    const MasterResult scanned =
        ScanRecords(file, *chunk, 0, recordCount, [&allWritten](uint8_t* record, int32_t position) {
            allWritten = LooksWritten(record, position);
            return allWritten ? ScanStep::Next : ScanStep::Stop;
        });
    return scanned.ok() && allWritten ? tail : -1;
}

}  // namespace

bool HasPartialLastRecord(AppState& state) {
    auto file =
        OpenShared(state, state.Batch.MasterFilePath, FileAccess::Read, FileSharing::DenyWrite);
    return file && PartialTailOf(*file) > 0;
}

RepairResult RepairMasterFile(AppState& state, int64_t& removedBytes) {
    removedBytes = 0;
    auto file =
        OpenShared(state, state.Batch.MasterFilePath, FileAccess::ReadWrite, FileSharing::DenyAll);
    if (!file)
        return RepairResult::NotOpened;
    const int64_t tail = PartialTailOf(*file);
    if (tail < 0)
        return RepairResult::NotRepairable;
    if (tail == 0)
        return RepairResult::Whole;
    const int64_t size = file->Length();
    if (!file->Truncate(size - tail) || !file->Close())
        return RepairResult::NotWritten;
    removedBytes = tail;
    return RepairResult::Repaired;
}

}  // namespace qv
