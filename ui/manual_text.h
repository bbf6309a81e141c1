// The manual page as the terminal formatter lays it out (groff -Tutf8 -P-c),
// turned into HTML for a text browser: a character struck over itself is bold,
// one struck over an underscore is italic, as a pager shows them.
#pragma once

#include <QString>

namespace qv::ui {

QString OverstrikeToHtml(const QString& formatted);

}  // namespace qv::ui
