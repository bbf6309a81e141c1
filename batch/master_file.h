// The record operations on the current master file (the state's Batch.MasterFilePath).
// Each opens the file with its own access and sharing mode, waiting through the
// host while another process holds it, and closes it before returning. A file
// that is not a master file is never written to: the operations then fail.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/master_layout.h"
#include "batch/master_results.h"
#include "encode/master_record.h"

namespace qv {

struct AppState;
struct ClipDescription;
class BufferedFile;

// The temporary file of a compaction, in the master file's folder.
inline constexpr std::string_view CompactionTempName = "tm00012.tmp";

enum class MasterCheck {
    HasRecords,      // a master file with at least one record
    NoRecords,       // an empty file, or a header without records: records may be added
    NotOpened,       // missing, or the wait for it was cancelled
    NotRead,         // its length or header could not be read
    NotAMasterFile,  // the message was shown and MasterFilePath cleared
};

// Validates the master file the user picked. A file that is not a master file
// gets the "Incorrect Master File format." message and clears MasterFilePath.
MasterCheck CheckMasterFile(AppState& state);

// Appends a pending record for sourcePath described by state.Entered, creating
// the file when missing. Fails when the master file cannot be opened or is not
// one, the path or a text is too long, or the source cannot be opened.
AddResult AddMasterRecord(AppState& state, const std::string& sourcePath);

// Queues many sources under one hold of the master file, as a whole-path
// lookup and an AddMasterRecord for each in turn would. outcomes gets one
// entry per path; a source the master file could not take has the master
// file's failure. Fails when the master file cannot be opened, is not one or
// could not be written: then nothing was added.
AddResult AddMasterRecords(AppState& state, std::span<const std::string> sourcePaths,
                           std::vector<AddResult>& outcomes);

// The first record not done whose path, or whose path's file name with
// byNameOnly, equals key exactly; NoSuchRecord when there is none. Uses
// openFile when given, else opens the master file for the lookup. A whole-path
// match on a failed record shows the "can't be encoded" warning.
RecordLookup FindMasterRecord(AppState& state, std::string_view key, bool byNameOnly,
                              BufferedFile* openFile);

// Stores status into the record at index; a done record at nextIndex moves
// nextIndex on (and may compact the file). Fails when the file cannot be
// opened or index is not a record position.
MasterResult SetRecordStatus(AppState& state, int32_t status, int32_t index);

struct RecordStatusChange {
    int32_t index;
    int32_t status;
};

// The same for several records, holding the file once: nextIndex ends where the
// calls one by one would leave it, and with advanceStart also where a following
// AdvanceNextIndex(advanceStart) would. Fails when the file cannot be opened
// or a status could not be stored (the first such failure is given; the other
// statuses are stored still).
MasterResult SetRecordStatuses(AppState& state, std::span<const RecordStatusChange> changes,
                               int32_t advanceStart = -1);

class RecordChunk;
struct MasterFileView;

// SetRecordStatuses on a master file held read-write, deny all, as view found
// it, with chunk for the scans: nextIndex gets where nextIndex now stands.
// The caller closes the file and compacts it when nextIndex moved to the end.
MasterResult StoreStatusesHeld(BufferedFile& file, const MasterFileView& view, RecordChunk& chunk,
                               std::span<const RecordStatusChange> changes, int32_t advanceStart,
                               int32_t& nextIndex);

// Marks the record at index done.
MasterResult DeleteMasterRecord(AppState& state, int32_t index);

// Moves nextIndex past every record that is neither pending nor claimed, from
// where it stands, unless another process has moved it beyond start; compacts
// the file when no such record is left.
void AdvanceNextIndex(AppState& state, int32_t start);

// Makes every record that is not done pending again and nextIndex 0. Fails
// when the file cannot be opened, holds no records or memory runs out.
MasterResult ResetMasterFile(AppState& state);

// Rewrites the master file without its done records, renumbered, through the
// temporary file; deletes it when no record remains. Leaves the file as it is
// while a record is pending or claimed (one may have been added since the
// caller looked): a batch or a lookup may hold its position; that, and a file
// without records, are Done too.
MasterResult CompactMasterFile(AppState& state);

// The size of a source file, opened read-only and sharing everything; -1 when
// it cannot be opened, with the errno in error.
int64_t SourceSizeOf(AppState& state, const std::string& sourcePath, int* error = nullptr);
// A pending record for a source file of sourceSize bytes with the description;
// its index is left for the caller.
MasterRecord PendingRecord(const std::string& sourcePath, const ClipDescription& description,
                           int64_t sourceSize);
// Whether the path and the texts of description fit a record: Added when they
// do, else which does not.
AddOutcome RecordFit(const std::string& sourcePath, const ClipDescription& description);
// The warning for a source whose record failed: "File NAME can't be encoded".
void ShowFailedWarning(AppState& state, std::string_view path);
// Reports, as a warning, a source whose clip may not fit the free disk space.
void WarnWhenDiskSpaceLow(AppState& state, const std::string& sourcePath, int64_t sourceSize);

enum class RepairResult {
    Repaired,       // the partial record at the end was cut off
    Whole,          // the file ends with a whole record: nothing to do
    NotRepairable,  // not a master file that merely lost the end of its last record
    NotOpened,
    NotWritten,
};

// Cuts a partial record off the end of the master file, when its header and
// every whole record before it are valid; removedBytes gets what was cut.
RepairResult RepairMasterFile(AppState& state, int64_t& removedBytes);
// Whether the master file has that shape, which RepairMasterFile repairs.
bool HasPartialLastRecord(AppState& state);

// Calls visit for every record in file order. Fails when the file cannot be
// opened, is not a master file, cannot be read or memory runs out.
MasterResult ForEachMasterRecord(AppState& state,
                                 const std::function<void(const MasterRecord&)>& visit);

}  // namespace qv
