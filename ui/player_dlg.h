// The player: a small modeless window that plays one clip on the default audio
// output, showing the clip's title and author, the elapsed and total time, a
// position bar to seek with, Pause and Stop. Escape, Stop and the close button
// stop it; it closes when the clip ends.
#pragma once

#include <QDialog>
#include <QTimer>
#include <memory>

#include "encode/clip_decoding.h"

class QLabel;
class QPushButton;
class QSlider;

namespace qv::ui {

class ClipOutput;

class CPlayerDlg final : public QDialog {
    Q_OBJECT

public:
    // Starts playing the decoder's clip at once. The window deletes itself when
    // it closes.
    CPlayerDlg(std::unique_ptr<ClipDecoder> decoder, QWidget* parent);
    ~CPlayerDlg() override;

    // Whether any audio output is there to play on.
    static bool AudioOutputPresent();

    bool Playing() const;
    bool Paused() const { return paused_; }
    // The elapsed and total time as shown, "0:01 / 0:02" ("1:02:03" from an hour on).
    QString TimeText() const;
    // Where playing is, in samples of the clip.
    uint64_t PlayedSamples() const;
    // Why playing failed or stopped early; empty when it did not.
    const QString& failure() const { return failure_; }

public slots:
    // Stops playing and closes the window.
    void Stop();
    // Pauses playing, or goes on after a pause.
    void TogglePause();
    // Goes on playing from the sample at position (paused, when paused).
    void SeekTo(uint64_t position);

signals:
    // Playing has ended: stopped, failed (with the reason) or played to the end.
    void Ended(const QString& failure);

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnTick();
    void ShowTime(uint64_t playedSamples);
    void ShowPosition(uint64_t playedSamples);
    void OnPositionChosen();
    // Plays from the output's place on; false, with failure_ set, when it cannot.
    bool StartOutput();
    void DecodeFailed(const ClipDecodeFailure& failure);
    void EndPlaying();

    std::unique_ptr<ClipOutput> output_;
    QLabel* time_;
    QSlider* position_;
    QPushButton* pause_;
    QPushButton* stop_;
    bool paused_ = false;
    QTimer tick_;
    bool ended_ = false;
    QString failure_;
};

}  // namespace qv::ui
