// The main window: the menu and its commands with their update rules, the view,
// the progress dialog, the 100 ms timer with the wall clock, and the close rules.
#pragma once

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/timer_decisions.h"
#include "app/window_placement.h"
#include "app/window_slot.h"
#include "app/working_modes.h"
#include "encode/app_state.h"
#include "encode/clip_decoding.h"
#include "resources/menu.h"
#include "ui/encoder_view.h"
#include "ui/player_dlg.h"
#include "ui/progress_dlg.h"
#include "ui/qt_host.h"

class QAction;
class QActionGroup;
class QMessageBox;
class QMediaDevices;
class QMenu;
class QSessionManager;

namespace qv::app {

class CMainFrame : public QMainWindow, public FrameCommands {
    Q_OBJECT

public:
    CMainFrame(AppState& state, ui::QtHost& host);

    // Binds a command number to its handler, as a message map does.
    void SetCommandHandler(int command, std::function<void()> handler);
    // Runs the command's handler at once, as a command the program sends itself.
    void SendCommand(int command) override;
    // Checks one of the two mode items and unchecks the other.
    void CheckMode(bool masterFileMode) override;
    // A command from a menu or an accelerator: delivered only when its update rule allows.
    void DeliverCommand(int command);
    // Applies the update rules to the menu items and accelerators.
    void UpdateCommands();

    // The timer's work on one tick.
    void OnTimer();
    bool TimerRunning() const { return timer_.isActive(); }

    // Tests: the wall clock the timer reads.
    void SetClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    QAction* Action(int command) const;
    ui::CEncoderView* View() const { return view_; }
    ui::CProgressDlg* ProgressDialog() const { return progressDialog_; }

    // Files dropped on the window, as full paths in the drop's order.
    void OnDropFiles(const std::vector<std::string>& paths);

    // Opens the player on the clip, in place of one that plays; a clip that
    // cannot be decoded is reported in a message box.
    void PlayClip(const std::string& path, const ClipDecodeOptions& decoding = {});
    // The player while one is open; null otherwise.
    ui::CPlayerDlg* Player() const { return player_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void PlaceWindow();
    void KeepFrameOnScreen();
    void CheckFrameOnce();
    void KeepNormalPlace();
    void BuildMenu();
    void BindAccelerators();
    void BindStopKey();
    QAction* MakeAction(int command, const QString& text);
    void OnCreate();
    QMenu* MenuFor(const res::MenuEntry& entry, std::map<std::string_view, QMenu*>& popups);
    void OnDefaults();
    void OnConvertRecordings();
    void OnMasterFileMode();
    void OnEditMasterFile();
    void OnImportReportFile();
    void OnPlayClip();
    void OnPlayerEnded(const QString& failure);
    void StopPlayer();
    bool Allowed(int command) const;
    void StopTimer();
    void TellCommandLineRunEnd();
    void WarnStillEncoding();
    void OnCommitDataRequest(QSessionManager& manager);

    AppState& state_;
    ui::QtHost& host_;
    ui::CProgressDlg* progressDialog_;
    ui::CEncoderView* view_;
    QTimer timer_;
    TimerDecisions timerDecisions_;
    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTime(); };
    WindowPlacement normalPlace_;
    bool frameChecked_ = false;
    std::map<int, QAction*> actions_;
    std::map<int, std::function<void()>> handlers_;
    QMediaDevices* mediaDevices_;
    QPointer<ui::CPlayerDlg> player_;
    QActionGroup* modeItems_;
    QPointer<QMessageBox> stillEncodingWarning_;
    WindowSlot slot_;  // which of the user's running main windows this is
};

}  // namespace qv::app
