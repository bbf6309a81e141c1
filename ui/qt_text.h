// Texts of the core (UTF-8 std::string) as Qt strings.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <string>
#include <string_view>

namespace qv::ui {

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A text of the tables (the menu, the dialog templates) in the user's language:
// lupdate has collected it under its context (resources/translatable.h).
inline QString Translated(const char* context, std::string_view text) {
    return QCoreApplication::translate(context, std::string(text).c_str());
}

}  // namespace qv::ui
