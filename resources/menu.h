// The main window's menu and accelerator tables.
#pragma once

#include <array>
#include <string_view>

#include "resources/resource_ids.h"

namespace qv::res {

inline constexpr std::string_view AppTitle = "Quorvane Encoder";  // string 57344

struct MenuEntry {
    std::string_view popup;
    std::string_view text;     // empty: a separator
    int command;               // 0 for a separator
    std::string_view submenu;  // the popup's submenu that holds the item; empty: none
};

// Menu 2, in the order its items appear. The "Master &file" submenu makes the
// mode, master file and report commands reachable; "Play clip" and "Convert
// other recordings" are this program's own.
inline constexpr std::array<MenuEntry, 12> MainMenu{{
    {"&File", "&Encode...\tCtrl+E", CmdEncode, ""},
    {"&File", "&Change Description...", CmdChangeDescription, ""},
    {"&File", "&Play clip...", CmdPlayClip, ""},
    {"&File", "", 0, ""},
    {"&File", "E&xit", CmdExit, ""},
    {"&Options", "&Defaults...", CmdDefaults, ""},
    {"&Options", "&Convert other recordings", CmdConvertRecordings, ""},
    {"&Options", "&Single-file mode", CmdSingleFileMode, "Master &file"},
    {"&Options", "&Master-file mode...", CmdMasterFileMode, "Master &file"},
    {"&Options", "&Edit master file...", CmdEditMasterFile, "Master &file"},
    {"&Options", "&Import report file...", CmdImportReport, "Master &file"},
    {"&Help", "&About Quorvane Encoder...", CmdAbout, ""},
}};

struct Accelerator {
    std::string_view keys;  // in the portable key-sequence form, "Ctrl+E"
    int command;
};

// The accelerators that reach a handler: Encode, and Ctrl+Q, the desktop's key
// for Exit. The document stores nothing, so New, Open and Save have no keys (a
// Save would only empty the file it was given); the editing and pane keys reach
// no handler and are left out too.
inline constexpr std::array<Accelerator, 2> MainAccelerators{{
    {"Ctrl+E", CmdEncode},
    {"Ctrl+Q", CmdExit},
}};

}  // namespace qv::res
