// The application object: the state, the host, the document and the main
// window, made in the start-up order.
#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "app/encoder_doc.h"
#include "app/main_frame.h"
#include "encode/app_state.h"
#include "ui/qt_host.h"

namespace qv::app {

class CEncoderApp : public QObject {
    Q_OBJECT

public:
    CEncoderApp();
    ~CEncoderApp() override;

    // Start-up: codecs and defaults from the executable's folder,
    // the command line's arguments (an unattended run when there are any), then
    // the document, the main window and its view.
    bool InitInstance(const std::string& executableFolder,
                      const std::vector<std::string>& arguments = {});

    void OnAppAbout();

    // The program's exit status: 1 after a command-line run that failed, else 0.
    int ExitStatus() const;

    AppState& State() { return state_; }
    ui::QtHost& Host() { return host_; }
    CEncoderDoc& Document() { return document_; }
    CMainFrame* MainFrame() const { return frame_.get(); }

private:
    void BindApplicationCommands();

    ui::QtHost host_;
    AppState state_{host_};
    CEncoderDoc document_;
    // Last, so it goes first: its view refers to the state until it is gone.
    std::unique_ptr<CMainFrame> frame_;
};

}  // namespace qv::app
