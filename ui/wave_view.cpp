#include "ui/wave_view.h"

#include <QPlainTextEdit>
#include <QScrollBar>

namespace qv::ui {

CWaveView::CWaveView(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), log_(CreateOwnLogFile()), logText_(new QPlainTextEdit(this)) {
    state_.Stop.StopKeyPressed = false;
    logText_->setObjectName(QStringLiteral("log"));
    logText_->setReadOnly(true);
    logText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    logText_->setLineWrapMode(QPlainTextEdit::NoWrap);
    logText_->setFrameShape(QFrame::NoFrame);
    logText_->setUndoRedoEnabled(false);
    setFocusProxy(logText_);
}

CWaveView::~CWaveView() {
    log_.DeleteIfEmpty();
}

// The line shows as the record keeps it; the view stays at the newest line
// while it is at the end, and otherwise where the user scrolled to.
void CWaveView::LogLine(std::string_view text) {
    log_.Append(text);
    QScrollBar* bar = logText_->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    const int position = bar->value();
    logText_->appendPlainText(
        QString::fromStdString(std::string(text.substr(0, std::min(text.size(), LogTextWidth)))));
    bar->setValue(atEnd ? bar->maximum() : position);
    logText_->viewport()->repaint();
    repaint();
}

}  // namespace qv::ui
