// The "Myline" percentage bar: a framed bar filled in blue with the percentage in
// its middle. It draws into a back buffer of its own and, on ordinary updates,
// paints only the newly reached part; when its content was lost (the buffer was
// erased to the background, or never drawn) it repaints frame and bar in full.
#pragma once

#include <QImage>
#include <QWidget>

namespace qv::ui {

class MylineBar : public QWidget {
    Q_OBJECT

public:
    explicit MylineBar(QWidget* parent = nullptr);

    // Starts over at 0 percent with a full repaint, as a newly made bar.
    void Reset();
    // Shows the percentage (0..100) at once.
    void SetPercent(int percent);
    // Paints frame and bar completely at the next paint.
    void MarkFullRepaint() { fullRepaint_ = true; }

    int Percent() const { return percent_; }
    // What the bar shows, at the widget's device pixel ratio.
    const QImage& BackBuffer() const { return buffer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void EraseBuffer();
    void PaintBuffer();
    void PaintBarAndFrame(QPainter& painter, bool full);
    void PaintTextBox(QPainter& painter, int right);
    void PaintPercentText(QPainter& painter, int right);
    bool PixelIsBlue(int x, int y) const;

    QImage buffer_;
    int percent_ = 0;
    int drawnPercent_ = 0;
    bool fullRepaint_ = true;
    bool afterUpdate_ = false;
};

}  // namespace qv::ui
