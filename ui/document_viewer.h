// A modeless window that shows one of the program's documents: the manual or
// the licence, in a text browser that scrolls, searches (Ctrl+F is the
// browser's own find) and copies.
#pragma once

#include <QDialog>

class QTextBrowser;

namespace qv::ui {

class CDocumentViewer final : public QDialog {
    Q_OBJECT

public:
    // html: the document as rich text; the window is as wide as its widest line
    // that is not wrapped (no wider than the screen) and has room for lines of
    // it (fewer on a small screen).
    CDocumentViewer(const QString& title, const QString& html, int lines, QWidget* parent);

    QTextBrowser* Browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};

}  // namespace qv::ui
