// The main window's view: the log lines and, in a band at the bottom, the counts
// of encoded and failed files, the wall clock and the working mode. It carries the Encode and
// Change Description commands, and Escape stops the run in work.
#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QString>

#include "ui/wave_view.h"

class QPainter;

namespace qv::ui {

// Whether the status panel is drawn in a view of this size.
constexpr bool StatusPanelFits(int width, int height) {
    return width >= 380 && height >= 25;
}

// Where the status band puts its pieces, laid out from the font's metrics: the
// band's classic pixel positions while the font leaves room for them, moved
// apart and grown as a larger font needs. x positions are from the view's left,
// y positions from the band's top.
struct StatusBandLayout {
    int height = 0;
    QRect encodedBox;  // the two sunken boxes with the counters
    QRect failedBox;
    int encodedLabelX = 0;  // "- files encoded"
    int failedLabelX = 0;   // "- encoding fails"
    int baseline = 0;       // of every text in the band
    int noteLeft = 0;       // the status note runs from here to the clock
    int clockLeft = 0;
    int modeLeft = 0;  // the working mode runs from here to the right margin
    int rightMargin = 0;
    int minimumWidth = 0;  // the narrowest view that shows every piece whole
};

// The layout for a view of the width, with the font of the metrics.
StatusBandLayout LayOutStatusBand(const QFontMetrics& metrics, int width);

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

    // The band's layout at the view's present size and font.
    StatusBandLayout BandLayout() const;
    // Where the working mode is drawn: the status band right of the clock.
    QRect WorkingModeRect() const;

    // Room for the whole status band and a few lines of the log.
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void PlaceLogText();
    void PaintStatusPanel(QPainter& painter, const StatusBandLayout& band);
    void PaintClock(QPainter& painter, const StatusBandLayout& band);
    void PaintStatusNote(QPainter& painter, const StatusBandLayout& band);
    void PaintWorkingMode(QPainter& painter, const StatusBandLayout& band);
    int BandTop(const StatusBandLayout& band) const;
    QRect ClockRect() const;
    QRect StatusNoteRect() const;

    QString clockText_;
    QString statusNote_;
};

}  // namespace qv::ui
