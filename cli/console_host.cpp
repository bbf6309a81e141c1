#include "cli/console_host.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/console_messages.h"
#include "encode/app_state.h"
#include "encode/encoder_log.h"
#include "encode/run_progress.h"
#include "platform/file_errors.h"
#include "platform/file_system.h"
#include "platform/message_format.h"
#include "platform/stop_signals.h"

namespace qv::cli {

namespace {

constexpr int BarWidth = 20;

// Workers sharing a master file meet its lock all the time, for a few
// milliseconds each: only a wait that lasts is worth a line.
constexpr uint32_t TellBusyAfter_ms = 1000;

}  // namespace

ConsoleHost::ConsoleHost(std::FILE* errors, bool quiet, Verbosity verbosity)
    : errors_(errors),
      verbosity_(verbosity),
      showProgress_(!quiet && verbosity != Verbosity::Silent && ::isatty(::fileno(errors))) {}

void ConsoleHost::CatchInterrupts() {
    CatchStopSignals();
}

bool ConsoleHost::InterruptRequested() {
    return StopRequested();
}

void ConsoleHost::ShowMessageBox(std::string_view text, std::string_view caption) {
    ShowFailure(text, caption, {});
}

void ConsoleHost::ShowFailure(std::string_view text, std::string_view caption,
                              const FailureDetail& detail) {
    ClearProgressLine();
    ++messagesShown_;
    PrintMessage(errors_, text, detail, caption);
}

// The stop key stays pressed once Ctrl+C came, so the whole run ends.
bool ConsoleHost::ProcessEvents() {
    return InterruptRequested();
}

// Descriptions come from the defaults and the command line, which the tool has
// already put into the defaults.
bool ConsoleHost::EditDescription(AppState& state, std::string_view) {
    state.Entered = state.Defaults;
    if (descriptionEdit_)
        descriptionEdit_(state.Entered);
    return true;
}

void ConsoleHost::SetRunLength(int files) {
    runFiles_ = files;
    runStart_ = TickCount();
}

// The files of the run that are over come first, so the number is the
// position of the file in work.
void ConsoleHost::OpenProgressDialog(AppState& state) {
    progressName_ = state.CurrentFileName;
    fileNumber_ = state.Counts.Counted() + 1;
    progressStart_ = TickCount();
    if (runFiles_ == 0 && fileNumber_ == 1)
        runStart_ = progressStart_;  // a run of unknown length starts with its first file
    SetProgressPercent(0);
}

std::string ConsoleHost::TimeLeft(int percent) const {
    const std::optional<uint32_t> seconds =
        RunSecondsLeft(TickCount() - runStart_, fileNumber_, runFiles_, percent);
    return seconds ? ", " + ClockDuration(*seconds) + " left" : std::string();
}

void ConsoleHost::SetProgressPercent(int percent) {
    if (!showProgress_)
        return;
    percent = std::clamp(percent, 0, 100);
    const int filled = BarWidth * percent / 100;
    const std::string position =
        runFiles_ > 0 ? FormatMessage("file %d of %d ", fileNumber_, runFiles_) : std::string();
    const std::string elapsed = ClockDuration((TickCount() - progressStart_) / 1000);
    std::fprintf(errors_, "\r\033[K%s%-20.20s [%-*s] %3d%% %s%s", position.c_str(),
                 progressName_.c_str(), BarWidth,
                 std::string(static_cast<std::size_t>(filled), '#').c_str(), percent,
                 elapsed.c_str(), TimeLeft(percent).c_str());
    std::fflush(errors_);
    progressShown_ = true;
}

void ConsoleHost::CloseProgressDialog(AppState&) {
    ClearProgressLine();
}

void ConsoleHost::ClearProgressLine() {
    if (!progressShown_)
        return;
    std::fprintf(errors_, "\r\033[K");
    progressShown_ = false;
}

// Verbose, every wait is told as it begins. Otherwise a wait is told once it
// has lasted a second, and only the first such wait for each file: every
// later one says nothing new.
void ConsoleHost::BeginBusyWait(std::string_view fileName) {
    busyFile_ = fileName;
    busySince_ = TickCount();
    busyTold_ = false;
    if (verbosity_ == Verbosity::Verbose)
        TellBusyWait();
}

bool ConsoleHost::ContinueBusyWait() {
    if (!busyTold_ && verbosity_ == Verbosity::Normal &&
        TickCount() - busySince_ >= TellBusyAfter_ms &&
        busyFilesAnnounced_.insert(busyFile_).second)
        TellBusyWait();
    return !InterruptRequested();
}

void ConsoleHost::TellBusyWait() {
    busyTold_ = true;
    ClearProgressLine();
    PrintMessage(errors_, "is busy now; waiting for the process that holds it", {busyFile_, 0, {}});
}

// "qv: job.mas: waiting: Transport endpoint is not connected (12 s)".
void ConsoleHost::NoteUnreachableWait(std::string_view path, int error, int seconds) {
    ClearProgressLine();
    PrintMessage(errors_,
                 FormatMessage("waiting: %s (%d s)", std::string(std::strerror(error)), seconds),
                 {std::string(path), 0, {}});
}

void ConsoleHost::BeginUnreachableWait(std::string_view path, int error) {
    NoteUnreachableWait(path, error, 0);
}

void ConsoleHost::ShowFileNote(std::string_view path, std::string_view text) {
    if (verbosity_ == Verbosity::Silent)
        return;
    ShowFileWarning(path, text);
}

void ConsoleHost::ShowFileWarning(std::string_view path, std::string_view text) {
    ClearProgressLine();
    PrintMessage(errors_, text, {std::string(path), 0, {}});
}

// "qv: x.QV: already exists and was not replaced, skipped" when verbose; the
// summary line counts the others.
void ConsoleHost::ShowSkippedFile(std::string_view path, std::string_view reason) {
    ++skipReasons_[std::string(reason)];
    if (verbosity_ != Verbosity::Verbose)
        return;
    ClearProgressLine();
    PrintMessage(errors_, std::string(reason) + ", skipped", {std::string(path), 0, {}});
}

std::string ConsoleHost::SkipReasons() const {
    std::string reasons;
    for (const auto& [reason, count] : skipReasons_) {
        if (!reasons.empty())
            reasons += "; ";
        reasons += skipReasons_.size() == 1 ? reason : std::to_string(count) + " " + reason;
    }
    return reasons;
}

ConsoleLog::ConsoleLog(std::string logPath, bool verbose, std::FILE* errors)
    : logPath_(std::move(logPath)), verbose_(verbose), errors_(errors) {}

ConsoleLog::~ConsoleLog() {
    if (logCreated_)
        LogFile(logPath_).DeleteIfEmpty();
}

// Checked before the file is made, since making it empties whatever it names.
void ConsoleLog::Start(const std::vector<FileOfRun>& filesOfRun) {
    if (logPath_.empty())
        return;
    for (const FileOfRun& file : filesOfRun) {
        if (!file.path.empty() && NameTheSameFile(logPath_, file.path)) {
            GiveUpLogFile("it is " + std::string(file.role));
            return;
        }
    }
    int error = 0;
    logCreated_ = LogFile(logPath_).Create(&error);
    if (!logCreated_)
        GiveUpLogFile(error);
}

void ConsoleLog::LogLine(std::string_view text) {
    if (verbose_) {
        if (host_)
            host_->ClearProgressLine();
        std::fprintf(errors_, "%.*s\n", static_cast<int>(text.size()), text.data());
        std::fflush(errors_);
    }
    KeepInFile(text);
}

void ConsoleLog::LogFailure(std::string_view text, const FailureDetail& detail) {
    if (host_)
        host_->ClearProgressLine();
    PrintMessage(errors_, text, detail);
    KeepInFile(text);
}

void ConsoleLog::KeepInFile(std::string_view text) {
    int error = 0;
    if (logCreated_ && !logFailed_ && !LogFile(logPath_).Append(text, &error))
        GiveUpLogFile(error);
}

// Says once why the log file cannot be written, and tries no more; the lines
// still go to standard error as they would without a log file.
void ConsoleLog::GiveUpLogFile(const std::string& reason) {
    if (host_)
        host_->ClearProgressLine();
    PrintMessage(errors_, "the log cannot be written", {logPath_, 0, reason});
    logFailed_ = true;
}

void ConsoleLog::GiveUpLogFile(int error) {
    GiveUpLogFile(error == ELOOP ? "it is a symbolic link, which the log never follows"
                                 : ErrorText(error));
}

}  // namespace qv::cli
