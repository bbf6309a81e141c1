// The main window: the menu and its commands with their update rules, the view,
// the progress dialog, the 100 ms timer with the wall clock, and the close rules.
#pragma once

#include <QDateTime>
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <map>

#include "app/timer_decisions.h"
#include "encode/app_state.h"
#include "ui/encoder_view.h"
#include "ui/progress_dlg.h"
#include "ui/qt_host.h"

class QAction;
class QSessionManager;

namespace qv::app {

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    CMainFrame(AppState& state, ui::QtHost& host);

    // Binds a command number to its handler, as a message map does.
    void SetCommandHandler(int command, std::function<void()> handler);
    // Runs the command's handler at once, as a command the program sends itself.
    void SendCommand(int command);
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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void PlaceWindow();
    void BuildMenu();
    void BindAccelerators();
    QAction* MakeAction(int command, const QString& text);
    void OnCreate();
    void OnDefaults();
    void StopTimer();
    void WarnStillEncoding();
    void OnCommitDataRequest(QSessionManager& manager);

    AppState& state_;
    ui::QtHost& host_;
    ui::CProgressDlg* progressDialog_;
    ui::CEncoderView* view_;
    QTimer timer_;
    TimerDecisions timerDecisions_;
    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTime(); };
    std::map<int, QAction*> actions_;
    std::map<int, std::function<void()>> handlers_;
};

}  // namespace qv::app
