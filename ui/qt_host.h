// The window program's host: the core's dialogs, boxes, pump, cursor and
// progress shown with the real widgets.
#pragma once

#include <QObject>
#include <QPointer>

#include "encode/ui_host.h"
#include "ui/busy_dlg.h"
#include "ui/encoder_view.h"
#include "ui/progress_dlg.h"

namespace qv::ui {

class QtHost final : public QObject, public UiHost {
    Q_OBJECT

public:
    QtHost();

    // The main view (owner of the dialogs) and the progress dialog.
    void Attach(CEncoderView* view, CProgressDlg* progress);

    void Beep() override;
    void ShowMessageBox(std::string_view text, std::string_view caption) override;
    // The text as the work words it, and under it the file and the cause.
    void ShowFailure(std::string_view text, std::string_view caption,
                     const FailureDetail& detail) override;
    bool ProcessEvents() override;
    void SetWaitCursor(bool shown) override;
    bool EditDescription(AppState& state, std::string_view fileName) override;
    bool EditDescriptionOfOneOfMany(AppState& state, std::string_view fileName,
                                    std::size_t remaining, bool& useForRemaining) override;
    bool ChooseOpenFiles(std::string_view title, const std::vector<FileFilter>& filters,
                         std::vector<std::string>& files) override;
    void OpenProgressDialog(AppState& state) override;
    void SetProgressPercent(int percent) override;
    void CloseProgressDialog(AppState& state) override;
    void RepaintView() override;
    void BeginBusyWait(std::string_view fileName) override;
    bool ContinueBusyWait() override;
    void EndBusyWait() override;

    // The busy dialog of the wait in progress; null when there is none.
    CBusyDlg* BusyDialog() const { return busy_; }

protected:
    // Notices the application's quit request, which stops the run in work.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<CEncoderView> view_;
    QPointer<CProgressDlg> progress_;
    QPointer<CBusyDlg> busy_;
    bool quitRequested_ = false;
    bool busyQuitSeen_ = false;  // a quit request arrived during the busy wait
    int waitCursors_ = 0;
};

}  // namespace qv::ui
