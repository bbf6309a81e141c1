#include "cli/console_host.h"

namespace qv::cli {

void ConsoleHost::ShowMessageBox(std::string_view text, std::string_view caption) {
    std::fprintf(errors_, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    std::fflush(errors_);
}

}  // namespace qv::cli
