// An append to a master file that fails part way (a short write, a full disk,
// a dropped mount) is cut back before the file is let go: a partial record at
// its end would make the file fail validation for every worker for ever.
#include <gtest/gtest.h>

#include "batch/master_file.h"
#include "encode/app_state.h"
#include "platform/file_calls.h"
#include "tests/batch/master_fixture.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

TEST(MasterAppendFaults, FailedAppendLeavesTheFileAsItWas) {
    // The nth record write fails: 70 records are written in two chunks, so the
    // second failure comes after a whole chunk is in the file.
    for (const int nth : {1, 2}) {
        for (const int error : {ENOSPC, EIO}) {
            test::TempDir dir;
            test::ScriptedHost host;
            AppState state(host);
            state.Batch.MasterFilePath = dir.Path("job.mas");
            const auto before =
                test::MasterFileBytes(0, test::NumberedRecords(2, StatusPending), dir.path() + "/");
            dir.WriteFile("job.mas", before);
            std::vector<std::string> sources;
            for (int i = 0; i < 70; ++i) {
                const std::string name = "s" + std::to_string(i) + ".pcm";
                dir.WriteFile(name, std::vector<uint8_t>(100, 1));
                sources.push_back(dir.Path(name));
            }
            std::vector<AddResult> outcomes;
            sys::InjectFault(sys::FaultKind::Write, nth, error);
            const AddResult written = AddMasterRecords(state, sources, outcomes);
            sys::ClearFaults();
            EXPECT_EQ(written, (AddResult{AddOutcome::NotWritten, error})) << nth << " " << error;
            EXPECT_EQ(dir.ReadFile("job.mas"), before) << nth << " " << error;
            EXPECT_EQ(outcomes, std::vector<AddResult>(70, written));
        }
    }
}

}  // namespace
}  // namespace qv
