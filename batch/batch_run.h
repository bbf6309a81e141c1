// The batch run: claiming pending records of the current master file a batch
// at a time (batch/batch_pace.h says how many), encoding each with its own
// description, and writing the results back.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "batch/batch_pace.h"
#include "batch/master_results.h"
#include "encode/master_record.h"

namespace qv {

struct AppState;

// Works through MasterFilePath until nothing is pending that this run can do
// or the run is stopped (counting the pending records first when
// Batch.CountLength is set), then clears Busy and moves a command-line run on to
// AutoRunDone. Batch.LastEnd tells whether it did all it could.
void RunMasterBatch(AppState& state);

// The records of MasterFilePath still pending: the length of its batch run, for
// the progress displays. 0 when the file cannot be read.
int32_t PendingRecordCount(AppState& state);

// Claims the next batch of 10 records or 65 500 bytes of sources into Slots
// and gives the master file's rootDir; claimed gets the number claimed, 0 when
// nothing is pending. Fails when the file cannot be used.
MasterResult ClaimPendingRecords(AppState& state, std::string& rootDir, int32_t& claimed);

// Stores the statuses of the first count slots and moves nextIndex on. Fails
// when a status could not be written.
MasterResult WriteBackStatuses(AppState& state, int32_t count);

// The records one claim took, in the order claimed; each one's status is the
// result to write back, pending until it is known.
struct ClaimedBatch {
    std::string rootDir;
    std::vector<MasterRecord> records;
    bool liveSeen = false;    // a record was pending or claimed (by this run or another)
    int32_t pendingLeft = 0;  // records after the claim that are pending or were not looked at
};

// The limit of the next claim, given whether the master file is shared
// across machines.
using ClaimLimitFor = std::function<ClaimLimit(bool shared)>;

// One hold of the master file, read-write and deny all: the results of
// finished are stored and nextIndex moved on, as WriteBackStatuses does; then,
// when limitFor is given, the next batch is claimed into next as
// ClaimPendingRecords does, within the limit, passing over the pending
// records whose index is in passedOver. Afterwards the file is compacted when
// no record in it is pending or claimed any more. Fails when the file cannot
// be used or written: then next is empty (what was stored of the results
// stays stored).
MasterResult WriteBackAndClaim(AppState& state, const std::vector<MasterRecord>& finished,
                               const ClaimLimitFor& limitFor, const std::set<int32_t>& passedOver,
                               ClaimedBatch& next);

// Where a record's source is now: the path below rootDir, found below the
// master file's present folder, so a master file moved with its tree still
// finds its sources.
std::string SourcePathOf(const std::string& recordPath, const std::string& rootDir,
                         const std::string& masterFilePath);

}  // namespace qv
