#include "batch/batch_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>

#include "batch/master_file.h"
#include "encode/app_state.h"
#include "encode/encode_job.h"
#include "encode/report_error.h"
#include "encode/run_progress.h"
#include "encode/shared_file.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "platform/shared_open.h"

namespace qv {

namespace {

// What a batch run keeps from one batch to the next.
struct BatchRun {
    explicit BatchRun(AppState& state)
        : state(state), pace(state.Batch.WorkersHere), reached(state.Batch.FoundUsable) {}

    AppState& state;
    BatchPace pace;
    ClaimedBatch batch;
    bool firstEncoded = false;  // the run's first clip is behind it
    bool reached;               // a claim of this run, or the command before it, reached the file
    // Pending records whose sources this machine cannot see: left for others.
    std::set<int32_t> passedOver;
    // The folders of this batch's sources and whether they can be read here:
    // 0, or the errno that says why not.
    std::map<std::string, int> folderErrors;
};

ClaimLimit LimitOf(const AppState& state, const BatchPace& pace, bool shared) {
    switch (state.Batch.Claims) {
        case BatchSizing::ByBytes:
            return pace.NextLimit(false);
        case BatchSizing::ByWork:
            return pace.NextLimit(true);
        case BatchSizing::ByFileSystem:
            break;
    }
    return pace.NextLimit(shared);
}

// 0 when the folder exists and can be read on this machine, else why not.
int FolderError(const std::string& folder) {
    const int descriptor =
        sys::Open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    ::close(descriptor);
    return 0;
}

// Whether the folder of source can be read on this machine, as found once a
// batch: 0, or why not. A folder that cannot be reached just now (its server
// away) is waited for first.
int SourceFolderError(BatchRun& run, const std::string& source) {
    const std::string folder = DirectoryOf(source);
    const auto known = run.folderErrors.find(folder);
    if (known != run.folderErrors.end())
        return known->second;
    const UnreachableWaitSpan span(run.state);
    int error = FolderError(folder);
    while (IsUnsettledError(error) && PauseWhileUnreachable(run.state, folder, error))
        error = FolderError(folder);
    return run.folderErrors[folder] = error;
}

void RecordResult(AppState& state, MasterRecord& record, const std::string& source,
                  FileEncodeOutcome outcome) {
    if (state.Stop.EncodeAborted)
        return;  // the record is pending again when written back
    const bool written = outcome == FileEncodeOutcome::Written;
    if (!written && IsUnsettledError(FolderError(DirectoryOf(source)))) {
        // Its folder went out of reach while it was encoded (the server went
        // away): not a failure of the source. It is pending again, for a
        // later batch, once the folder is back.
        --state.Counts.FailedCount;
        return;
    }
    record.status = written || !FileExists(source) ? StatusDone : StatusFailed;
}

// Encodes the sources of the batch, each with its record's description. A
// source whose folder this machine cannot see is not a vanished source: its
// record is left pending for a machine that can, and passed over from now on.
void EncodeBatch(BatchRun& run) {
    AppState& state = run.state;
    run.folderErrors.clear();
    auto begun = std::chrono::steady_clock::now();
    int64_t sourceBytes = 0;
    std::size_t i = 0;
    for (; i < run.batch.records.size() && !state.Stop.EncodeAborted; ++i) {
        MasterRecord& record = run.batch.records[i];
        state.CurrentIndex = static_cast<int32_t>(i % SlotCount);
        state.Slots[static_cast<std::size_t>(state.CurrentIndex)] = record;
        state.CurrentFileName = FileNameOfPath(record.path);
        const std::string source =
            SourcePathOf(record.path, run.batch.rootDir, state.Batch.MasterFilePath);
        if (const int error = SourceFolderError(run, source)) {
            ReportFileError(state, {source, error, {}}, "not reachable from this machine");
            ++state.Counts.FailedCount;
            run.passedOver.insert(record.index);
            ++state.Batch.LastEnd.recordsLeft;
            ++state.Batch.LastEnd.unreachable;
            state.Batch.LastEnd.reason = "sources not reachable from this machine";
            continue;
        }
        RecordResult(state, record, source, EncodeOneFile(state, source));
        // The run's first clip also pays what is done once (the codec's
        // library loaded, the folder cleared of leftovers): the speed is
        // measured from its end, when the batch has more.
        if (!run.firstEncoded && run.batch.records.size() > 1) {
            run.firstEncoded = true;
            begun = std::chrono::steady_clock::now();
            continue;
        }
        sourceBytes += record.sourceSize;
    }
    run.pace.Encoded(sourceBytes, std::chrono::steady_clock::now() - begun,
                     static_cast<int32_t>(i));
}

// Writes the results of the batch in work back and, unless the run is
// stopped, claims the next one, waiting while the master file cannot be
// reached. false when that failed: Batch.LastEnd says why.
bool NextBatch(BatchRun& run) {
    AppState& state = run.state;
    const std::vector<MasterRecord> finished = std::move(run.batch.records);
    const ClaimLimitFor limitFor = [&run](bool shared) {
        return LimitOf(run.state, run.pace, shared);
    };
    // The waits of the opens inside and those between the attempts are one.
    const UnreachableWaitSpan span(state);
    for (;;) {
        const auto begun = std::chrono::steady_clock::now();
        const MasterResult result = WriteBackAndClaim(
            state, finished, state.Stop.EncodeAborted ? ClaimLimitFor() : limitFor, run.passedOver,
            run.batch);
        if (result.ok()) {
            // A claim after a wait for the server says nothing of what claims cost.
            if (!UnreachableWaitUnderWay(state))
                run.pace.Claimed(std::chrono::steady_clock::now() - begun);
            EndUnreachableWait(state);
            run.reached = true;
            return true;
        }
        if (IsUnsettledError(result.error) &&
            PauseWhileUnreachable(state, state.Batch.MasterFilePath, result.error))
            continue;
        EndUnreachableWait(state);
        // Once the file was reached, a master file that is gone was
        // compacted away after its last record was done, possibly by another
        // machine while this one waited to write back: nothing is left.
        if (run.reached && result.outcome == MasterOutcome::NotOpened && result.error == ENOENT) {
            run.batch.records.clear();
            return true;
        }
        BatchRunEnd& end = state.Batch.LastEnd;
        end.started = end.started && !finished.empty();
        end.reason = MasterFailureText(result);
        end.error = result.error;
        end.recordsLeft += static_cast<int32_t>(finished.size());
        return false;
    }
}

}  // namespace

std::string SourcePathOf(const std::string& recordPath, const std::string& rootDir,
                         const std::string& masterFilePath) {
    if (!rootDir.empty() && recordPath.compare(0, rootDir.size(), rootDir) == 0)
        return DirectoryOf(masterFilePath) + recordPath.substr(rootDir.size());
    if (!recordPath.empty() && recordPath.front() == PathSeparator)
        return recordPath;
    return DirectoryOf(masterFilePath) + recordPath;
}

int32_t PendingRecordCount(AppState& state) {
    int32_t pending = 0;
    ForEachMasterRecord(state, [&](const MasterRecord& record) {
        pending += record.status == StatusPending ? 1 : 0;
    });
    return pending;
}

void RunMasterBatch(AppState& state) {
    state.Batch.LastEnd = BatchRunEnd();
    StartRun(state, state.Batch.CountLength ? PendingRecordCount(state) : 0);
    BatchRun run(state);
    int32_t pendingLeft = 0;
    bool reached = !state.Stop.EncodeAborted;
    while (reached) {
        reached = NextBatch(run);
        if (run.batch.records.empty())
            break;
        pendingLeft = run.batch.pendingLeft;
        EncodeBatch(run);
    }
    // The master file was lost on the way: what the last claim saw pending is
    // left too.
    if (!reached && !state.Stop.EncodeAborted && state.Batch.LastEnd.started)
        state.Batch.LastEnd.pendingSeen = pendingLeft;
    state.Busy = false;
    if (state.Batch.AutoRunState == AutoRunRunning)
        state.Batch.AutoRunState = AutoRunDone;
}

}  // namespace qv
