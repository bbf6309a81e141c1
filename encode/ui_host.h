// The seam between the work and the window system. The encoding and batch code
// reach every dialog, message box, sound and display through this interface;
// the window program, the command-line tool and the tests each provide a host.
#pragma once

#include <string_view>

namespace qv {

class UiHost {
public:
    virtual ~UiHost() = default;

    // Plays the default system sound.
    virtual void Beep() = 0;

    // Shows a modal message box with the caption and a single OK button, owned by
    // the active window; returns when the user closes it.
    virtual void ShowMessageBox(std::string_view text, std::string_view caption) = 0;
};

// Where log lines go: the main view, which keeps the log file and repaints.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void LogLine(std::string_view text) = 0;
};

}  // namespace qv
