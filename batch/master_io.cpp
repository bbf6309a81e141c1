#include "batch/master_io.h"

#include <algorithm>
#include <new>

namespace qv {

namespace {

bool ReadExactly(BufferedFile& file, int64_t offset, uint8_t* bytes, int32_t count) {
    return file.Seek(offset, SeekOrigin::Begin) == offset && file.Read(bytes, count) == count;
}

bool WriteExactly(BufferedFile& file, int64_t offset, const uint8_t* bytes, int32_t count) {
    return file.Seek(offset, SeekOrigin::Begin) == offset && file.Write(bytes, count) == count &&
           file.Flush();
}

}  // namespace

MasterFileView InspectMasterFile(BufferedFile& file) {
    MasterFileView view;
    const int64_t size = file.Length();
    if (size < 0)
        return view;
    if (size == 0) {
        view.shape = MasterShape::Empty;
        return view;
    }
    view.shape = MasterShape::Invalid;
    if (size < MasterHeaderSize)
        return view;
    uint8_t bytes[MasterHeaderSize];
    if (!ReadExactly(file, 0, bytes, MasterHeaderSize)) {
        view.shape = MasterShape::Unreadable;
        return view;
    }
    view.header = ReadMasterHeader(std::span<const uint8_t, MasterHeaderSize>(bytes));
    if (IsValidMasterShape(size, view.header)) {
        view.shape = MasterShape::Valid;
        view.recordCount = static_cast<int32_t>(RecordCountOfSize(size));
    }
    return view;
}

MasterResult UsableShape(const MasterFileView& view, const BufferedFile& file) {
    switch (view.shape) {
        case MasterShape::Valid:
            return {};
        case MasterShape::Empty:
        case MasterShape::Invalid:
            break;
        case MasterShape::Unreadable:
            return {MasterOutcome::NotRead, file.lastError()};
    }
    return {MasterOutcome::NotAMasterFile};
}

bool WriteHeaderAt(BufferedFile& file, const MasterHeader& header) {
    uint8_t bytes[MasterHeaderSize];
    WriteMasterHeader(header, std::span<uint8_t, MasterHeaderSize>(bytes));
    return WriteExactly(file, 0, bytes, MasterHeaderSize);
}

bool WriteNextIndex(BufferedFile& file, int32_t nextIndex) {
    uint8_t bytes[4];
    StoreInt32(bytes, nextIndex);
    return WriteExactly(file, master_field::NextIndex, bytes, 4);
}

AddResult PrepareAppend(BufferedFile& file, std::string_view rootDir, int32_t& recordCount) {
    const MasterFileView view = InspectMasterFile(file);
    recordCount = 0;
    switch (view.shape) {
        case MasterShape::Empty:
            // A folder too long for rootDir cannot start a master file.
            if (rootDir.size() > MasterPathLimit)
                return {AddOutcome::FolderTooLong};
            if (!WriteHeaderAt(file, NewMasterHeader(rootDir)))
                return {AddOutcome::NotWritten, file.lastError()};
            return {};
        case MasterShape::Valid:
            recordCount = view.recordCount;
            return {};
        case MasterShape::Invalid:
            break;
        case MasterShape::Unreadable:
            return {AddOutcome::MasterNotRead, file.lastError()};
    }
    return {AddOutcome::NotAMasterFile};
}

bool AppendRecords(BufferedFile& file, int32_t recordCount, const uint8_t* bytes, int32_t count) {
    if (count == 0)
        return true;
    const int64_t end = RecordOffset(recordCount);
    for (int32_t done = 0; done < count; done += MasterChunkRecords) {
        const int32_t records = std::min(count - done, MasterChunkRecords);
        if (!WriteExactly(file, RecordOffset(recordCount + done),
                          bytes + static_cast<std::size_t>(done) * MasterRecordSize,
                          records * MasterRecordSize)) {
            file.Truncate(end);
            file.ShareWrites();
            return false;
        }
    }
    if (file.ShareWrites())
        return true;
    file.Truncate(end);
    file.ShareWrites();
    return false;
}

std::unique_ptr<RecordChunk> RecordChunk::Allocate() {
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow)
                                         uint8_t[MasterChunkRecords * MasterRecordSize]);
    if (!bytes)
        return nullptr;
    return std::unique_ptr<RecordChunk>(new RecordChunk(std::move(bytes)));
}

bool RecordChunk::Load(BufferedFile& file, int32_t first, int32_t recordCount) {
    first_ = first;
    size_ = std::clamp(recordCount - first, 0, MasterChunkRecords);
    return size_ == 0 ||
           ReadExactly(file, RecordOffset(first), bytes_.get(), size_ * MasterRecordSize);
}

bool RecordChunk::Store(BufferedFile& file) const {
    return size_ == 0 ||
           WriteExactly(file, RecordOffset(first_), bytes_.get(), size_ * MasterRecordSize);
}

MasterResult ScanRecords(BufferedFile& file, RecordChunk& chunk, int32_t first, int32_t recordCount,
                         const RecordVisitor& visit) {
    bool stopped = false;
    for (int32_t position = first; position < recordCount && !stopped;) {
        if (!chunk.Load(file, position, recordCount))
            return {MasterOutcome::NotRead, file.lastError()};
        bool changed = false;
        for (int32_t i = 0; i < chunk.size() && !stopped; ++i, ++position) {
            const ScanStep step = visit(chunk.Record(i), position);
            changed = changed || step == ScanStep::StoreNext || step == ScanStep::StoreStop;
            stopped = step == ScanStep::Stop || step == ScanStep::StoreStop;
        }
        if (changed && !chunk.Store(file))
            return {MasterOutcome::NotWritten, file.lastError()};
    }
    return {};
}

}  // namespace qv
