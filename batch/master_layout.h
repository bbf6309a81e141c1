// The on-disk form of a master file: a 270-byte header followed by 1043-byte
// records, little-endian, with no padding (several integers sit at odd offsets).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "encode/master_record.h"

namespace qv {

inline constexpr int32_t MasterHeaderSize = 270;
inline constexpr int32_t MasterRecordSize = 1043;
// Record scans hold at most this many records in memory at once.
inline constexpr int32_t MasterChunkRecords = 58;
// Stored with its terminating zero byte in the header's signature field.
inline constexpr std::string_view MasterSignature = "ZEPHALONIX";
// Longest path (and rootDir) a record or header can hold: the field keeps its zero byte.
inline constexpr std::size_t MasterPathLimit = 254;
// Longest title, author or copyright a record can hold.
inline constexpr std::size_t MasterTextLimit = 256;

// Field offsets and sizes within the header and within a record.
namespace master_field {
inline constexpr std::size_t NextIndex = 0;
inline constexpr std::size_t Signature = 4, SignatureSize = 11;
inline constexpr std::size_t RootDir = 15, RootDirSize = 255;

inline constexpr std::size_t Path = 0, PathSize = 255;
inline constexpr std::size_t Title = 255, TextSize = 257;
inline constexpr std::size_t Author = 512;
inline constexpr std::size_t Copyright = 769;
inline constexpr std::size_t CopyByte = 1026;
inline constexpr std::size_t CompressionType = 1027;
inline constexpr std::size_t Status = 1031;
inline constexpr std::size_t SourceSize = 1035;
inline constexpr std::size_t Index = 1039;
}  // namespace master_field

// A record's convert flag is kept in the high half of its compressionType field:
// that half is exactly ConvertMark when the flag is set. Clips take only the low
// 16 bits as their compression type, so readers that know no flag encode such a
// record as before, and records written without the flag never hold this value.
inline constexpr uint32_t ConvertMark = 0x0001'0000;

struct MasterHeader {
    int32_t nextIndex = 0;  // first record that may still be pending or claimed
    std::array<char, master_field::SignatureSize> signature{};  // the stored bytes
    std::string rootDir;  // the master file's folder when it was created, with its separator
};

// A header for a new file: nextIndex 0, the signature, and rootDir.
MasterHeader NewMasterHeader(std::string_view rootDir);
// Whether the signature field holds the signature and its zero byte exactly.
bool HasMasterSignature(const MasterHeader& header);

// Encoders write every byte of their span (texts cut to leave their zero byte;
// unused bytes zero); decoders take a text up to its first zero byte or the
// field's end.
void WriteMasterHeader(const MasterHeader& header, std::span<uint8_t, MasterHeaderSize> out);
MasterHeader ReadMasterHeader(std::span<const uint8_t, MasterHeaderSize> in);
void WriteMasterRecord(const MasterRecord& record, std::span<uint8_t, MasterRecordSize> out);
MasterRecord ReadMasterRecord(std::span<const uint8_t, MasterRecordSize> in);

// Single fields of a stored record, read and changed in place so that every
// other byte stays as it was.
int32_t StoredStatus(const uint8_t* record);
void StoreStatus(uint8_t* record, int32_t status);
void StoreIndex(uint8_t* record, int32_t index);
std::string_view StoredPath(const uint8_t* record);

// Little-endian int32 at an offset.
int32_t LoadInt32(const uint8_t* bytes);
void StoreInt32(uint8_t* bytes, int32_t value);

// Records in a file of this size: the whole records after the header.
int64_t RecordCountOfSize(int64_t size);
// File offset of the record at index.
inline int64_t RecordOffset(int32_t index) {
    return MasterHeaderSize + static_cast<int64_t>(index) * MasterRecordSize;
}

// Whether a file of this size with this header is a master file: a header,
// whole records only, nextIndex within them, and the signature exactly.
bool IsValidMasterShape(int64_t size, const MasterHeader& header);

}  // namespace qv
