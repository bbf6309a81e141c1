/*
 * Answers from the application state alone whether a command may run, the menu rule adding a
 * master-mode test to the delivery rule.
 */
#include "app/command_rules.h"

#include "resources/resource_ids.h"
#include "resources/translatable.h"

namespace qv::app {

bool CommandAllowed(int command, const AppState& state) {
    switch (command) {
        case res::CmdEncode:
        case res::CmdChangeDescription:
        case res::CmdSingleFileMode:
        case res::CmdMasterFileMode:
        case res::CmdConvertRecordings:
            return !state.Busy;
        default:
            // Commands not listed above pass even while Busy, so a new one that must wait needs
            // its own case.
            return true;
    }
}

std::string PlayClipBlockedReason(const AppState& state, bool audioOutputPresent) {
    // Tested first, so Busy with no sound output still gives the encoding reason.
    if (state.Busy)
        return QT_TRANSLATE_NOOP("qv::app::CMainFrame", "Play after encoding");
    if (!audioOutputPresent)
        return QT_TRANSLATE_NOOP("qv::app::CMainFrame", "No sound output");
    return {};
}

bool MenuItemEnabled(int command, const AppState& state) {
    // Master-file mode itself stays enabled: it is the way into master-file mode.
    const bool masterFileCommand =
        command == res::CmdEditMasterFile || command == res::CmdImportReport;
    if (masterFileCommand && !state.Batch.MasterMode)
        return false;
    return CommandAllowed(command, state);
}

}  // namespace qv::app
