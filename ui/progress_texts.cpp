#include "ui/progress_texts.h"

#include <cstdio>

namespace qv::ui {

namespace {

constexpr std::string_view Separator = "  \u00bb\u00bb\u00bb  ";
constexpr int CentredWidth = 41;

void UpperCaseAscii(std::string& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
}

}  // namespace

std::string FormatHms(int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    const int64_t hours = seconds / 3600;
    if (hours >= 100)
        return "overflow";
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(hours),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

std::string ProgressFileLine(std::string& currentFileName) {
    UpperCaseAscii(currentFileName);
    std::size_t dot = currentFileName.rfind('.');
    if (dot == std::string::npos) {
        currentFileName.push_back('.');
        dot = currentFileName.size() - 1;
    }
    const std::string outputName = currentFileName.substr(0, dot + 1) + "QV";
    const int spaces =
        (CentredWidth - static_cast<int>(outputName.size() + currentFileName.size())) / 2;
    std::string line(spaces > 0 ? static_cast<std::size_t>(spaces) : 0, ' ');
    line += currentFileName;
    line += Separator;
    line += outputName;
    return line;
}

}  // namespace qv::ui
