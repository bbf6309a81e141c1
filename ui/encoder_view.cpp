#include "ui/encoder_view.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <initializer_list>

#include "batch/encode_command.h"
#include "encode/change_description.h"

namespace qv::ui {

namespace {

const QColor SunkenShadow(127, 127, 127);
constexpr int ClockLeft = 500;  // where the wall clock's text starts

// Draws connected lines, each without its end point, as the panel's outline is meant.
void Polyline(QPainter& painter, std::initializer_list<QPoint> points) {
    const QPoint* from = points.begin();
    for (const QPoint* to = from + 1; to != points.end(); from = to++) {
        const QPoint step((to->x() > from->x()) - (to->x() < from->x()),
                          (to->y() > from->y()) - (to->y() < from->y()));
        if (!step.isNull())
            painter.drawLine(*from, *to - step);
    }
}

void DrawCentred(QPainter& painter, int x, int baseline, const QString& text) {
    painter.drawText(x - painter.fontMetrics().horizontalAdvance(text) / 2, baseline, text);
}

}  // namespace

CEncoderView::CEncoderView(AppState& state, QWidget* parent) : CWaveView(state, parent) {
    state_.LogView = this;
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CEncoderView::~CEncoderView() {
    if (state_.LogView == this)
        state_.LogView = nullptr;
}

void CEncoderView::OnEncode() {
    RunEncodeCommand(state_);
}

void CEncoderView::OnChangeDescription() {
    RunChangeDescriptionCommand(state_);
}

void CEncoderView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        state_.StopKeyPressed = 1;
    CWaveView::keyPressEvent(event);
}

void CEncoderView::ShowClockText(const QString& text) {
    clockText_ = text;
    repaint(ClockRect());
}

void CEncoderView::ShowStatusNote(const QString& text) {
    if (text == statusNote_)
        return;
    const QRect old = StatusNoteRect();
    statusNote_ = text;
    update(old.united(StatusNoteRect()));
}

// Right of the clock when the band is wide enough, else in the gap between the
// counters' labels and the clock, where a long note is cut with an ellipsis.
QRect CEncoderView::StatusNoteRect() const {
    const QFontMetrics metrics = fontMetrics();
    const int width = metrics.horizontalAdvance(statusNote_) + 1;
    const int afterClock = ClockLeft + metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 24;
    const int afterLabels =
        259 + metrics.horizontalAdvance(QStringLiteral("- encoding fails")) + 16;
    const bool fitsAfterClock = afterClock + width <= this->width() - 4;
    const int left = fitsAfterClock ? afterClock : afterLabels;
    const int right = fitsAfterClock ? left + width : std::min(left + width, ClockLeft - 12);
    const int baseline = height() - 7;
    return QRect(QPoint(left, baseline - metrics.ascent()),
                 QPoint(right - 1, baseline + metrics.descent()));
}

QRect CEncoderView::ClockRect() const {
    const QFontMetrics metrics = fontMetrics();
    const int baseline = height() - 7;
    return QRect(ClockLeft, baseline - metrics.ascent(), metrics.horizontalAdvance(clockText_) + 1,
                 metrics.ascent() + metrics.descent() + 1);
}

void CEncoderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (lineHeight_ == 0)
        lineHeight_ = fontMetrics().height() + fontMetrics().leading();
    painter.fillRect(rect(), palette().color(QPalette::Base));
    PaintLogLines(painter);
    if (StatusPanelFits(width(), height())) {
        PaintStatusPanel(painter);
        PaintStatusNote(painter);
    }
    PaintClock(painter);
}

void CEncoderView::PaintLogLines(QPainter& painter) {
    painter.setPen(palette().color(QPalette::Text));
    const int ascent = fontMetrics().ascent();
    int y = 0;
    for (const std::string& line : Log().ReadLines()) {
        painter.drawText(0, y + ascent, QString::fromStdString(line));
        y += lineHeight_;
    }
}

// A black line over a button-face band holding two sunken boxes with the
// counters, each followed by its label.
void CEncoderView::PaintStatusPanel(QPainter& painter) {
    const int left = -1;
    const int top = height() - StatusBandHeight;
    const int right = width();
    const int bottom = height();
    painter.setPen(Qt::black);
    painter.setBrush(palette().color(QPalette::Button));
    // The outline runs along left..right and top..bottom; only its top line is inside.
    painter.drawRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));

    const int t1 = top + 1;
    painter.setPen(Qt::white);
    Polyline(painter, {{left + 50, t1 + 3}, {left + 50, t1 + 22}, {left + 10, t1 + 22}});
    Polyline(painter, {{left + 250, t1 + 3}, {left + 250, t1 + 22}, {left + 210, t1 + 22}});
    Polyline(painter, {{left + 1, t1}, {right - 1, t1}});
    painter.setPen(SunkenShadow);
    Polyline(painter, {{left + 49, t1 + 3}, {left + 10, t1 + 3}, {left + 10, t1 + 22}});
    Polyline(painter, {{left + 249, t1 + 3}, {left + 210, t1 + 3}, {left + 210, t1 + 22}});

    painter.setPen(palette().color(QPalette::ButtonText));
    DrawCentred(painter, left + 30, t1 + 18, QString::number(state_.EncodedCount));
    DrawCentred(painter, left + 230, t1 + 18, QString::number(state_.FailedCount));
    painter.drawText(left + 60, t1 + 18, QStringLiteral("- files encoded"));
    painter.drawText(left + 260, t1 + 18, QStringLiteral("- encoding fails"));
}

void CEncoderView::PaintStatusNote(QPainter& painter) {
    if (statusNote_.isEmpty())
        return;
    const QRect note = StatusNoteRect();
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(note.left(), height() - 7,
                     fontMetrics().elidedText(statusNote_, Qt::ElideRight, note.width()));
}

void CEncoderView::PaintClock(QPainter& painter) {
    if (clockText_.isEmpty())
        return;
    painter.fillRect(ClockRect(), palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(ClockLeft, height() - 7, clockText_);
}

}  // namespace qv::ui
