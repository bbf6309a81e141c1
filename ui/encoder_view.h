// The main window's view: the log lines and, in a band at the bottom, the counts
// of encoded and failed files, the wall clock and the working mode. It carries the Encode and
// Change Description commands, and Escape stops the run in work.
#pragma once

#include <QString>

#include "ui/wave_view.h"

class QPainter;

namespace qv::ui {

// Height of the status band at the bottom of the view.
inline constexpr int StatusBandHeight = 26;

// Whether the status panel is drawn in a view of this size.
constexpr bool StatusPanelFits(int width, int height) {
    return width >= 380 && height >= 25;
}

// The working mode in force, as the status panel shows it: "Single-file mode",
// or "Master-file mode: " and the master file's name.
QString WorkingModeText(const AppState& state);

class CEncoderView : public CWaveView {
    Q_OBJECT

public:
    CEncoderView(AppState& state, QWidget* parent);
    ~CEncoderView() override;

    void OnEncode();
    void OnChangeDescription();

    // Draws the wall-clock text into the status band now.
    void ShowClockText(const QString& text);
    // A note left of the clock in the status band (why a command is greyed);
    // empty for none.
    void ShowStatusNote(const QString& text);
    const QString& statusNote() const { return statusNote_; }

    // Where the working mode is drawn: the status band right of the clock.
    QRect WorkingModeRect() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintLogLines(QPainter& painter);
    void PaintStatusPanel(QPainter& painter);
    void PaintClock(QPainter& painter);
    void PaintStatusNote(QPainter& painter);
    void PaintWorkingMode(QPainter& painter);
    QRect ClockRect() const;
    QRect StatusNoteRect() const;

    int lineHeight_ = 0;
    QString clockText_;
    QString statusNote_;
};

}  // namespace qv::ui
