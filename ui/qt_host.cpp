#include "ui/qt_host.h"

#include <QApplication>
#include <QEvent>
#include <QFile>

#include "encode/report_error.h"
#include "ui/description_dlg.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"

namespace qv::ui {

QtHost::QtHost() {
    QCoreApplication::instance()->installEventFilter(this);
}

void QtHost::Attach(CEncoderView* view, CProgressDlg* progress) {
    view_ = view;
    progress_ = progress;
}

bool QtHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        quitRequested_ = true;
        busyQuitSeen_ = true;
    }
    return QObject::eventFilter(watched, event);
}

void QtHost::Beep() {
    QApplication::beep();
}

void QtHost::ShowMessageBox(std::string_view text, std::string_view caption) {
    MessageBox::Show(nullptr, ToQString(text), ToQString(caption));
}

void QtHost::ShowFailure(std::string_view text, std::string_view caption,
                         const FailureDetail& detail) {
    MessageBox::Show(nullptr, ToQString(text), ToQString(caption), QMessageBox::NoIcon,
                     ToQString(FailureDetailText(detail)));
}

bool QtHost::ProcessEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return quitRequested_;
}

void QtHost::SetWaitCursor(bool shown) {
    if (shown) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++waitCursors_;
    } else if (waitCursors_ > 0) {
        QApplication::restoreOverrideCursor();
        --waitCursors_;
    }
}

bool QtHost::EditDescription(AppState& state, std::string_view fileName) {
    return ui::EditDescription(state, fileName, view_) == 1;
}

bool QtHost::EditDescriptionOfOneOfMany(AppState& state, std::string_view fileName,
                                        std::size_t remaining, bool& useForRemaining) {
    return ui::EditDescription(state, fileName, view_, remaining, useForRemaining) == 1;
}

bool QtHost::ChooseOpenFiles(std::string_view title, const std::vector<FileFilter>& filters,
                             std::vector<std::string>& files) {
    const auto chosen = FileDialog::OpenFiles(view_, ToQString(title), filters);
    if (!chosen)
        return false;
    files.clear();
    for (const QString& path : *chosen)
        files.push_back(QFile::encodeName(path).toStdString());
    return true;
}

void QtHost::OpenProgressDialog(AppState&) {
    if (progress_)
        progress_->Open(view_);
}

void QtHost::SetProgressPercent(int percent) {
    if (progress_ && progress_->IsActive())
        progress_->Bar()->SetPercent(percent);
}

void QtHost::CloseProgressDialog(AppState&) {
    if (progress_)
        progress_->Close();
}

void QtHost::RepaintView() {
    if (view_)
        view_->repaint();
}

// The wait for a busy file shows the busy dialog over the main window and keeps
// the window alive between the attempts.
void QtHost::BeginBusyWait(std::string_view fileName) {
    busyQuitSeen_ = false;
    delete busy_;
    // Owned by a modal dialog that is up (the master file dialog), so that its
    // Cancel takes input; otherwise by the main window.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner && view_)
        owner = view_->window();
    busy_ = new CBusyDlg(ToQString(fileName), owner);
    busy_->setAttribute(Qt::WA_DeleteOnClose, false);
    busy_->Open();
}

bool QtHost::ContinueBusyWait() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return !busyQuitSeen_ && busy_ && !busy_->Cancelled();
}

void QtHost::EndBusyWait() {
    delete busy_;
    busyQuitSeen_ = false;
}

}  // namespace qv::ui
