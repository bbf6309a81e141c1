#include "ui/wave_view.h"

namespace qv::ui {

CWaveView::CWaveView(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), log_(CreateOwnLogFile()) {
    state_.StopKeyPressed = 0;
}

CWaveView::~CWaveView() {
    log_.DeleteIfEmpty();
}

void CWaveView::LogLine(std::string_view text) {
    log_.Append(text);
    repaint();
}

}  // namespace qv::ui
