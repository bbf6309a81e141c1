// The one way the encoding work reports a failure.
#pragma once

#include <string_view>

#include "encode/app_state.h"
#include "platform/message_format.h"

namespace qv {

// Beeps, then during a master-file batch run (MasterMode and Busy) appends the
// text to the log view, or drops it when there is no view; otherwise shows it in
// a modal "Error" message box.
void ReportErrorText(AppState& state, std::string_view text);

template <typename... Args>
void ReportError(AppState& state, MessageFormat<std::type_identity_t<Args>...> format,
                 const Args&... args) {
    ReportErrorText(state, FormatMessage(format, args...));
}

}  // namespace qv
