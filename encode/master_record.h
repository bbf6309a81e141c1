// The in-memory master record: one source file with its clip description and
// status. The batch layer reads and writes it in the master file's layout.
#pragma once

#include <cstdint>
#include <string>

#include "encode/clip_description.h"

namespace qv {

enum RecordStatus : int32_t {
    StatusPending = 0,  // waiting to be encoded
    StatusClaimed = 1,  // taken by a batch run that has not written its result back
    StatusFailed = 2,   // the last encoding failed and the source still existed
    StatusDone = 9,     // encoded, source vanished, or deleted; removed at compaction
};

// Pending or claimed: its result is still to come; nextIndex and compaction stop at it.
constexpr bool AwaitsResult(int32_t status) {
    return status == StatusPending || status == StatusClaimed;
}

// Not done: the record stays in the file; lookups, adds, resets and compaction see it.
constexpr bool IsKept(int32_t status) {
    return status != StatusDone;
}

struct MasterRecord {
    std::string path;  // source audio file
    std::string title;
    std::string author;
    std::string copyright;
    uint8_t copyByte = 0;
    int32_t compressionType = 1;
    int32_t status = StatusPending;
    int32_t sourceSize = 0;  // bytes of the source when the record was added
    int32_t index = 0;       // the record's own position in the master file
    bool convert = false;    // the source is converted if the input formats refuse it
};

// The clip description the record holds.
inline ClipDescription DescriptionOfRecord(const MasterRecord& record) {
    return {record.title, record.author, record.copyright, record.copyByte, record.compressionType};
}

}  // namespace qv
