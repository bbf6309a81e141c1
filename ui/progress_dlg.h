// The modeless progress dialog shown while a file is encoded or a long clip
// rewritten: the file line, the bar, the encoding and clip times, and Cancel.
#pragma once

#include <QString>
#include <cstdint>

#include "encode/app_state.h"
#include "ui/myline_bar.h"
#include "ui/template_dialog.h"

namespace qv::ui {

class CProgressDlg : public TemplateDialog {
    Q_OBJECT

public:
    CProgressDlg(AppState& state, QWidget* parent);

    // Shows the dialog for the file in work, centred over the owner.
    void Open(QWidget* owner);
    // Ends the dialog after the work.
    void Close();
    // While open: the encoding time from the first update's time on, and the
    // run's time left.
    void UpdateEncodingTime(int64_t nowSeconds);
    // Whether the dialog is open for work in progress.
    bool IsActive() const { return active_; }

    MylineBar* Bar() const { return bar_; }

    QString fileLine;
    QString runProgress;  // "file 2 of 5, 0:30 left"
    QString encodingTime;
    QString clipTime;
    int64_t startTime = 0;

protected:
    // Cancel or Escape: asks the work to stop.
    void reject() override;

private:
    void ExchangeToControls();
    QString RunProgressNow() const;

    AppState& state_;
    MylineBar* bar_;
    bool active_ = false;
};

}  // namespace qv::ui
