#include "encode/clips_of_run.h"

#include "encode/app_state.h"
#include "encode/report_error.h"
#include "platform/file_system.h"

namespace qv {

ClipTarget CheckClipTarget(AppState& state, const std::string& inputPath,
                           const std::string& clipPath) {
    const std::optional<FileIdentity> clip = IdentityOf(clipPath);
    if (!clip)
        return ClipTarget::Free;
    if (const auto written = state.ClipsOfRun.find(*clip); written != state.ClipsOfRun.end()) {
        ReportError(state, "File %s would overwrite the clip of %s.", inputPath, written->second);
        return ClipTarget::OfThisRun;
    }
    if (state.NoClobber) {
        state.Host.ShowSkippedFile(clipPath, "already exists and was not replaced");
        return ClipTarget::Kept;
    }
    return ClipTarget::Free;
}

void RememberClipOfRun(AppState& state, const std::string& inputPath, const std::string& clipPath) {
    if (const std::optional<FileIdentity> clip = IdentityOf(clipPath))
        state.ClipsOfRun[*clip] = inputPath;
}

}  // namespace qv
