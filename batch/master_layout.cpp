#include "batch/master_layout.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"

namespace qv {

namespace {

void StoreText(uint8_t* field, std::size_t fieldSize, std::string_view text) {
    const std::size_t length = std::min(text.size(), fieldSize - 1);
    std::memset(field, 0, fieldSize);
    std::memcpy(field, text.data(), length);
}

std::string LoadText(const uint8_t* field, std::size_t fieldSize) {
    const auto* end = static_cast<const uint8_t*>(std::memchr(field, 0, fieldSize));
    const std::size_t length = end ? static_cast<std::size_t>(end - field) : fieldSize;
    return std::string(reinterpret_cast<const char*>(field), length);
}

int32_t StoredCompressionType(const MasterRecord& record) {
    if (!record.convert)
        return record.compressionType;
    return static_cast<int32_t>((static_cast<uint32_t>(record.compressionType) & 0xFFFF) |
                                ConvertMark);
}

void LoadCompressionType(int32_t stored, MasterRecord& record) {
    const auto bits = static_cast<uint32_t>(stored);
    record.convert = (bits & 0xFFFF'0000) == ConvertMark;
    record.compressionType = record.convert ? static_cast<int32_t>(bits & 0xFFFF) : stored;
}

}  // namespace

int32_t LoadInt32(const uint8_t* bytes) {
    return static_cast<int32_t>(LoadLe32(bytes));
}

void StoreInt32(uint8_t* bytes, int32_t value) {
    StoreLe32(bytes, static_cast<uint32_t>(value));
}

MasterHeader NewMasterHeader(std::string_view rootDir) {
    MasterHeader header;
    std::copy(MasterSignature.begin(), MasterSignature.end(), header.signature.begin());
    header.rootDir = std::string(rootDir);
    return header;
}

bool HasMasterSignature(const MasterHeader& header) {
    return std::equal(MasterSignature.begin(), MasterSignature.end(), header.signature.begin()) &&
           header.signature[MasterSignature.size()] == '\0';
}

void WriteMasterHeader(const MasterHeader& header, std::span<uint8_t, MasterHeaderSize> out) {
    using namespace master_field;
    std::fill(out.begin(), out.end(), uint8_t{0});
    StoreInt32(&out[NextIndex], header.nextIndex);
    std::memcpy(&out[Signature], header.signature.data(), SignatureSize);
    StoreText(&out[RootDir], RootDirSize, header.rootDir);
}

MasterHeader ReadMasterHeader(std::span<const uint8_t, MasterHeaderSize> in) {
    using namespace master_field;
    MasterHeader header;
    header.nextIndex = LoadInt32(&in[NextIndex]);
    std::memcpy(header.signature.data(), &in[Signature], SignatureSize);
    header.rootDir = LoadText(&in[RootDir], RootDirSize);
    return header;
}

void WriteMasterRecord(const MasterRecord& record, std::span<uint8_t, MasterRecordSize> out) {
    using namespace master_field;
    StoreText(&out[Path], PathSize, record.path);
    StoreText(&out[Title], TextSize, record.title);
    StoreText(&out[Author], TextSize, record.author);
    StoreText(&out[Copyright], TextSize, record.copyright);
    out[CopyByte] = record.copyByte;
    StoreInt32(&out[CompressionType], StoredCompressionType(record));
    StoreInt32(&out[Status], record.status);
    StoreInt32(&out[SourceSize], record.sourceSize);
    StoreInt32(&out[Index], record.index);
}

MasterRecord ReadMasterRecord(std::span<const uint8_t, MasterRecordSize> in) {
    using namespace master_field;
    MasterRecord record;
    record.path = LoadText(&in[Path], PathSize);
    record.title = LoadText(&in[Title], TextSize);
    record.author = LoadText(&in[Author], TextSize);
    record.copyright = LoadText(&in[Copyright], TextSize);
    record.copyByte = in[CopyByte];
    LoadCompressionType(LoadInt32(&in[CompressionType]), record);
    record.status = LoadInt32(&in[Status]);
    record.sourceSize = LoadInt32(&in[SourceSize]);
    record.index = LoadInt32(&in[Index]);
    return record;
}

int32_t StoredStatus(const uint8_t* record) {
    return LoadInt32(record + master_field::Status);
}

void StoreStatus(uint8_t* record, int32_t status) {
    StoreInt32(record + master_field::Status, status);
}

void StoreIndex(uint8_t* record, int32_t index) {
    StoreInt32(record + master_field::Index, index);
}

std::string_view StoredPath(const uint8_t* record) {
    const auto* field = reinterpret_cast<const char*>(record + master_field::Path);
    const auto* end = static_cast<const char*>(std::memchr(field, 0, master_field::PathSize));
    return std::string_view(field,
                            end ? static_cast<std::size_t>(end - field) : master_field::PathSize);
}

int64_t RecordCountOfSize(int64_t size) {
    return size < MasterHeaderSize ? 0 : (size - MasterHeaderSize) / MasterRecordSize;
}

bool IsValidMasterShape(int64_t size, const MasterHeader& header) {
    return header.nextIndex >= 0 && size >= MasterHeaderSize &&
           (size - MasterHeaderSize) % MasterRecordSize == 0 &&
           RecordCountOfSize(size) <= INT32_MAX && RecordCountOfSize(size) >= header.nextIndex &&
           HasMasterSignature(header);
}

}  // namespace qv
