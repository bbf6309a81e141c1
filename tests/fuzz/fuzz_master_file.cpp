// Master file validation and the record scans on an arbitrary file: claiming,
// lookup, status changes, reset and compaction.
#include <string>

#include "batch/batch_run.h"
#include "batch/master_file.h"
#include "tests/fuzz/fuzz_file.h"
#include "tests/support/scripted_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::test::ScriptedHost host;
    host.busyRoundsBeforeCancel = 0;
    qv::AppState state(host);
    state.Batch.MasterFilePath = qv::fuzz::WriteInput("job.mas", data, size);
    qv::CheckMasterFile(state);
    state.Batch.MasterFilePath = qv::fuzz::FuzzFolder() + "/job.mas";
    std::string rootDir;
    int32_t claimed = 0;
    qv::ClaimPendingRecords(state, rootDir, claimed);
    for (int32_t i = 0; i < claimed; ++i)
        qv::SourcePathOf(state.Slots[static_cast<std::size_t>(i)].path, rootDir,
                         state.Batch.MasterFilePath);
    qv::FindMasterRecord(state, "/snd/a.wav", false, nullptr);
    qv::FindMasterRecord(state, "a.wav", true, nullptr);
    qv::WriteBackStatuses(state, claimed);
    qv::SetRecordStatus(state, qv::StatusDone, 0);
    qv::ResetMasterFile(state);
    qv::CompactMasterFile(state);
    return 0;
}
