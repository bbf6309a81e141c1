#include "ui/myline_bar.h"

#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

namespace qv::ui {

namespace {

const QColor Blue(0, 0, 255);
// The background of the bar's window before anything is drawn.
const QColor Background(192, 192, 192);

// A rectangle of the bar's drawing rules: right and bottom edges excluded.
QRect Span(int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

}  // namespace

MylineBar::MylineBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
    EraseBuffer();
}

void MylineBar::Reset() {
    percent_ = 0;
    drawnPercent_ = 0;
    fullRepaint_ = true;
    afterUpdate_ = false;
}

void MylineBar::SetPercent(int percent) {
    percent_ = percent;
    repaint();
    afterUpdate_ = true;
}

void MylineBar::resizeEvent(QResizeEvent* event) {
    EraseBuffer();
    QWidget::resizeEvent(event);
}

// A window shown again has been erased to its background.
void MylineBar::showEvent(QShowEvent* event) {
    EraseBuffer();
    QWidget::showEvent(event);
}

void MylineBar::paintEvent(QPaintEvent*) {
    PaintBuffer();
    QPainter painter(this);
    painter.drawImage(0, 0, buffer_);
}

void MylineBar::EraseBuffer() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1));
    if (buffer_.size() != pixels)
        buffer_ = QImage(pixels, QImage::Format_RGB32);
    buffer_.setDevicePixelRatio(ratio);
    buffer_.fill(Background);
}

bool MylineBar::PixelIsBlue(int x, int y) const {
    const qreal ratio = buffer_.devicePixelRatio();
    const QPoint pixel(qRound(x * ratio), qRound(y * ratio));
    return buffer_.valid(pixel) && buffer_.pixelColor(pixel) == Blue;
}

void MylineBar::PaintBuffer() {
    if (window()->isMinimized()) {
        fullRepaint_ = false;
        return;
    }
    if (buffer_.size() != (QSizeF(size()) * devicePixelRatioF()).toSize())
        EraseBuffer();
    QPainter painter(&buffer_);
    // Glyphs without smoothing: drawn again over themselves they stay the same.
    QFont sharp = font();
    sharp.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(sharp);
    // Drawn content shows a blue pixel inside the frame; anything else was lost.
    const bool full = PixelIsBlue(1, 1) ? fullRepaint_ : true;
    fullRepaint_ = full;
    const int right = std::max(1, percent_ * (width() - 1) / 100);
    PaintBarAndFrame(painter, full);
    PaintTextBox(painter, right);
    PaintPercentText(painter, right);
    fullRepaint_ = false;
}

void MylineBar::PaintBarAndFrame(QPainter& painter, bool full) {
    const int w = width();
    const int h = height();
    const int right = std::max(1, percent_ * (w - 1) / 100);
    const int left = std::max(1, !full && afterUpdate_ ? drawnPercent_ * (w - 1) / 100 : 0);
    // A one-pixel black frame around a white inside, filled so that it stays
    // exact at any device pixel ratio.
    if (full || !afterUpdate_) {
        painter.fillRect(Span(0, 0, w, h), Qt::black);
        painter.fillRect(Span(1, 1, w - 1, h - 1), Qt::white);
    }
    if (percent_ > drawnPercent_ || !afterUpdate_ || full) {
        painter.fillRect(Span(left, 1, right, h - 1), Blue);
    }
    drawnPercent_ = percent_;
    afterUpdate_ = false;
}

void MylineBar::PaintTextBox(QPainter& painter, int right) {
    const QFontMetrics metrics(font());
    const int cw = metrics.averageCharWidth();
    const int th = metrics.height();
    const int tl = width() / 2 - 3 * cw;
    const int tr = width() / 2 + 3 * cw;
    const int top = height() / 2 - th / 2;
    const int bottom = height() / 2 + th / 2;
    if (right < tl) {
        painter.fillRect(Span(tl, top, tr, bottom), Qt::white);
    } else if (right > tr) {
        painter.fillRect(Span(tl, top, tr, bottom), Blue);
    } else {
        painter.fillRect(Span(tl, top, right, bottom), Blue);
        painter.fillRect(Span(right, top, tr, bottom), Qt::white);
    }
}

// The digits over the blue part are white, the rest black, one character at a time.
void MylineBar::PaintPercentText(QPainter& painter, int right) {
    const QFontMetrics metrics(font());
    const int cw = metrics.averageCharWidth();
    const int th = metrics.height();
    const QString text = QString::number(percent_) + QStringLiteral(" %");
    int x = width() / 2 - 2 * cw;
    const int baseline = (th + height()) / 2 - metrics.descent();
    for (int i = 0; i < text.size(); ++i) {
        const bool overBlue = width() / 2 + (i - 2) * cw + (3 * cw) / 4 <= right;
        painter.setPen(overBlue ? Qt::white : Qt::black);
        painter.drawText(x, baseline, text.at(i));
        x += metrics.horizontalAdvance(text.at(i));
    }
}

}  // namespace qv::ui
