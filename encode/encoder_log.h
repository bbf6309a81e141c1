// The encoder's log: lines of results and, during batch runs, error messages.
// Lines go to the log view (AppState::LogView); the view keeps them in the log
// file, a sequence of 80-byte records (78 bytes of text padded with spaces, then
// CR LF), made new and empty for each instance of the program and deleted at exit
// when still empty.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "encode/app_state.h"
#include "encode/ui_host.h"
#include "platform/message_format.h"
#include "platform/paths.h"

namespace qv {

inline constexpr std::size_t LogRecordSize = 80;
inline constexpr std::size_t LogTextWidth = 78;
inline constexpr std::string_view LogSeparator =
    "----------------------------------------------------";  // 52 dashes

// Appends a formatted line to the log view, if there is one.
template <typename... Args>
void LogLine(AppState& state, MessageFormat<std::type_identity_t<Args>...> format,
             const Args&... args) {
    if (state.LogView)
        state.LogView->LogLine(FormatMessage(format, args...));
}

// The same with the name part of a path as the one argument.
inline void LogFileLine(AppState& state, MessageFormat<std::string> format,
                        const std::string& path) {
    LogLine(state, format, FileNameOfPath(path));
}

// The log file of records.
class LogFile {
public:
    explicit LogFile(std::string path) : path_(std::move(path)) {}

    // Creates the file empty (or empties it), never following a link. False
    // when it cannot be created, with the error number in error (ELOOP for a link).
    bool Create(int* error = nullptr) const;
    // Appends one record for the text (cut to 78 characters). False when it
    // cannot, with the error number in error (ENOSPC for a record cut short).
    bool Append(std::string_view text, int* error = nullptr) const;
    // The texts of every whole record, up to their first CR or LF.
    std::vector<std::string> ReadLines() const;
    // Deletes the file when it holds no record.
    void DeleteIfEmpty() const;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The record for one text: at most 78 characters, spaces, CR LF.
std::string LogRecord(std::string_view text);

// The user's private folder of logs: $TMPDIR (else /tmp), then quorvane-UID,
// mode 0700, made when missing; "" when it cannot be made or is not a real
// folder of the user's own that nobody else may write to.
std::string PrivateLogFolder();

// A new, empty log file of this process in the private folder, named
// inform-XXXXXX.log with a random part and made exclusively, so that no other
// instance (or user) can have or hold it; its path, "" when none could be made.
std::string CreateOwnLogFile();

}  // namespace qv
