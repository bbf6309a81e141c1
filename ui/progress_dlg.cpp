#include "ui/progress_dlg.h"

#include <QLabel>

#include "encode/run_progress.h"
#include "platform/tick_count.h"
#include "ui/progress_texts.h"
#include "ui/qt_text.h"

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
    clipTime = Translated("qv::ui::CProgressDlg", FormatHms(state_.CurrentClipSeconds));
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
    encodingTime = Translated("qv::ui::CProgressDlg", FormatHms(nowSeconds - startTime));
    runProgress = RunProgressNow();
    ExchangeToControls();
}

QString CProgressDlg::RunProgressNow() const {
    const int32_t fileNumber = RunFileNumber(state_);
    const std::optional<uint32_t> left =
        RunSecondsLeft(TickCount() - state_.Run.startTick, fileNumber, state_.Run.files,
                       state_.Progress.LastProgressPercent);
    // "file 2 of 5, 0:30 left", "file 2 of 5" while the time left is not known,
    // "0:30 left" for a run of unknown length.
    QString text;
    if (state_.Run.files > 0)
        text = tr("file %1 of %2").arg(fileNumber).arg(state_.Run.files);
    if (left) {
        const QString timeLeft = tr("%1 left").arg(QString::fromStdString(ClockDuration(*left)));
        text = text.isEmpty() ? timeLeft : tr("%1, %2").arg(text, timeLeft);
    }
    return text;
}

void CProgressDlg::reject() {
    state_.Stop.ProgressDialogStop = true;
    QDialog::reject();
}

void CProgressDlg::ExchangeToControls() {
    ControlAs<QLabel>(res::IdFileLine)->setText(fileLine);
    ControlAs<QLabel>(res::IdRunProgress)->setText(runProgress);
    ControlAs<QLabel>(res::IdEncodingTime)->setText(encodingTime);
    ControlAs<QLabel>(res::IdClipTime)->setText(clipTime);
}

}  // namespace qv::ui
