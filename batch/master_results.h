// What the operations on a master file answer: one outcome per cause, with the
// errno of a failed open, read or write, so callers can say why.
#pragma once

#include <cstdint>

namespace qv {

// What became of a source to be queued, or of the master file when it could
// take none.
enum class AddOutcome {
    Added,
    Queued,           // a record not done has the path already (or it was given twice)
    QueuedFailed,     // its record failed: the "can't be encoded" warning was shown
    PathTooLong,      // the path does not fit a record
    TextTooLong,      // a text of the description does not fit its field
    SourceNotOpened,  // the source file cannot be opened
    MasterNotOpened,  // the master file cannot be opened
    FolderTooLong,    // the master file is new and its folder does not fit rootDir
    NotAMasterFile,   // the file holds something else: it is left alone
    MasterNotRead,    // the master file could not be read
    NotWritten,       // the record (or a new file's header) could not be written
};

struct AddResult {
    AddOutcome outcome = AddOutcome::Added;
    int error = 0;  // errno of a failed open, read or write; 0 when none applies

    bool ok() const { return outcome == AddOutcome::Added; }
    bool operator==(const AddResult&) const = default;
};

// What became of an operation on the records of a master file.
enum class MasterOutcome {
    Done,
    NotOpened,       // the master file cannot be opened, or the wait for it was cancelled
    NotAMasterFile,  // the file holds something else: it is left alone
    NoRecords,       // there is no record to work on
    NoSuchRecord,    // an index that is not a record's position, or no record that matches
    NoMemory,        // a chunk buffer could not be had
    NotRead,
    NotWritten,  // also a compaction's new file that could not be made or put in place
    NotDeleted,  // a compaction that kept no record could not delete the file
};

struct MasterResult {
    MasterOutcome outcome = MasterOutcome::Done;
    int error = 0;  // errno of a failed open, read or write; 0 when none applies

    bool ok() const { return outcome == MasterOutcome::Done; }
    bool operator==(const MasterResult&) const = default;
};

// Why an operation on a master file failed, as words for a message:
// "could not be opened" (the errno, when there is one, says more).
const char* MasterFailureText(const MasterResult& result);

// A record looked up: its index when found (outcome Done), else -1.
struct RecordLookup {
    MasterResult result;
    int32_t index = -1;

    bool found() const { return result.ok(); }
};

}  // namespace qv
