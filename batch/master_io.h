// Reading and writing an open master file: its header and shape, records in
// chunks of at most MasterChunkRecords, appends. Shared by the record
// operations, the batch run and the report import.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "batch/master_layout.h"
#include "batch/master_results.h"
#include "platform/buffered_file.h"

namespace qv {

enum class MasterShape {
    Empty,       // no bytes at all: a header may be written
    Valid,       // a master file
    Invalid,     // not a master file: never written to
    Unreadable,  // its length or header could not be read
};

struct MasterFileView {
    MasterShape shape = MasterShape::Unreadable;
    MasterHeader header;
    int32_t recordCount = 0;
};

// Reads the header of an open master file and checks its shape. Leaves the
// file position undefined.
MasterFileView InspectMasterFile(BufferedFile& file);

// Why a master file of this shape cannot be worked on (an empty one is not a
// master file yet); Done for a valid one.
MasterResult UsableShape(const MasterFileView& view, const BufferedFile& file);

// Writes the whole header, or only nextIndex, at offset 0.
bool WriteHeaderAt(BufferedFile& file, const MasterHeader& header);
bool WriteNextIndex(BufferedFile& file, int32_t nextIndex);

// Readies an open, empty or valid master file for appending, writing a new
// header with rootDir first when the file is empty; recordCount gets the
// position where the next record goes. Fails when the file is not a master
// file, cannot be read or written, or is empty and rootDir is longer than the
// header can hold.
AddResult PrepareAppend(BufferedFile& file, std::string_view rootDir, int32_t& recordCount);

// Writes count records from bytes after the file's recordCount records, and
// puts them where the next holder of the file reads them. When that fails part
// way (a short write, a full disk, a dropped mount) the file is cut back to its
// recordCount records before returning false, so a holder that lets go of the
// file never leaves a partial record behind.
bool AppendRecords(BufferedFile& file, int32_t recordCount, const uint8_t* bytes, int32_t count);

// A buffer of up to MasterChunkRecords stored records, loaded from and stored
// back to their place in the file.
class RecordChunk {
public:
    // nullptr when the memory cannot be had.
    static std::unique_ptr<RecordChunk> Allocate();

    // Loads the records from first up to the end of the file's recordCount
    // records, at most a chunk's worth; false when they cannot be read.
    bool Load(BufferedFile& file, int32_t first, int32_t recordCount);
    // Writes the loaded records back where they came from.
    bool Store(BufferedFile& file) const;

    int32_t first() const { return first_; }
    int32_t size() const { return size_; }
    uint8_t* Record(int32_t i) {
        return bytes_.get() + static_cast<std::size_t>(i) * MasterRecordSize;
    }

private:
    explicit RecordChunk(std::unique_ptr<uint8_t[]> bytes) : bytes_(std::move(bytes)) {}

    std::unique_ptr<uint8_t[]> bytes_;
    int32_t first_ = 0;
    int32_t size_ = 0;
};

// What a record scan does after its visitor has seen one record. The Store
// steps say the visitor changed the chunk: it is written back to its place
// before the next chunk is read, or before the scan ends.
enum class ScanStep { Next, Stop, StoreNext, StoreStop };

using RecordVisitor = std::function<ScanStep(uint8_t* record, int32_t position)>;

// Visits the stored records from first up to recordCount in file order, a
// chunk at a time, until the visitor stops. Fails when a chunk cannot be read
// or written back; the visitor keeps any failure of its own.
MasterResult ScanRecords(BufferedFile& file, RecordChunk& chunk, int32_t first, int32_t recordCount,
                         const RecordVisitor& visit);

}  // namespace qv
