#include "cli/console_host.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/console_messages.h"
#include "encode/app_state.h"
#include "encode/encoder_log.h"
#include "platform/file_errors.h"
#include "platform/file_system.h"
#include "platform/message_format.h"
#include "platform/stop_signals.h"

namespace qv::cli {

namespace {

constexpr int BarWidth = 20;
constexpr uint32_t EstimateAfter_ms = 2000;

}  // namespace

std::string MinutesAndSeconds(uint32_t seconds) {
    return FormatMessage("%u:", seconds / 60) + (seconds % 60 < 10 ? "0" : "") +
           FormatMessage("%u", seconds % 60);
}

ConsoleHost::ConsoleHost(std::FILE* errors, bool quiet)
    : errors_(errors), showProgress_(!quiet && ::isatty(::fileno(errors))) {}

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
    fileNumber_ = state.EncodedCount + state.FailedCount + state.SkippedCount + 1;
    progressStart_ = TickCount();
    if (runFiles_ == 0 && fileNumber_ == 1)
        runStart_ = progressStart_;  // a run of unknown length starts with its first file
    SetProgressPercent(0);
}

std::string ConsoleHost::TimeLeft(int percent) const {
    const uint32_t elapsed_ms = TickCount() - runStart_;
    const double done =
        runFiles_ > 0 ? (fileNumber_ - 1 + percent / 100.0) / runFiles_ : percent / 100.0;
    // Too early to tell: the first seconds and percent say little.
    if (elapsed_ms < EstimateAfter_ms || done < 0.01 || done >= 1.0)
        return {};
    const auto seconds = static_cast<uint32_t>(elapsed_ms / 1000.0 * (1.0 - done) / done + 0.5);
    return ", " + MinutesAndSeconds(seconds) + " left";
}

void ConsoleHost::SetProgressPercent(int percent) {
    if (!showProgress_)
        return;
    percent = std::clamp(percent, 0, 100);
    const int filled = BarWidth * percent / 100;
    const std::string position =
        runFiles_ > 0 ? FormatMessage("file %d of %d ", fileNumber_, runFiles_) : std::string();
    const std::string elapsed = MinutesAndSeconds((TickCount() - progressStart_) / 1000);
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

// Each busy file is announced once: workers sharing a master file meet its
// lock often, and every wait after the first one says nothing new.
void ConsoleHost::BeginBusyWait(std::string_view fileName) {
    if (!busyFilesAnnounced_.emplace(fileName).second)
        return;
    ClearProgressLine();
    PrintMessage(errors_, FormatMessage("File %s is busy now.", std::string(fileName)));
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
    ClearProgressLine();
    PrintMessage(errors_, text, {std::string(path), 0, {}});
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
