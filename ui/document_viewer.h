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
    // html: the document as rich text, in lines that are not wrapped; lines: how
    // many of them the window has room for (fewer on a small screen).
    CDocumentViewer(const QString& title, const QString& html, int lines, QWidget* parent);

    QTextBrowser* Browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};

}  // namespace qv::ui
