// The working modes and files dropped on the main window, as plain logic over
// the state: which mode Encode finds, which master file is current, and which
// lists the Encode and Change Description commands are sent with.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "encode/app_state.h"

namespace qv::app {

// A dropped list is sent before it would reach this many characters in its
// single-string form.
inline constexpr std::size_t DroppedListLimit = 2600;

// What the mode and drop logic asks of the main window.
class FrameCommands {
public:
    virtual ~FrameCommands() = default;
    // Runs the command's handler at once.
    virtual void SendCommand(int command) = 0;
    // Checks Master-file mode and unchecks Single-file mode, or the reverse.
    virtual void CheckMode(bool masterFileMode) = 0;
};

// Single-file mode (32776): Encode asks for files again. Nothing while Busy.
void OnSingleFileMode(AppState& state, FrameCommands& frame);

// Master-file mode (32777) once the user chose a file (nullopt: cancelled).
// A valid master file without records opens the master file dialog (32779).
void OnMasterFileChosen(AppState& state, FrameCommands& frame,
                        const std::optional<std::string>& chosen);

// Whether the path names a clip: its extension is ".QV" in any case.
bool IsClipPath(const std::string& path);

// Files dropped on the main window, in the drop's order: a master file runs its
// batch at once, clips go to Change Description and other files to Encode, each
// list sent whenever it would grow too long and once more at the end.
void OnDropFiles(AppState& state, FrameCommands& frame, const std::vector<std::string>& paths);

}  // namespace qv::app
