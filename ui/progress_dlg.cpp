#include "ui/progress_dlg.h"

#include <QLabel>

#include "encode/run_progress.h"
#include "platform/tick_count.h"
#include "ui/progress_texts.h"

namespace qv::ui {

CProgressDlg::CProgressDlg(AppState& state, QWidget* parent)
    : TemplateDialog(res::ProgressTemplate, parent,
                     [](QWidget* dialog) { return new MylineBar(dialog); }),
      state_(state),
      bar_(ControlAs<MylineBar>(res::IdProgressBar)) {
    setModal(false);
    ControlAs<QLabel>(res::IdRunProgress)->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

void CProgressDlg::Open(QWidget* owner) {
    startTime = 0;
    active_ = true;
    fileLine = QString::fromStdString(ProgressFileLine(state_.CurrentFileName));
    runProgress = RunProgressNow();
    clipTime = QString::fromStdString(FormatHms(state_.CurrentClipSeconds));
    encodingTime = QStringLiteral("00:00:00");
    bar_->Reset();
    ExchangeToControls();
    FitToTexts();
    CentreOverOwner(owner);
    show();
}

void CProgressDlg::Close() {
    active_ = false;
    hide();
}

void CProgressDlg::UpdateEncodingTime(int64_t nowSeconds) {
    if (startTime == 0)
        startTime = nowSeconds;
    encodingTime = QString::fromStdString(FormatHms(nowSeconds - startTime));
    runProgress = RunProgressNow();
    ExchangeToControls();
}

QString CProgressDlg::RunProgressNow() const {
    const int32_t fileNumber = RunFileNumber(state_);
    const std::optional<uint32_t> left =
        RunSecondsLeft(TickCount() - state_.Run.startTick, fileNumber, state_.Run.files,
                       state_.LastProgressPercent);
    return QString::fromStdString(RunProgressText(fileNumber, state_.Run.files, left));
}

void CProgressDlg::reject() {
    state_.ProgressDialogStop = 1;
    QDialog::reject();
}

void CProgressDlg::ExchangeToControls() {
    ControlAs<QLabel>(res::IdFileLine)->setText(fileLine);
    ControlAs<QLabel>(res::IdRunProgress)->setText(runProgress);
    ControlAs<QLabel>(res::IdEncodingTime)->setText(encodingTime);
    ControlAs<QLabel>(res::IdClipTime)->setText(clipTime);
}

}  // namespace qv::ui
