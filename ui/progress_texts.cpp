#include "ui/progress_texts.h"

#include <cstdio>

#include "encode/encode_job.h"
#include "resources/translatable.h"

namespace qv::ui {

namespace {

constexpr std::string_view Separator = "  \u00bb\u00bb\u00bb  ";
constexpr int CentredWidth = 41;

}  // namespace

std::string FormatHms(int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    const int64_t hours = seconds / 3600;
    if (hours >= 100)
        return QT_TRANSLATE_NOOP("qv::ui::CProgressDlg", "overflow");
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(hours),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

std::string ProgressFileLine(const std::string& inputName) {
    const std::string clipName = ClipPathFor(inputName);
    const int spaces = (CentredWidth - static_cast<int>(clipName.size() + inputName.size())) / 2;
    std::string line(spaces > 0 ? static_cast<std::size_t>(spaces) : 0, ' ');
    line += inputName;
    line += Separator;
    line += clipName;
    return line;
}

}  // namespace qv::ui
