// The host of the command-line tool: messages and log lines go to standard
// error, descriptions come from the defaults and the options, progress is a
// bar on a terminal, and Ctrl+C is the stop key.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "encode/ui_host.h"
#include "platform/tick_count.h"

namespace qv::cli {

class ConsoleHost final : public UiHost {
public:
    explicit ConsoleHost(std::FILE* errors = stderr, bool quiet = false);

    void Beep() override {}
    void ShowMessageBox(std::string_view text, std::string_view caption) override;
    bool ProcessEvents() override;
    void SetWaitCursor(bool) override {}
    bool EditDescription(AppState& state, std::string_view fileName) override;
    bool ChooseOpenFiles(std::string_view, const std::vector<FileFilter>&,
                         std::vector<std::string>&) override {
        return false;
    }
    void OpenProgressDialog(AppState& state) override;
    void SetProgressPercent(int percent) override;
    void CloseProgressDialog(AppState& state) override;
    void RepaintView() override {}
    void BeginBusyWait(std::string_view fileName) override;
    bool ContinueBusyWait() override { return !InterruptRequested(); }
    void EndBusyWait() override {}
    void ShowFileNote(std::string_view path, std::string_view text) override;

    // Makes Ctrl+C (SIGINT) and SIGTERM stop the work instead of killing the process.
    static void CatchInterrupts();
    static bool InterruptRequested();
    // How many message boxes were shown: each one reported an error or a warning.
    int messagesShown() const { return messagesShown_; }

private:
    void ClearProgressLine();

    std::FILE* errors_;
    int messagesShown_ = 0;
    bool showProgress_;
    bool progressShown_ = false;
    std::string progressName_;
    std::set<std::string> busyFilesAnnounced_;
    uint32_t progressStart_ = 0;
};

// Prints log lines on standard error and, when a path is given, keeps them in a
// log file too (created empty, deleted at the end when still empty).
class ConsoleLog final : public LogSink {
public:
    explicit ConsoleLog(std::string logPath, std::FILE* errors = stderr);
    ~ConsoleLog() override;
    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;

    void LogLine(std::string_view text) override;

private:
    std::string logPath_;
    std::FILE* errors_;
    int messagesShown_ = 0;
};

}  // namespace qv::cli
