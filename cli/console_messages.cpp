#include "cli/console_messages.h"

#include "platform/file_errors.h"

namespace qv::cli {

std::string ConsoleMessage(std::string_view text, const FailureDetail& detail,
                           std::string_view caption) {
    std::string line = "qv: ";
    if (!detail.file.empty() && text.find(detail.file) == std::string_view::npos)
        line += detail.file + ": ";
    if (caption != "Error") {
        for (char c : caption)
            line += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        line += ": ";
    }
    line += text;
    if (!detail.action.empty())
        line += ": " + detail.action;
    if (detail.errorCode != 0)
        line += std::string(": ") + ErrorText(detail.errorCode);
    return line;
}

void PrintMessage(std::FILE* errors, std::string_view text, const FailureDetail& detail,
                  std::string_view caption) {
    const std::string line = ConsoleMessage(text, detail, caption);
    std::fprintf(errors, "%s\n", line.c_str());
    std::fflush(errors);
}

void PrintFileError(const std::string& file, std::string_view reason, int errorCode) {
    PrintMessage(stderr, reason, {file, errorCode, {}});
}

}  // namespace qv::cli
