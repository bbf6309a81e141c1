// AddMasterRecords: many sources queued under one hold of the master file, as
// a lookup and an AddMasterRecord for each in turn would queue them.
#include <cerrno>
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

// Marks every candidate whose path has a record not done in the held file;
// false when the file cannot be read.
bool MarkQueued(BufferedFile& master, int32_t recordCount,
                const std::unordered_map<std::string_view, std::size_t>& byPath,
                std::vector<AddResult>& outcomes) {
    auto chunk = RecordChunk::Allocate();
    if (!chunk)
        return false;
    const auto markQueued = [&](uint8_t* stored, int32_t) {
        const int32_t status = StoredStatus(stored);
        const auto found = byPath.find(StoredPath(stored));
        if (IsKept(status) && found != byPath.end() && outcomes[found->second].ok())
            outcomes[found->second] = {status == StatusFailed ? AddOutcome::QueuedFailed
                                                              : AddOutcome::Queued};
        return ScanStep::Next;
    };
    return ScanRecords(master, *chunk, 0, recordCount, markQueued).ok();
}

}  // namespace

AddResult AddMasterRecords(AppState& state, std::span<const std::string> sourcePaths,
                           std::vector<AddResult>& outcomes) {
    const std::string rootDir = DirectoryOf(state.Batch.MasterFilePath);
    const auto refuseEvery = [&](AddResult why) {
        outcomes.assign(sourcePaths.size(), why);
        return why;
    };
    if (state.Batch.MasterFilePath.empty())
        return refuseEvery({AddOutcome::MasterNotOpened, ENOENT});
    // A folder too long for rootDir cannot start a new master file.
    if (rootDir.size() > MasterPathLimit && !FileExists(state.Batch.MasterFilePath))
        return refuseEvery({AddOutcome::FolderTooLong});
    outcomes.assign(sourcePaths.size(), {});
    // The sources are measured before the master file is held, so that other
    // processes wait for it as briefly as can be.
    std::vector<Candidate> candidates;
    std::unordered_map<std::string_view, std::size_t> byPath;  // the first of each path
    for (std::size_t i = 0; i < sourcePaths.size(); ++i) {
        const std::string& path = sourcePaths[i];
        if (const AddOutcome fit = RecordFit(path, state.Entered); fit != AddOutcome::Added) {
            outcomes[i] = {fit};
            continue;
        }
        if (!byPath.emplace(path, i).second) {
            outcomes[i] = {AddOutcome::Queued};  // given twice: the first one queues it
            continue;
        }
        int error = 0;
        const int64_t size = SourceSizeOf(state, path, &error);
        if (size < 0) {
            outcomes[i] = {AddOutcome::SourceNotOpened, error};
            continue;
        }
        candidates.push_back({i, size});
    }

    int error = 0;
    auto master = OpenShared(state, state.Batch.MasterFilePath, FileAccess::AppendCreate,
                             FileSharing::DenyAll, &error);
    // The sources the file could not take get its failure.
    const auto refuseCandidates = [&](AddResult why) {
        for (const Candidate& candidate : candidates)
            outcomes[candidate.given] = why;
        return why;
    };
    if (!master)
        return refuseCandidates({AddOutcome::MasterNotOpened, error});
    int32_t recordCount = 0;
    if (const AddResult prepared = PrepareAppend(*master, rootDir, recordCount); !prepared.ok())
        return refuseCandidates(prepared);
    if (!MarkQueued(*master, recordCount, byPath, outcomes))
        return refuseCandidates({AddOutcome::MasterNotRead, master->lastError()});
    std::vector<uint8_t> bytes;
    int32_t added = 0;
    for (const Candidate& candidate : candidates) {
        if (!outcomes[candidate.given].ok())
            continue;
        MasterRecord record =
            PendingRecord(sourcePaths[candidate.given], state.Entered, candidate.sourceSize);
        record.index = recordCount + added++;
        record.convert = state.ConvertInputs;
        bytes.resize(bytes.size() + MasterRecordSize);
        WriteMasterRecord(record,
                          std::span<uint8_t, MasterRecordSize>(
                              bytes.data() + bytes.size() - MasterRecordSize, MasterRecordSize));
    }
    if (!AppendRecords(*master, recordCount, bytes.data(), added) || !master->Close())
        return refuseCandidates({AddOutcome::NotWritten, master->lastError()});
    master.reset();

    for (std::size_t i = 0; i < sourcePaths.size(); ++i) {
        if (outcomes[i].outcome == AddOutcome::QueuedFailed)
            ShowFailedWarning(state, sourcePaths[i]);
    }
    for (const Candidate& candidate : candidates) {
        if (outcomes[candidate.given].ok())
            WarnWhenDiskSpaceLow(state, sourcePaths[candidate.given], candidate.sourceSize);
    }
    return {};
}

}  // namespace qv
