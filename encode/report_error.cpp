#include "encode/report_error.h"

#include <filesystem>

#include "encode/ui_host.h"
#include "platform/file_errors.h"
#include "platform/paths.h"

namespace qv {

void ReportErrorText(AppState& state, std::string_view text, const FailureDetail& detail) {
    state.Host.Beep();
    if (state.MasterMode && state.Busy) {
        if (state.LogView)
            state.LogView->LogFailure(text, detail);
        return;
    }
    state.Host.ShowFailure(text, "Error", detail);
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
