#include "batch/encode_command.h"

#include "batch/batch_run.h"
#include "encode/app_state.h"
#include "encode/encode_job.h"

namespace qv {

void RunEncodeCommand(AppState& state) {
    if (!BeginEncodeCommand(state))
        return;
    if (state.Batch.MasterMode) {
        RunMasterBatch(state);
    } else {
        EncodeChosenFiles(state);
    }
}

}  // namespace qv
