// Master files built in code for the batch tests, and their records read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encode/master_record.h"

namespace qv::test {

struct StoredRecord {
    std::string path;
    int32_t status = StatusPending;
};

// A master file's bytes: the header, then one record per entry with index set
// to its position and a title naming it ("title N").
std::vector<uint8_t> MasterFileBytes(int32_t nextIndex, const std::vector<StoredRecord>& records,
                                     const std::string& rootDir = "");

// n records "/snd/N.wav", all with the same status.
std::vector<StoredRecord> NumberedRecords(int n, int32_t status);

struct MasterContents {
    int32_t nextIndex = -1;
    std::vector<MasterRecord> records;
};

// Decodes a master file's bytes; the test fails when they are not a header
// followed by whole records.
MasterContents ReadMasterContents(const std::vector<uint8_t>& bytes);

std::vector<int32_t> StatusesOf(const MasterContents& contents);

}  // namespace qv::test
