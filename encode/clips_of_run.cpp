#include "encode/clips_of_run.h"

#include "encode/app_state.h"
#include "encode/report_error.h"
#include "platform/file_system.h"
#include "platform/output_target.h"

namespace qv {

ClipTarget CheckClipTarget(AppState& state, const std::string& inputPath,
                           const std::string& clipPath) {
    const std::optional<FileIdentity> clip = IdentityOfOutput(clipPath);
    if (!clip)
        return ClipTarget::Free;
    if (clip == IdentityOf(inputPath)) {
        ReportFileError(state, {clipPath, 0, {}}, "%s: is the input being encoded", clipPath);
        return ClipTarget::IsInput;
    }
    if (ExamineOutput(clipPath).kind == OutputKind::Stream)
        return ClipTarget::Free;
    if (const auto written = state.Output.ClipsOfRun.find(*clip);
        written != state.Output.ClipsOfRun.end()) {
        ReportError(state, "File %s would overwrite the clip of %s.", inputPath, written->second);
        return ClipTarget::OfThisRun;
    }
    if (state.Output.NoClobber) {
        state.Host.ShowSkippedFile(clipPath, "already exists and was not replaced");
        return ClipTarget::Kept;
    }
    return ClipTarget::Free;
}

void RememberClipOfRun(AppState& state, const std::string& inputPath, const std::string& clipPath) {
    if (ExamineOutput(clipPath).kind == OutputKind::Stream)
        return;
    if (const std::optional<FileIdentity> clip = IdentityOf(clipPath))
        state.Output.ClipsOfRun[*clip] = inputPath;
}

}  // namespace qv
