/*
 * Maps a master file outcome to a fixed phrase with no subject, so it reads on after a file's
 * name; the result's error plays no part in the choice.
 */
#include "batch/master_results.h"

namespace qv {

const char* MasterFailureText(const MasterResult& result) {
    switch (result.outcome) {
        case MasterOutcome::Done:
            return "";
        case MasterOutcome::NotOpened:
            return "could not be opened";
        case MasterOutcome::NotAMasterFile:
            return "is not a master file";
        case MasterOutcome::NoRecords:
            return "holds no records";
        case MasterOutcome::NoSuchRecord:
            return "has no such record";
        case MasterOutcome::NoMemory:
            return "could not be worked on: out of memory";
        case MasterOutcome::NotRead:
            return "could not be read";
        case MasterOutcome::NotWritten:
            return "could not be written";
        case MasterOutcome::NotDeleted:
            return "could not be deleted";
    }
    // Reached only by a value outside the enumerators above; leaving out a default lets compilers
    // warn when a new outcome has no case.
    return "could not be used";
}

}  // namespace qv
