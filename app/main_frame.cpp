#include "app/main_frame.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSessionManager>
#include <QStyle>
#include <QUrl>

#include "app/command_rules.h"
#include "app/side_placement.h"
#include "app/window_placement.h"
#include "batch/command_line.h"
#include "batch/report_import.h"
#include "encode/clip_decoding.h"
#include "encode/codec_registry.h"
#include "encode/conversion_setting.h"
#include "encode/encoder_log.h"
#include "ui/file_dialog.h"
#include "ui/manual_text.h"
#include "ui/master_file_dlg.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"

namespace qv::app {

namespace {

constexpr int TimerInterval_ms = 100;
// The lines a document's window has room for.
constexpr int DocumentLines = 32;

QString ResourceText(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

CMainFrame::CMainFrame(AppState& state, ui::QtHost& host)
    : state_(state),
      host_(host),
      progressDialog_(new ui::CProgressDlg(state, this)),
      view_(new ui::CEncoderView(state, this)),
      mediaDevices_(new QMediaDevices(this)),
      modeItems_(new QActionGroup(this)),
      slot_(PrivateLogFolder()) {
    setWindowTitle(ui::ToQString(res::AppTitle));
    setCentralWidget(view_);
    host_.Attach(view_, progressDialog_);
    PlaceWindow();
    BuildMenu();
    BindAccelerators();
    BindStopKey();
    CheckMode(state_.Batch.MasterMode);
    Action(res::CmdConvertRecordings)->setChecked(state_.ConvertInputs);
    // The player stops first: a plug-in may not decode and encode at once.
    SetCommandHandler(res::CmdEncode, [this] {
        StopPlayer();
        view_->OnEncode();
    });
    SetCommandHandler(res::CmdChangeDescription, [this] { view_->OnChangeDescription(); });
    SetCommandHandler(res::CmdDefaults, [this] { OnDefaults(); });
    SetCommandHandler(res::CmdConvertRecordings, [this] { OnConvertRecordings(); });
    SetCommandHandler(res::CmdExit, [this] { close(); });
    SetCommandHandler(res::CmdSingleFileMode, [this] { OnSingleFileMode(state_, *this); });
    SetCommandHandler(res::CmdMasterFileMode, [this] { OnMasterFileMode(); });
    SetCommandHandler(res::CmdEditMasterFile, [this] { OnEditMasterFile(); });
    SetCommandHandler(res::CmdImportReport, [this] { OnImportReportFile(); });
    SetCommandHandler(res::CmdPlayClip, [this] { OnPlayClip(); });
    SetCommandHandler(res::CmdManual, [this] {
        ShowDocument(
            manual_, tr("Quorvane Encoder Manual"),
            ui::OverstrikeToHtml(ResourceText(QStringLiteral(":/help/quorvane-encoder.txt"))));
    });
    SetCommandHandler(res::CmdLicence, [this] {
        ShowDocument(licence_, tr("Quorvane Encoder Licence"),
                     ui::ParagraphsToHtml(ResourceText(QStringLiteral(":/help/LICENSE"))));
    });
    connect(mediaDevices_, &QMediaDevices::audioOutputsChanged, this, &CMainFrame::UpdateCommands);
    setAcceptDrops(true);
    connect(qApp, &QGuiApplication::commitDataRequest, this, &CMainFrame::OnCommitDataRequest);
    view_->setFocus();
    OnCreate();
}

// Where the window closed last time, on the screen it was on while that screen
// is there; the default placement on the primary screen the first time. The
// frame is kept on the screen once the window manager has put it around the
// window (KeepFrameOnScreen).
void CMainFrame::PlaceWindow() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* display = QGuiApplication::primaryScreen();
    if (!display || screens.isEmpty())
        return;
    const auto asPlacement = [](const QRect& area) {
        return WindowPlacement{area.x(), area.y(), area.width(), area.height()};
    };
    const std::optional<SavedWindow> saved = ReadSavedWindow(state_.SettingsPath);
    if (saved) {
        std::vector<ScreenArea> areas;
        for (const QScreen* each : screens)
            areas.push_back({each->name().toStdString(), asPlacement(each->geometry())});
        display = screens[static_cast<qsizetype>(ScreenForSavedWindow(
            *saved, areas, static_cast<std::size_t>(screens.indexOf(display))))];
    }
    setScreen(display);
    WindowPlacement place = RestoredPlacement(saved, asPlacement(display->availableGeometry()),
                                              asPlacement(display->geometry()));
    // A second window running comes up offset from the first, kept on the screen.
    if (slot_.number() > 0) {
        const int offset =
            CascadeOffset(slot_.number(), style()->pixelMetric(QStyle::PM_TitleBarHeight));
        place = KeptOnArea({place.x + offset, place.y + offset, place.width, place.height}, {},
                           asPlacement(display->availableGeometry()));
    }
    move(place.x, place.y);
    resize(place.width, place.height);
    normalPlace_ = place;
    if (saved && saved->maximised)
        setWindowState(windowState() | Qt::WindowMaximized);
}

// The whole frame on the window's screen: the saved size may have fitted the
// client area alone, or a screen of another scale.
void CMainFrame::KeepFrameOnScreen() {
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        return;
    const QScreen* display = screen();
    if (!display)
        return;
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const FrameMargins margins{inner.left() - outer.left(), inner.top() - outer.top(),
                               outer.right() - inner.right(), outer.bottom() - inner.bottom()};
    const QRect area = display->availableGeometry();
    const WindowPlacement now{outer.x(), outer.y(), inner.width(), inner.height()};
    const WindowPlacement kept =
        KeptOnArea(now, margins, {area.x(), area.y(), area.width(), area.height()});
    if (kept.x != now.x || kept.y != now.y)
        move(kept.x, kept.y);
    if (kept.width != now.width || kept.height != now.height)
        resize(kept.width, kept.height);
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!frameChecked_)
        QTimer::singleShot(0, this, &CMainFrame::CheckFrameOnce);
}

// Once the window has its frame (the window manager may put it around the window
// a moment after it shows), the frame is kept on the screen, once.
void CMainFrame::CheckFrameOnce() {
    if (frameChecked_ || !isVisible() || frameGeometry() == geometry())
        return;
    frameChecked_ = true;
    KeepFrameOnScreen();
}

// The placement to save: the window's own, not a maximised or minimised one.
void CMainFrame::KeepNormalPlace() {
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        return;
    // pos() includes the window's frame while width() and height() leave it out, which is just
    // what move and resize take in PlaceWindow.
    normalPlace_ = {pos().x(), pos().y(), width(), height()};
}

void CMainFrame::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    KeepNormalPlace();
    CheckFrameOnce();
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    KeepNormalPlace();
    CheckFrameOnce();
}

void CMainFrame::BuildMenu() {
    std::map<std::string_view, QMenu*> popups;
    for (const res::MenuEntry& entry : res::MainMenu) {
        QMenu* menu = MenuFor(entry, popups);
        if (entry.command == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = MakeAction(entry.command, ui::Translated("Menu", entry.text));
        const bool checkedItem = entry.command == res::CmdSingleFileMode ||
                                 entry.command == res::CmdMasterFileMode ||
                                 entry.command == res::CmdConvertRecordings;
        action->setCheckable(checkedItem);
        // The two modes exclude each other: radio items of one group.
        if (entry.command == res::CmdSingleFileMode || entry.command == res::CmdMasterFileMode)
            modeItems_->addAction(action);
        menu->addAction(action);
    }
}

// The entry's popup of the menu bar, or its submenu in that popup, made on first use.
QMenu* CMainFrame::MenuFor(const res::MenuEntry& entry,
                           std::map<std::string_view, QMenu*>& popups) {
    QMenu*& popup = popups[entry.popup];
    if (!popup) {
        popup = menuBar()->addMenu(ui::Translated("Menu", entry.popup));
        connect(popup, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommands);
    }
    if (entry.submenu.empty())
        return popup;
    const QString title = ui::Translated("Menu", entry.submenu);
    for (QAction* item : popup->actions()) {
        if (item->menu() && item->text() == title)
            return item->menu();
    }
    QMenu* submenu = popup->addMenu(title);
    connect(submenu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommands);
    return submenu;
}

// Escape stops the run in work whenever the main window is active, whichever of
// its parts has the keyboard.
void CMainFrame::BindStopKey() {
    auto* stop = new QAction(this);
    stop->setShortcut(QKeySequence(Qt::Key_Escape));
    stop->setShortcutContext(Qt::WindowShortcut);
    connect(stop, &QAction::triggered, this, [this] { state_.Stop.StopKeyPressed = true; });
    addAction(stop);
}

void CMainFrame::BindAccelerators() {
    for (const res::Accelerator& accelerator : res::MainAccelerators) {
        QAction* action = Action(accelerator.command);
        // A command without a menu item gets an action with no text, added to the window itself,
        // since a shortcut works only for an action that some widget holds.
        if (!action) {
            action = MakeAction(accelerator.command, QString());
            addAction(action);
        }
        // setShortcut replaces what was there, so of two accelerators for one command the later
        // one counts.
        action->setShortcut(QKeySequence(ui::ToQString(accelerator.keys)));
    }
}

// The window owns the action as its parent, and actions_ only points to it. BindAccelerators looks
// a command up first, so that one already on the menu keeps its single action.
QAction* CMainFrame::MakeAction(int command, const QString& text) {
    auto* action = new QAction(text, this);
    action->setData(command);
    // The rule is checked again at the trigger, because the item's enabled state may be as old as
    // the last UpdateCommands.
    connect(action, &QAction::triggered, this, [this, command] { DeliverCommand(command); });
    actions_[command] = action;
    return action;
}

QAction* CMainFrame::Action(int command) const {
    const auto found = actions_.find(command);
    return found == actions_.end() ? nullptr : found->second;
}

void CMainFrame::SetCommandHandler(int command, std::function<void()> handler) {
    handlers_[command] = std::move(handler);
}

// Skips the rule that DeliverCommand checks, so the caller or the handler must see to the state. A
// command with no handler does nothing, but the items are still refreshed, as they are after a
// handler that may have changed the mode.
void CMainFrame::SendCommand(int command) {
    const auto found = handlers_.find(command);
    if (found != handlers_.end())
        found->second();
    UpdateCommands();
}

// The status panel names the mode (and the master file) whenever it changes.
void CMainFrame::CheckMode(bool masterFileMode) {
    Action(res::CmdMasterFileMode)->setChecked(masterFileMode);
    Action(res::CmdSingleFileMode)->setChecked(!masterFileMode);
    view_->update(view_->WorkingModeRect());
}

bool CMainFrame::Allowed(int command) const {
    // Play clip has a rule of its own because it also depends on the sound output, which is not
    // part of AppState and is asked for at each call.
    if (command == res::CmdPlayClip)
        return PlayClipBlockedReason(state_, ui::CPlayerDlg::AudioOutputPresent()).empty();
    return CommandAllowed(command, state_);
}

void CMainFrame::DeliverCommand(int command) {
    if (Allowed(command))
        SendCommand(command);
}

void CMainFrame::UpdateCommands() {
    for (const auto& [command, action] : actions_) {
        action->setEnabled(command == res::CmdPlayClip ? Allowed(command)
                                                       : MenuItemEnabled(command, state_));
    }
    view_->ShowStatusNote(
        ui::Translated("qv::app::CMainFrame",
                       PlayClipBlockedReason(state_, ui::CPlayerDlg::AudioOutputPresent())));
}

// The timer starts with the window; a command-line run starts its encoding now.
void CMainFrame::OnCreate() {
    connect(&timer_, &QTimer::timeout, this, &CMainFrame::OnTimer);
    timer_.start(TimerInterval_ms);
    if (state_.Batch.AutoRunState == AutoRunPending) {
        state_.Batch.AutoRunState = AutoRunRunning;
        QMetaObject::invokeMethod(
            this, [this] { SendCommand(res::CmdEncode); }, Qt::QueuedConnection);
    }
}

void CMainFrame::OnTimer() {
    const QDateTime now = clock_();
    const QTime time = now.time();
    const std::string clock = ClockText(time.hour(), time.minute(), time.second());
    switch (timerDecisions_.OnTick(state_.Batch.AutoRunState, progressDialog_ != nullptr, clock)) {
        case TickAction::CloseWindow:
            if (keepOpenAfterRun_ && state_.Batch.AutoRunState == AutoRunDone) {
                EndKeptOpenRun();
                break;
            }
            StopTimer();
            TellCommandLineRunEnd();
            close();
            return;
        case TickAction::Nothing:
            break;
        case TickAction::ShowTime:
            if (progressDialog_->IsActive()) {
                progressDialog_->UpdateEncodingTime(now.toSecsSinceEpoch());
            }
            view_->ShowClockText(QString::fromStdString(clock));
            break;
    }
    UpdateCommands();
}

void CMainFrame::StopTimer() {
    timer_.stop();
}

// Turns the conversion of other recordings on or off and keeps the choice.
void CMainFrame::OnConvertRecordings() {
    if (state_.Busy)
        return;
    state_.ConvertInputs = !state_.ConvertInputs;
    WriteConversionSetting(state_.SettingsPath, state_.ConvertInputs);
    Action(res::CmdConvertRecordings)->setChecked(state_.ConvertInputs);
}

void CMainFrame::OnDefaults() {
    // CommandAllowed does not list this command, so its item stays enabled during a run and this
    // test is what makes it do nothing. Edit master file works the same way.
    if (state_.Busy)
        return;
    host_.EditDescription(state_, "");
}

void CMainFrame::OnMasterFileMode() {
    if (state_.Busy)
        return;
    const std::vector<FileFilter> filters = {
        {QT_TRANSLATE_NOOP("FileDialog", "Master files (*.MAS)"), "*.MAS"},
        {QT_TRANSLATE_NOOP("FileDialog", "All files (*.*)"), "*.*"}};
    const auto chosen =
        ui::FileDialog::OpenFile(view_, tr("Select the Master Encoding File"), filters, false);
    std::optional<std::string> path;
    if (chosen)
        path = QFile::encodeName(*chosen).toStdString();
    OnMasterFileChosen(state_, *this, path);
}

void CMainFrame::OnEditMasterFile() {
    if (state_.Busy)
        return;
    ui::CMasterFileDlg dialog(state_, this);
    dialog.Run();
}

// Not refused while a run is in progress: the import holds the master file
// for its whole length, and the run waits for it.
void CMainFrame::OnImportReportFile() {
    const std::vector<FileFilter> filters = {
        {QT_TRANSLATE_NOOP("FileDialog", "Report files (*.RPT)"), "*.RPT"},
        {QT_TRANSLATE_NOOP("FileDialog", "All files (*.*)"), "*.*"}};
    const auto chosen = ui::FileDialog::OpenFile(
        view_, tr("Select the Report File to include in a Master Encoding File"), filters, true);
    if (chosen)
        ImportReportFile(state_, QFile::encodeName(*chosen).toStdString());
}

void CMainFrame::OnPlayClip() {
    const std::vector<FileFilter> filters = {
        {QT_TRANSLATE_NOOP("FileDialog", "Clip files (*.QV)"), "*.QV"},
        {QT_TRANSLATE_NOOP("FileDialog", "All files (*.*)"), "*.*"}};
    const auto chosen =
        ui::FileDialog::OpenFile(view_, tr("Select the Clip to play"), filters, true);
    if (chosen)
        PlayClip(QFile::encodeName(*chosen).toStdString());
}

// One window for each document: asked for again, the open one comes to the front.
void CMainFrame::ShowDocument(QPointer<ui::CDocumentViewer>& viewer, const QString& title,
                              const QString& html) {
    if (!viewer) {
        viewer = new ui::CDocumentViewer(title, html, DocumentLines, this);
        PlaceBeside(*viewer);
    }
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
}

void CMainFrame::OpenClip(const std::string& path) {
    const std::string blocked = PlayClipBlockedReason(state_, ui::CPlayerDlg::AudioOutputPresent());
    if (!blocked.empty()) {
        ui::MessageBox::Show(
            this, ui::ToQString(path + ": ") + ui::Translated("qv::app::CMainFrame", blocked),
            ui::ToQString(res::AppTitle), QMessageBox::Warning);
        return;
    }
    PlayClip(path);
}

void CMainFrame::PlayClip(const std::string& path, const ClipDecodeOptions& decoding) {
    StopPlayer();  // one clip decodes at a time
    ClipDecodeFailure failure;
    std::unique_ptr<ClipDecoder> decoder =
        ClipDecoder::Open(path, state_.Codecs, decoding, failure);
    if (!decoder) {
        ui::MessageBox::Show(this, ui::ToQString(failure.path + ": " + failure.message),
                             ui::ToQString(res::AppTitle), QMessageBox::Warning);
        return;
    }
    player_ = new ui::CPlayerDlg(std::move(decoder), this);
    // A sound output that refuses the clip at once ends the player before it
    // shows: it is not shown, and the box says why. The next Play tries again.
    if (!player_->Playing()) {
        const QString failure = player_->failure();
        player_->deleteLater();
        player_ = nullptr;
        OnPlayerEnded(failure.isEmpty() ? tr("No sound output could play the clip") : failure);
        return;
    }
    connect(player_, &ui::CPlayerDlg::Ended, this, &CMainFrame::OnPlayerEnded,
            Qt::QueuedConnection);
    PlaceBeside(*player_);
    player_->show();
}

// A small window of the main window's opens beside it, not over it: its frame,
// as large as the main window's frame makes it, right or left of the main frame.
void CMainFrame::PlaceBeside(QWidget& window) {
    const QScreen* display = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!display)
        return;
    if (!window.testAttribute(Qt::WA_Resized))  // a size of its own is kept
        window.adjustSize();
    const QRect frame = frameGeometry();
    const QRect inside = geometry();
    const QSize decoration(frame.width() - inside.width(), frame.height() - inside.height());
    const QSize size = window.size() + decoration;
    const QRect area = display->availableGeometry();
    const WindowPlacement place =
        BesideOwner({frame.x(), frame.y(), frame.width(), frame.height()}, size.width(),
                    size.height(), {area.x(), area.y(), area.width(), area.height()});
    window.move(place.x, place.y);
}

void CMainFrame::OnPlayerEnded(const QString& failure) {
    // An empty text means that the clip ended without a failure, and no box is shown.
    if (!failure.isEmpty())
        ui::MessageBox::Show(this, failure, ui::ToQString(res::AppTitle), QMessageBox::Warning);
}

void CMainFrame::StopPlayer() {
    if (player_)
        player_->Stop();
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& paths) {
    // The app:: is needed to reach the free function, as this member hides it by name.
    app::OnDropFiles(state_, *this, paths);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // The drag was accepted for URLs of any kind, so those that are not local files are left
        // out here; the list may end up empty.
        if (url.isLocalFile())
            paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    }
    event->acceptProposedAction();
    OnDropFiles(paths);
}

// A command-line run that failed says so before the window closes: the box
// stands over the log and its counters until the user has seen it.
void CMainFrame::TellCommandLineRunEnd() {
    if (state_.Batch.AutoRunState != AutoRunDone)
        return;
    const CommandLineRunEnd end = CommandLineRunOutcome(state_);
    if (!end.message.empty()) {
        ui::MessageBox::Show(this, ui::ToQString(end.message), tr("Error"), QMessageBox::Warning);
    }
}

// A run started from a file manager ends with the window open and a box over
// the log and its counters that says what happened; the window then goes on as
// one started without a command line, in single-file mode after an input file.
void CMainFrame::EndKeptOpenRun() {
    const CommandLineRunEnd end = CommandLineRunOutcome(state_);
    const bool ranInputFile = state_.Batch.MasterFilePath == AutoMasterFileName;
    const bool refusedAtStart = end.failed && end.message.empty();
    state_.Batch.AutoRunState = AutoRunOff;
    if (ranInputFile || refusedAtStart)
        OnSingleFileMode(state_, *this);
    if (end.failed) {
        if (!end.message.empty()) {
            ui::MessageBox::Show(this, ui::ToQString(end.message), tr("Error"),
                                 QMessageBox::Warning);
        }
        return;
    }
    ui::MessageBox::Show(this, tr("Files encoded: %1.").arg(state_.Counts.EncodedCount),
                         ui::ToQString(res::AppTitle), QMessageBox::Information);
}

// Hides the progress dialog while the warning is up and shows it again (its bar
// repainted in full) once the warning is closed. The warning does not wait for
// its answer, so the run goes on behind it.
void CMainFrame::WarnStillEncoding() {
    if (stillEncodingWarning_) {
        stillEncodingWarning_->raise();
        return;
    }
    if (progressDialog_->isVisible()) {
        progressDialog_->hide();
        progressDialog_->Bar()->MarkFullRepaint();
    }
    stillEncodingWarning_ =
        ui::MessageBox::Open(this, tr("Please stop encoding process to exit application"),
                             tr("Warning"), QMessageBox::Critical, [this] {
                                 if (progressDialog_->IsActive())
                                     progressDialog_->show();
                             });
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (state_.Busy) {
        WarnStillEncoding();
        event->ignore();
    } else {
        StopTimer();
        slot_.Release();
        WriteSavedWindow(state_.SettingsPath, {normalPlace_, isMaximized(),
                                               screen() ? screen()->name().toStdString() : ""});
        event->accept();
    }
    SaveDefaults(state_);
}

void CMainFrame::OnCommitDataRequest(QSessionManager& manager) {
    if (state_.Busy) {
        // Qt may show a box at session end only when the session manager allows it; without that
        // the shutdown is cancelled with no message.
        if (manager.allowsInteraction())
            WarnStillEncoding();
        manager.cancel();
        return;
    }
    StopTimer();
}

}  // namespace qv::app
