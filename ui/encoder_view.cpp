#include "ui/encoder_view.h"

#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <initializer_list>

#include "batch/encode_command.h"
#include "encode/change_description.h"
#include "platform/paths.h"

namespace qv::ui {

namespace {

const QColor SunkenShadow(127, 127, 127);

constexpr int ClockLeft = 500;
// The widest clock text, without the spaces that follow it.
const QString WidestClock = QStringLiteral("00:00:00 PM");
constexpr int WorkingModeGap = 16;  // between the clock and the working mode
constexpr int PanelMargin = 10;     // right of the working mode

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

namespace {

QString ModeName(const AppState& state) {
    return state.MasterMode == 0 ? QStringLiteral("Single-file mode")
                                 : QStringLiteral("Master-file mode");
}

QString MasterFileName(const AppState& state) {
    return QFile::decodeName(QByteArray::fromStdString(FileNameOfPath(state.MasterFilePath)));
}

// The working mode in the room: the master file's name loses its middle when
// the whole text is too wide, and is left out when too little of it would show.
QString FittedWorkingModeText(const AppState& state, const QFontMetrics& metrics, int room) {
    constexpr int FewestNameCharacters = 12;
    const QString mode = ModeName(state);
    if (state.MasterMode != 0 && !state.MasterFilePath.empty()) {
        const QString prefix = mode + QStringLiteral(": ");
        const QString name = metrics.elidedText(MasterFileName(state), Qt::ElideMiddle,
                                                room - metrics.horizontalAdvance(prefix));
        if (name == MasterFileName(state) || name.size() >= FewestNameCharacters)
            return prefix + name;
    }
    return metrics.elidedText(mode, Qt::ElideRight, room);
}

}  // namespace

QString WorkingModeText(const AppState& state) {
    if (state.MasterMode == 0 || state.MasterFilePath.empty())
        return ModeName(state);
    return ModeName(state) + QStringLiteral(": ") + MasterFileName(state);
}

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

// In the gap between the counters' labels and the clock (the working mode is
// right of the clock); a note too long for it is cut with an ellipsis.
QRect CEncoderView::StatusNoteRect() const {
    const QFontMetrics metrics = fontMetrics();
    const int left = 259 + metrics.horizontalAdvance(QStringLiteral("- encoding fails")) + 16;
    const int right =
        std::min(left + metrics.horizontalAdvance(statusNote_) + 1, ClockLeft - WorkingModeGap);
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
    if (StatusPanelFits(width(), height()))
        PaintWorkingMode(painter);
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

QRect CEncoderView::WorkingModeRect() const {
    const int left = ClockLeft + fontMetrics().horizontalAdvance(WidestClock) + WorkingModeGap;
    const int top = height() - StatusBandHeight + 2;
    return QRect(QPoint(left, top), QPoint(width() - PanelMargin - 1, height() - 1));
}

// Right-aligned on the panel's baseline.
void CEncoderView::PaintWorkingMode(QPainter& painter) {
    const QRect room = WorkingModeRect();
    if (room.width() <= 0)
        return;
    const QString text = FittedWorkingModeText(state_, fontMetrics(), room.width());
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(room.right() + 1 - fontMetrics().horizontalAdvance(text), height() - 7, text);
}

}  // namespace qv::ui
