// The host of the command-line tool: messages and log lines go to standard
// error, descriptions come from the defaults and the options, progress is a
// bar on a terminal, and Ctrl+C is the stop key. Routine lines (waits for a
// busy file, skipped files) are held back unless verbose.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/console_messages.h"
#include "encode/ui_host.h"
#include "platform/tick_count.h"

namespace qv {
struct ClipDescription;
}

namespace qv::cli {

class ConsoleHost final : public UiHost {
public:
    explicit ConsoleHost(std::FILE* errors = stderr, bool quiet = false,
                         Verbosity verbosity = Verbosity::Normal);

    void Beep() override {}
    void ShowMessageBox(std::string_view text, std::string_view caption) override;
    void ShowFailure(std::string_view text, std::string_view caption,
                     const FailureDetail& detail) override;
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
    bool ContinueBusyWait() override;
    void EndBusyWait() override {}
    void BeginUnreachableWait(std::string_view path, int error) override;
    void NoteUnreachableWait(std::string_view path, int error, int seconds) override;
    void ShowFileNote(std::string_view path, std::string_view text) override;
    void ShowFileWarning(std::string_view path, std::string_view text) override;
    void ShowSkippedFile(std::string_view path, std::string_view reason) override;

    // Makes Ctrl+C (SIGINT) and SIGTERM stop the work instead of killing the process.
    static void CatchInterrupts();
    static bool InterruptRequested();
    // How many message boxes were shown: each one reported an error or a warning.
    int messagesShown() const { return messagesShown_; }
    // Takes the progress bar off the terminal's last line before other output.
    void ClearProgressLine();
    // The number of files the run will encode, for "file 2 of 5" and the time
    // left; the run's clock starts.
    void SetRunLength(int files);
    // Why the files of the run were skipped, for the summary line: "already
    // exists and was not replaced" or, for several reasons, each with its count.
    std::string SkipReasons() const;
    Verbosity verbosity() const { return verbosity_; }
    // Lays the command's description options over the values the description
    // starts from: the defaults, or a clip's own values when it is described anew.
    void SetDescriptionEdit(std::function<void(ClipDescription&)> edit) {
        descriptionEdit_ = std::move(edit);
    }

private:
    // ", 0:30 left" from the share of the run done so far, or "" while too early.
    std::string TimeLeft(int percent) const;
    void TellBusyWait();
    std::FILE* errors_;
    std::function<void(ClipDescription&)> descriptionEdit_;
    Verbosity verbosity_;
    int messagesShown_ = 0;
    bool showProgress_;
    bool progressShown_ = false;
    std::string progressName_;
    std::set<std::string> busyFilesAnnounced_;
    std::string busyFile_;
    uint32_t busySince_ = 0;
    bool busyTold_ = false;
    std::map<std::string, int> skipReasons_;
    uint32_t progressStart_ = 0;
    int runFiles_ = 0;
    int fileNumber_ = 1;
    uint32_t runStart_ = 0;
};

// A file that a run reads or writes, and what it is to the run ("the
// settings file"): a log that names it is never written.
struct FileOfRun {
    std::string path;
    std::string_view role;
};

// Keeps log lines in a log file when a path is given (created empty by Start,
// deleted at the end when still empty). Failures logged during a batch run are
// printed as messages on standard error; the other lines, which repeat what a
// message said, only when verbose.
class ConsoleLog final : public LogSink {
public:
    explicit ConsoleLog(std::string logPath, bool verbose = false, std::FILE* errors = stderr);
    ~ConsoleLog() override;
    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;

    // Creates the log file empty, unless it is one of the files of the run,
    // which emptying it would destroy: then, as for a file that cannot be
    // created, says once why and keeps no file.
    void Start(const std::vector<FileOfRun>& filesOfRun);
    void LogLine(std::string_view text) override;
    void LogFailure(std::string_view text, const FailureDetail& detail) override;
    // The host whose progress bar a printed line must not run into.
    void ShowBeside(ConsoleHost& host) { host_ = &host; }

private:
    void KeepInFile(std::string_view text);
    void GiveUpLogFile(const std::string& reason);
    void GiveUpLogFile(int error);

    std::string logPath_;
    bool logCreated_ = false;  // Start made the file, so the end may delete it
    bool logFailed_ = false;   // said once that the file cannot be written
    bool verbose_;
    std::FILE* errors_;
    ConsoleHost* host_ = nullptr;
};

}  // namespace qv::cli
