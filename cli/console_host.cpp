#include "cli/console_host.h"

#include "encode/app_state.h"

namespace qv::cli {

void ConsoleHost::ShowMessageBox(std::string_view text, std::string_view caption) {
    ++messagesShown_;
    std::fprintf(errors_, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    std::fflush(errors_);
}

// Descriptions come from the defaults and the command line, which the tool has
// already put into the defaults.
bool ConsoleHost::EditDescription(AppState& state, std::string_view) {
    state.Entered = state.Defaults;
    return true;
}

void ConsoleHost::BeginBusyWait(std::string_view fileName) {
    std::fprintf(errors_, "File %.*s is busy now.\n", static_cast<int>(fileName.size()),
                 fileName.data());
    std::fflush(errors_);
}

}  // namespace qv::cli
