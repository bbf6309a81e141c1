// AddMasterRecords: many sources queued under one hold of the master file, as
// a lookup and an AddMasterRecord for each in turn would queue them.
#include <memory>
#include <unordered_map>

#include "batch/master_file.h"
#include "batch/master_io.h"
#include "encode/app_state.h"
#include "encode/shared_file.h"
#include "platform/paths.h"

namespace qv {

namespace {

struct Candidate {
    std::size_t given;  // position in the caller's list
    int64_t sourceSize;
};

// Marks every candidate whose path has a live record in the held file;
// false when the file cannot be read.
bool MarkQueued(BufferedFile& master, int32_t recordCount,
                const std::unordered_map<std::string_view, std::size_t>& byPath,
                std::vector<AddOutcome>& outcomes) {
    auto chunk = RecordChunk::Allocate();
    if (!chunk)
        return false;
    for (int32_t first = 0; first < recordCount; first += chunk->size()) {
        if (!chunk->Load(master, first, recordCount))
            return false;
        for (int32_t i = 0; i < chunk->size(); ++i) {
            const uint8_t* stored = chunk->Record(i);
            const int32_t status = StoredStatus(stored);
            const auto found = byPath.find(StoredPath(stored));
            if (status == StatusDone || found == byPath.end() ||
                outcomes[found->second] != AddOutcome::Added)
                continue;
            outcomes[found->second] =
                status == StatusFailed ? AddOutcome::QueuedFailed : AddOutcome::Queued;
        }
    }
    return true;
}

}  // namespace

int32_t AddMasterRecords(AppState& state, std::span<const std::string> sourcePaths,
                         std::vector<AddOutcome>& outcomes) {
    outcomes.assign(sourcePaths.size(), AddOutcome::Refused);
    const std::string rootDir = DirectoryOf(state.MasterFilePath);
    // A folder too long for rootDir cannot start a new master file.
    if (state.MasterFilePath.empty() ||
        (rootDir.size() > MasterPathLimit && !FileExists(state.MasterFilePath)))
        return -1;
    // The sources are measured before the master file is held, so that other
    // processes wait for it as briefly as can be.
    std::vector<Candidate> candidates;
    std::unordered_map<std::string_view, std::size_t> byPath;  // the first of each path
    for (std::size_t i = 0; i < sourcePaths.size(); ++i) {
        const std::string& path = sourcePaths[i];
        if (!DescriptionFits(path, state.Entered))
            continue;
        if (!byPath.emplace(path, i).second) {
            outcomes[i] = AddOutcome::Queued;  // given twice: the first one queues it
            continue;
        }
        const int64_t size = SourceSizeOf(state, path);
        if (size < 0)
            continue;
        outcomes[i] = AddOutcome::Added;
        candidates.push_back({i, size});
    }

    auto master =
        OpenShared(state, state.MasterFilePath, FileAccess::AppendCreate, FileSharing::DenyAll);
    const int32_t recordCount = master ? PrepareAppend(*master, rootDir) : -1;
    const auto refuseAll = [&] {
        for (const Candidate& candidate : candidates)
            outcomes[candidate.given] = AddOutcome::Refused;
        return -1;
    };
    if (recordCount < 0 || !MarkQueued(*master, recordCount, byPath, outcomes))
        return refuseAll();
    std::vector<uint8_t> bytes;
    int32_t added = 0;
    for (const Candidate& candidate : candidates) {
        if (outcomes[candidate.given] != AddOutcome::Added)
            continue;
        MasterRecord record =
            PendingRecord(sourcePaths[candidate.given], state.Entered, candidate.sourceSize);
        record.index = recordCount + added++;
        record.convert = state.ConvertInputs != 0;
        bytes.resize(bytes.size() + MasterRecordSize);
        WriteMasterRecord(record,
                          std::span<uint8_t, MasterRecordSize>(
                              bytes.data() + bytes.size() - MasterRecordSize, MasterRecordSize));
    }
    if (!AppendRecords(*master, recordCount, bytes.data(), added) || !master->Close())
        return refuseAll();
    master.reset();

    for (std::size_t i = 0; i < sourcePaths.size(); ++i) {
        if (outcomes[i] == AddOutcome::QueuedFailed)
            ShowFailedWarning(state, sourcePaths[i]);
    }
    for (const Candidate& candidate : candidates) {
        if (outcomes[candidate.given] == AddOutcome::Added)
            WarnWhenDiskSpaceLow(state, sourcePaths[candidate.given], candidate.sourceSize);
    }
    return 0;
}

}  // namespace qv
