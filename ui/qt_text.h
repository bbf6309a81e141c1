// Texts of the core (UTF-8 std::string) as Qt strings.
#pragma once

#include <QString>
#include <string_view>

namespace qv::ui {

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace qv::ui
