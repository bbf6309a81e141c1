// The batch run: claiming pending records of the current master file ten (or
// 65 500 bytes of sources) at a time, encoding each with its own description,
// and writing the results back.
#pragma once

#include <cstdint>
#include <string>

#include "batch/master_results.h"

namespace qv {

struct AppState;

inline constexpr int32_t BatchSourceBytes = 65500;

// Works through MasterFilePath until nothing is pending or the run is stopped
// (counting the pending records first when CountBatchLength is set),
// then clears Busy and moves a command-line run on to AutoRunDone. Sets
// MasterUnreadable when the master file could not be read at the start.
void RunMasterBatch(AppState& state);

// The records of MasterFilePath still pending: the length of its batch run, for
// the progress displays. 0 when the file cannot be read.
int32_t PendingRecordCount(AppState& state);

// Claims the next batch into Slots and gives the master file's rootDir;
// claimed gets the number claimed, 0 when nothing is pending. Fails when the
// file cannot be used.
MasterResult ClaimPendingRecords(AppState& state, std::string& rootDir, int32_t& claimed);

// Stores the statuses of the first count slots and moves nextIndex on. Fails
// when a status could not be written.
MasterResult WriteBackStatuses(AppState& state, int32_t count);

// Where a record's source is now: the path below rootDir, found below the
// master file's present folder, so a master file moved with its tree still
// finds its sources.
std::string SourcePathOf(const std::string& recordPath, const std::string& rootDir,
                         const std::string& masterFilePath);

}  // namespace qv
