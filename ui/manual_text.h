// The program's documents as HTML for a text browser. The manual page as the
// terminal formatter lays it out (groff -Tutf8 -P-c): a character struck over
// itself is bold, one struck over an underscore is italic, as a pager shows them.
#pragma once

#include <QString>

namespace qv::ui {

QString OverstrikeToHtml(const QString& formatted);

// Plain text in paragraphs (split at empty lines, their lines joined) as HTML,
// so that a window of any width wraps it: the licence.
QString ParagraphsToHtml(const QString& text);

}  // namespace qv::ui
