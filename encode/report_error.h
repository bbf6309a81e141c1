// The one way the encoding work reports a failure.
#pragma once

#include <string_view>

#include "encode/app_state.h"
#include "encode/ui_host.h"
#include "platform/message_format.h"

namespace qv {

// Beeps, then during a master-file batch run (MasterMode and Busy), or a run of
// several dropped files, appends the text to the log view, or drops it when there is no
// view; otherwise shows it in a modal "Error" message box. The detail goes with
// the text to hosts that show it.
void ReportErrorText(AppState& state, std::string_view text, const FailureDetail& detail = {});

// Whether ReportErrorText logs instead of showing a box.
bool FailuresGoToTheLog(const AppState& state);

template <typename... Args>
void ReportError(AppState& state, MessageFormat<std::type_identity_t<Args>...> format,
                 const Args&... args) {
    ReportErrorText(state, FormatMessage(format, args...));
}

// ReportError with the file concerned and the cause.
template <typename... Args>
void ReportFileError(AppState& state, const FailureDetail& detail,
                     MessageFormat<std::type_identity_t<Args>...> format, const Args&... args) {
    ReportErrorText(state, FormatMessage(format, args...), detail);
}

// A message box of the work's own (captioned "Error", no beep) with its detail.
inline void ShowErrorBox(AppState& state, std::string_view text, const FailureDetail& detail) {
    state.Host.ShowFailure(text, "Error", detail);
}

// The box of a refused input, shown without a beep, also during a batch run;
// in a run of several files dropped at once it goes to the log.
void ShowRefusal(AppState& state, std::string_view text, const FailureDetail& detail);

// The detail in words, for a line under the message: the file's name, what
// failed and the system's error text ("empty.wav: the file is empty"); "" when
// it names no file or no cause.
std::string FailureDetailText(const FailureDetail& detail);

// The detail of a file that could not be created in its folder.
FailureDetail CreationFailure(const std::string& path, int errorCode);

}  // namespace qv
