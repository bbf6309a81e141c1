#include "tests/batch/master_fixture.h"

#include <gtest/gtest.h>

#include "batch/master_layout.h"

namespace qv::test {

std::vector<uint8_t> MasterFileBytes(int32_t nextIndex, const std::vector<StoredRecord>& records,
                                     const std::string& rootDir) {
    std::vector<uint8_t> bytes(MasterHeaderSize + records.size() * MasterRecordSize);
    MasterHeader header = NewMasterHeader(rootDir);
    header.nextIndex = nextIndex;
    WriteMasterHeader(header, std::span<uint8_t, MasterHeaderSize>(bytes.data(), MasterHeaderSize));
    for (std::size_t i = 0; i < records.size(); ++i) {
        MasterRecord record;
        record.path = records[i].path;
        record.title = "title " + std::to_string(i);
        record.status = records[i].status;
        record.sourceSize = 100;
        record.index = static_cast<int32_t>(i);
        WriteMasterRecord(
            record, std::span<uint8_t, MasterRecordSize>(
                        bytes.data() + RecordOffset(static_cast<int32_t>(i)), MasterRecordSize));
    }
    return bytes;
}

std::vector<StoredRecord> NumberedRecords(int n, int32_t status) {
    std::vector<StoredRecord> records;
    for (int i = 0; i < n; ++i)
        records.push_back({"/snd/" + std::to_string(i) + ".wav", status});
    return records;
}

MasterContents ReadMasterContents(const std::vector<uint8_t>& bytes) {
    MasterContents contents;
    EXPECT_GE(bytes.size(), static_cast<std::size_t>(MasterHeaderSize));
    if (bytes.size() < static_cast<std::size_t>(MasterHeaderSize))
        return contents;
    EXPECT_EQ((bytes.size() - MasterHeaderSize) % MasterRecordSize, 0u);
    const MasterHeader header = ReadMasterHeader(
        std::span<const uint8_t, MasterHeaderSize>(bytes.data(), MasterHeaderSize));
    EXPECT_TRUE(HasMasterSignature(header));
    contents.nextIndex = header.nextIndex;
    const std::size_t count = (bytes.size() - MasterHeaderSize) / MasterRecordSize;
    for (std::size_t i = 0; i < count; ++i) {
        contents.records.push_back(ReadMasterRecord(std::span<const uint8_t, MasterRecordSize>(
            bytes.data() + RecordOffset(static_cast<int32_t>(i)), MasterRecordSize)));
    }
    return contents;
}

std::vector<int32_t> StatusesOf(const MasterContents& contents) {
    std::vector<int32_t> statuses;
    for (const MasterRecord& record : contents.records)
        statuses.push_back(record.status);
    return statuses;
}

}  // namespace qv::test
