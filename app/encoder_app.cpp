#include "app/encoder_app.h"

#include <QApplication>
#include <QIcon>

#include "app/about_dlg.h"
#include "app/working_modes.h"
#include "batch/command_line.h"
#include "encode/codec_registry.h"
#include "encode/conversion_setting.h"
#include "resources/resource_ids.h"

// The icons are compiled into this library; a static library's resources are
// registered by hand.
static void RegisterIcons() {
    Q_INIT_RESOURCE(icons);
}

namespace qv::app {

CEncoderApp::CEncoderApp() = default;

// What the windows left to be deleted from the event loop (the player's sound
// output) goes once they are gone, so that nothing is left behind.
CEncoderApp::~CEncoderApp() {
    frame_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool CEncoderApp::InitInstance(const std::string& executableFolder,
                               const std::vector<std::string>& arguments, bool keepWindowOpen) {
    RegisterIcons();
    QIcon icon;
    icon.addFile(QStringLiteral(":/quorvane-encoder-48.png"));
    icon.addFile(QStringLiteral(":/quorvane-encoder-256.png"));
    QApplication::setWindowIcon(icon);
    DiscoverCodecs(state_, executableFolder);
    state_.Batch.CountLength = true;
    state_.ConvertInputs = ReadConversionSetting(state_.SettingsPath);
    // A clip is something to listen to, never a recording to encode.
    const bool playClip = arguments.size() == 1 && IsClipPath(arguments[0]);
    if (!arguments.empty() && !playClip) {
        state_.Batch.AutoRunState = AutoRunPending;
        HandleCommandLine(state_, arguments);
        state_.Batch.MasterMode = true;
    }
    frame_ = std::make_unique<CMainFrame>(state_, host_);
    frame_->KeepOpenAfterRun(keepWindowOpen);
    BindApplicationCommands();
    frame_->show();
    if (playClip)
        frame_->OpenClip(arguments[0]);
    return true;
}

int CEncoderApp::ExitStatus() const {
    return state_.Batch.AutoRunState == AutoRunDone && CommandLineRunOutcome(state_).failed ? 1 : 0;
}

void CEncoderApp::BindApplicationCommands() {
    CMainFrame& frame = *frame_;
    frame.SetCommandHandler(res::CmdAbout, [this] { OnAppAbout(); });
}

void CEncoderApp::OnAppAbout() {
    CAboutDlg about(frame_ ? frame_->View() : nullptr);
    about.Run();
}

}  // namespace qv::app
