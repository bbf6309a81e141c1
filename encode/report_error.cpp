#include "encode/report_error.h"

#include "encode/ui_host.h"

namespace qv {

void ReportErrorText(AppState& state, std::string_view text) {
    state.Host.Beep();
    if (state.MasterMode && state.Busy) {
        if (state.LogView)
            state.LogView->LogLine(text);
        return;
    }
    state.Host.ShowMessageBox(text, "Error");
}

}  // namespace qv
