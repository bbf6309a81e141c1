// The host of the command-line tool: messages go to standard error.
#pragma once

#include <cstdio>

#include "encode/ui_host.h"

namespace qv::cli {

class ConsoleHost final : public UiHost {
public:
    explicit ConsoleHost(std::FILE* errors = stderr) : errors_(errors) {}

    void Beep() override {}
    void ShowMessageBox(std::string_view text, std::string_view caption) override;
    bool ProcessEvents() override { return false; }
    void SetWaitCursor(bool) override {}
    bool EditDescription(AppState& state, std::string_view fileName) override;
    bool ChooseOpenFiles(std::string_view, const std::vector<FileFilter>&,
                         std::vector<std::string>&) override {
        return false;
    }
    void OpenProgressDialog(AppState&) override {}
    void SetProgressPercent(int) override {}
    void CloseProgressDialog(AppState&) override {}
    void RepaintView() override {}
    void BeginBusyWait(std::string_view fileName) override;
    bool ContinueBusyWait() override { return true; }
    void EndBusyWait() override {}

    // How many message boxes were shown: each one reported an error or a warning.
    int messagesShown() const { return messagesShown_; }

private:
    std::FILE* errors_;
    int messagesShown_ = 0;
};

}  // namespace qv::cli
