// The seam between the work and the window system. The encoding and batch code
// reach every dialog, message box, sound and display through this interface;
// the window program, the command-line tool and the tests each provide a host.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct AppState;

// What a failure's message text leaves out: the file it concerns and, when a
// system call failed, its error number and what it was trying to do. Hosts that
// show only the text ignore it.
struct FailureDetail {
    std::string file;
    int errorCode = 0;   // errno of the failed call; 0 when none failed
    std::string action;  // "cannot create a file in clips", or ""
};

// One entry of an open-file dialog's type list.
struct FileFilter {
    std::string label;    // "WAV files (*.WAV)"
    std::string pattern;  // "*.WAV"
};

class UiHost {
public:
    virtual ~UiHost() = default;

    // Plays the default system sound.
    virtual void Beep() = 0;

    // Shows a modal message box with the caption and a single OK button, owned by
    // the active window; returns when the user closes it.
    virtual void ShowMessageBox(std::string_view text, std::string_view caption) = 0;

    // The same for a message about a failure, with its detail.
    virtual void ShowFailure(std::string_view text, std::string_view caption,
                             const FailureDetail&) {
        ShowMessageBox(text, caption);
    }

    // Lets waiting user input run (repaints, timer, Escape, Cancel). Returns true
    // when the application has been asked to quit.
    virtual bool ProcessEvents() = 0;

    // Shows or removes the wait cursor.
    virtual void SetWaitCursor(bool shown) = 0;

    // The description dialog for one file: starts from state.Defaults, shows the
    // compression type choice only when plug-in codecs exist, and on acceptance
    // stores the values in state.Entered and returns true.
    virtual bool EditDescription(AppState& state, std::string_view fileName) = 0;

    // The same for one of several files: remaining files of the run follow
    // this one. useForRemaining tells whether the user chose to give them this
    // description too. Hosts without that choice ask as EditDescription does.
    virtual bool EditDescriptionOfOneOfMany(AppState& state, std::string_view fileName,
                                            std::size_t remaining, bool& useForRemaining) {
        static_cast<void>(remaining);
        useForRemaining = false;
        return EditDescription(state, fileName);
    }

    // Asks for existing files to open; false when the user did not press OK.
    virtual bool ChooseOpenFiles(std::string_view title, const std::vector<FileFilter>& filters,
                                 std::vector<std::string>& files) = 0;

    // The modeless progress dialog: opened for a file, its bar set to a
    // percentage, closed when the work ends. The dialog reads the file name and
    // clip time from the state and sets Stop.ProgressDialogStop on Cancel.
    virtual void OpenProgressDialog(AppState& state) = 0;
    virtual void SetProgressPercent(int percent) = 0;
    virtual void CloseProgressDialog(AppState& state) = 0;

    // Redraws the main view (its counters).
    virtual void RepaintView() = 0;

    // The wait for a file that another process holds: shown once with the
    // file's name, asked between attempts whether to go on (false when the user
    // cancelled or the application is quitting), and ended.
    virtual void BeginBusyWait(std::string_view fileName) = 0;
    virtual bool ContinueBusyWait() = 0;
    virtual void EndBusyWait() = 0;

    // The wait for a file that cannot be reached just now (a network file
    // system's server is away), error saying why: begun, then told every few
    // seconds how long it has lasted, asked and ended as the busy wait is.
    // Hosts without a word of their own show the busy wait for it.
    virtual void BeginUnreachableWait(std::string_view path, int error);
    virtual void NoteUnreachableWait(std::string_view path, int error, int seconds) {
        static_cast<void>(path);
        static_cast<void>(error);
        static_cast<void>(seconds);
    }

    // A line about one input that is neither an error nor a log line: how it was
    // converted, or that conversion would take a refused file. The command-line
    // tool prints it; the window program shows nothing.
    virtual void ShowFileNote(std::string_view path, std::string_view text) {
        static_cast<void>(path);
        static_cast<void>(text);
    }

    // A note that warns about what the clip holds (its input ends early, some
    // samples were clipped): the command-line tool prints it even when told to
    // print errors only.
    virtual void ShowFileWarning(std::string_view path, std::string_view text) {
        ShowFileNote(path, text);
    }

    // A file the run leaves alone on purpose, and why ("already exists and was
    // not replaced"): counted as skipped, no failure. The command-line tool
    // names each one only when asked to be verbose; the window program shows
    // nothing.
    virtual void ShowSkippedFile(std::string_view path, std::string_view reason) {
        static_cast<void>(path);
        static_cast<void>(reason);
    }
};

// Where log lines go: the main view, which keeps the log file and repaints.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void LogLine(std::string_view text) = 0;
    // A failure's message, logged during a batch run instead of shown.
    virtual void LogFailure(std::string_view text, const FailureDetail&) { LogLine(text); }
};

// Where the built-in codec's warnings go while one input is encoded. Without a
// sink the codec writes its warning line to standard error.
class CodecWarningSink {
public:
    virtual ~CodecWarningSink() = default;
    virtual void BeginInput(const std::string& inputPath) = 0;
    // "WARNING FROM FLATV: k's unstable in frame %d": the lattice of that frame
    // was unstable and its later stages were sent as 0.
    virtual void UnstableFilter(int frameNumber) = 0;
    virtual void EndInput() = 0;
};

}  // namespace qv
