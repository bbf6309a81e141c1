#include "ui/encoder_view.h"

#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <algorithm>
#include <initializer_list>

#include "batch/encode_command.h"
#include "encode/change_description.h"
#include "platform/paths.h"

namespace qv::ui {

namespace {

const QColor SunkenShadow(127, 127, 127);

// The band's classic layout, kept while the font leaves room for it.
constexpr int BoxLeft = 9;
constexpr int ClassicFailedBoxLeft = 209;
constexpr int ClassicBoxWidth = 40;
constexpr int ClassicBoxHeight = 19;
constexpr int BoxTop = 4;        // below the band's top line
constexpr int BandBelowBox = 3;  // between the boxes and the band's bottom
constexpr int BoxPadding = 4;    // around a counter's digits
constexpr int LabelGap = 10;     // between a box and its label
constexpr int Gap = 16;          // between the band's other pieces
constexpr int ClassicClockLeft = 500;
constexpr int RightMargin = 10;  // right of the working mode
constexpr int LogLinesAtLeast = 3;

const char* const EncodedLabel = QT_TRANSLATE_NOOP("qv::ui::CEncoderView", "- files encoded");
const char* const FailedLabel = QT_TRANSLATE_NOOP("qv::ui::CEncoderView", "- encoding fails");
// The widest counter the boxes are made for, and the widest clock text (without
// the spaces that follow it).
const QString WidestCounter = QStringLiteral("00000");
const QString WidestClock = QStringLiteral("00:00:00 PM");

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

QString ModeName(const AppState& state) {
    return !state.Batch.MasterMode ? CEncoderView::tr("Single-file mode")
                                   : CEncoderView::tr("Master-file mode");
}

// The room the working mode needs at least: the longer of the two mode names.
int ModeNameWidth(const QFontMetrics& metrics) {
    return std::max(metrics.horizontalAdvance(CEncoderView::tr("Single-file mode")),
                    metrics.horizontalAdvance(CEncoderView::tr("Master-file mode")));
}

QString MasterFileName(const AppState& state) {
    return QFile::decodeName(QByteArray::fromStdString(FileNameOfPath(state.Batch.MasterFilePath)));
}

// The working mode in the room: the master file's name loses its middle when
// the whole text is too wide, and is left out when too little of it would show.
QString FittedWorkingModeText(const AppState& state, const QFontMetrics& metrics, int room) {
    constexpr int FewestNameCharacters = 12;
    const QString mode = ModeName(state);
    if (state.Batch.MasterMode && !state.Batch.MasterFilePath.empty()) {
        const QString prefix = mode + QStringLiteral(": ");
        const QString name = metrics.elidedText(MasterFileName(state), Qt::ElideMiddle,
                                                room - metrics.horizontalAdvance(prefix));
        if (name == MasterFileName(state) || name.size() >= FewestNameCharacters)
            return prefix + name;
    }
    return metrics.elidedText(mode, Qt::ElideRight, room);
}

// A sunken box of the band's boxes: its right and top edge in the box's rect.
QRect BoxAt(int left, int width, int height) {
    return QRect(QPoint(left, BoxTop), QPoint(left + width, BoxTop + height));
}

}  // namespace

StatusBandLayout LayOutStatusBand(const QFontMetrics& metrics, int width) {
    StatusBandLayout band;
    const int textHeight = metrics.ascent() + metrics.descent();
    const int boxHeight = std::max(ClassicBoxHeight, textHeight + BoxPadding);
    const int boxWidth =
        std::max(ClassicBoxWidth, metrics.horizontalAdvance(WidestCounter) + 2 * BoxPadding);
    band.height = BoxTop + boxHeight + BandBelowBox;
    band.baseline = BoxTop + (boxHeight - textHeight + 1) / 2 + metrics.ascent();
    band.encodedBox = BoxAt(BoxLeft, boxWidth, boxHeight);
    band.encodedLabelX = band.encodedBox.right() + LabelGap;
    const int failedBoxLeft = std::max(
        ClassicFailedBoxLeft,
        band.encodedLabelX + metrics.horizontalAdvance(CEncoderView::tr(EncodedLabel)) + Gap);
    band.failedBox = BoxAt(failedBoxLeft, boxWidth, boxHeight);
    band.failedLabelX = band.failedBox.right() + LabelGap;
    band.noteLeft =
        band.failedLabelX + metrics.horizontalAdvance(CEncoderView::tr(FailedLabel)) + Gap;
    band.rightMargin = RightMargin;
    const int clockWidth = metrics.horizontalAdvance(WidestClock);
    const int modeWidth = ModeNameWidth(metrics);
    band.minimumWidth = band.noteLeft + clockWidth + Gap + modeWidth + RightMargin;
    // The clock keeps its classic place while the window is wide enough for the
    // mode after it, and moves left (down to the labels) when it is not.
    const int clockFits = width - RightMargin - modeWidth - Gap - clockWidth;
    band.clockLeft =
        std::clamp(clockFits, band.noteLeft, std::max(band.noteLeft, ClassicClockLeft));
    band.modeLeft = band.clockLeft + clockWidth + Gap;
    return band;
}

QString WorkingModeText(const AppState& state) {
    if (!state.Batch.MasterMode || state.Batch.MasterFilePath.empty())
        return ModeName(state);
    return ModeName(state) + QStringLiteral(": ") + MasterFileName(state);
}

CEncoderView::CEncoderView(AppState& state, QWidget* parent) : CWaveView(state, parent) {
    state_.LogView = this;
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    PlaceLogText();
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
        state_.Stop.StopKeyPressed = true;
    CWaveView::keyPressEvent(event);
}

StatusBandLayout CEncoderView::BandLayout() const {
    return LayOutStatusBand(fontMetrics(), width());
}

int CEncoderView::BandTop(const StatusBandLayout& band) const {
    return height() - band.height;
}

QSize CEncoderView::minimumSizeHint() const {
    const StatusBandLayout band = BandLayout();
    return {band.minimumWidth, band.height + LogLinesAtLeast * fontMetrics().lineSpacing()};
}

// The log fills the view above the band.
void CEncoderView::PlaceLogText() {
    const int band = StatusPanelFits(width(), height()) ? BandLayout().height : 0;
    LogText()->setGeometry(0, 0, width(), std::max(0, height() - band));
}

void CEncoderView::resizeEvent(QResizeEvent* event) {
    CWaveView::resizeEvent(event);
    PlaceLogText();
}

void CEncoderView::changeEvent(QEvent* event) {
    CWaveView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        PlaceLogText();
    }
}

void CEncoderView::ShowClockText(const QString& text) {
    clockText_ = text;
    repaint(ClockRect());
}

void CEncoderView::ShowStatusNote(const QString& text) {
    if (text == statusNote_)
        return;
    statusNote_ = text;
    update(StatusNoteRect());
}

// In the gap between the counters' labels and the clock (the working mode is
// right of the clock); a note too long for it is cut with an ellipsis.
QRect CEncoderView::StatusNoteRect() const {
    const StatusBandLayout band = BandLayout();
    const int top = BandTop(band);
    return QRect(QPoint(band.noteLeft, top + 2), QPoint(band.clockLeft - Gap - 1, height() - 1));
}

QRect CEncoderView::ClockRect() const {
    const StatusBandLayout band = BandLayout();
    const QFontMetrics metrics = fontMetrics();
    const int baseline = BandTop(band) + band.baseline;
    return QRect(band.clockLeft, baseline - metrics.ascent(),
                 metrics.horizontalAdvance(WidestClock) + 1,
                 metrics.ascent() + metrics.descent() + 1);
}

QRect CEncoderView::WorkingModeRect() const {
    const StatusBandLayout band = BandLayout();
    return QRect(QPoint(band.modeLeft, BandTop(band) + 2),
                 QPoint(width() - band.rightMargin - 1, height() - 1));
}

void CEncoderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    if (!StatusPanelFits(width(), height()))
        return;
    const StatusBandLayout band = BandLayout();
    PaintStatusPanel(painter, band);
    PaintStatusNote(painter, band);
    PaintClock(painter, band);
    PaintWorkingMode(painter, band);
}

// A black line over a button-face band holding two sunken boxes with the
// counters, each followed by its label.
void CEncoderView::PaintStatusPanel(QPainter& painter, const StatusBandLayout& band) {
    const int top = BandTop(band);
    painter.setPen(Qt::black);
    painter.setBrush(palette().color(QPalette::Button));
    // The outline runs along the view's edges; only its top line is inside.
    painter.drawRect(QRect(QPoint(-1, top), QPoint(width() - 1, height() - 1)));
    painter.setPen(Qt::white);
    Polyline(painter, {{0, top + 1}, {width() - 1, top + 1}});
    for (const QRect& box : {band.encodedBox, band.failedBox}) {
        const QRect at = box.translated(0, top);
        painter.setPen(Qt::white);
        Polyline(painter, {at.topRight(), at.bottomRight(), at.bottomLeft()});
        painter.setPen(SunkenShadow);
        Polyline(painter, {at.topRight() - QPoint(1, 0), at.topLeft(), at.bottomLeft()});
    }
    painter.setPen(palette().color(QPalette::ButtonText));
    const int baseline = top + band.baseline;
    DrawCentred(painter, band.encodedBox.center().x() + 1, baseline,
                QString::number(state_.Counts.EncodedCount));
    DrawCentred(painter, band.failedBox.center().x() + 1, baseline,
                QString::number(state_.Counts.FailedCount));
    painter.drawText(band.encodedLabelX, baseline, tr(EncodedLabel));
    painter.drawText(band.failedLabelX, baseline, tr(FailedLabel));
}

void CEncoderView::PaintStatusNote(QPainter& painter, const StatusBandLayout& band) {
    if (statusNote_.isEmpty())
        return;
    const QRect note = StatusNoteRect();
    if (note.width() <= 0)
        return;
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(note.left(), BandTop(band) + band.baseline,
                     fontMetrics().elidedText(statusNote_, Qt::ElideRight, note.width()));
}

void CEncoderView::PaintClock(QPainter& painter, const StatusBandLayout& band) {
    if (clockText_.isEmpty())
        return;
    painter.fillRect(ClockRect(), palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(band.clockLeft, BandTop(band) + band.baseline, clockText_.trimmed());
}

// Right-aligned on the panel's baseline.
void CEncoderView::PaintWorkingMode(QPainter& painter, const StatusBandLayout& band) {
    const QRect room = WorkingModeRect();
    if (room.width() <= 0)
        return;
    const QString text = FittedWorkingModeText(state_, fontMetrics(), room.width());
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(room.right() + 1 - fontMetrics().horizontalAdvance(text),
                     BandTop(band) + band.baseline, text);
}

}  // namespace qv::ui
