#include "encode/report_error.h"

#include <cstring>
#include <filesystem>

#include "encode/ui_host.h"
#include "platform/file_errors.h"
#include "platform/paths.h"

namespace qv {

void ReportErrorText(AppState& state, std::string_view text, const FailureDetail& detail) {
    state.Host.Beep();
    if (FailuresGoToTheLog(state)) {
        if (state.LogView)
            state.LogView->LogFailure(text, detail);
        return;
    }
    state.Host.ShowFailure(text, "Error", detail);
}

bool FailuresGoToTheLog(const AppState& state) {
    return state.Busy && (state.Batch.MasterMode || state.Request.FailuresLogged());
}

void ShowRefusal(AppState& state, std::string_view text, const FailureDetail& detail) {
    if (state.Busy && !state.Batch.MasterMode && state.Request.FailuresLogged() && state.LogView) {
        state.LogView->LogFailure(text, detail);
        return;
    }
    ShowErrorBox(state, text, detail);
}

std::string FailureDetailText(const FailureDetail& detail) {
    if (detail.file.empty() || (detail.action.empty() && detail.errorCode == 0))
        return {};
    std::string text = FileNameOfPath(detail.file);
    if (!detail.action.empty())
        text += ": " + detail.action;
    if (detail.errorCode != 0)
        text += std::string(": ") + std::strerror(detail.errorCode);
    return text;
}

FailureDetail CreationFailure(const std::string& path, int errorCode) {
    // The file already there is what stands in the way, not its folder.
    if (errorCode >= FirstFileError)
        return {path, errorCode, {}};
    std::string folder = DirectoryOf(path);
    if (folder.size() > 1)
        folder.pop_back();  // the separator
    if (folder.empty()) {
        std::error_code error;
        folder = std::filesystem::current_path(error).string();
    }
    return {path, errorCode, "cannot create a file in " + (folder.empty() ? "." : folder)};
}

}  // namespace qv
