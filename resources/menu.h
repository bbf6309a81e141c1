// The main window's menu and accelerator tables.
#pragma once

#include <array>
#include <string_view>

#include "resources/resource_ids.h"
#include "resources/translatable.h"

namespace qv::res {

inline constexpr std::string_view AppTitle = "Quorvane Encoder";  // string 57344

struct MenuEntry {
    std::string_view popup;
    std::string_view text;     // empty: a separator
    int command;               // 0 for a separator
    std::string_view submenu;  // the popup's submenu that holds the item; empty: none
};

// Menu 2, in the order its items appear. The "Master &file" submenu makes the
// mode, master file and report commands reachable; "Play clip", "Convert
// other recordings", "Manual" and "Licence" are this program's own.
inline constexpr std::array<MenuEntry, 14> MainMenu{{
    {QT_TRANSLATE_NOOP("Menu", "&File"), QT_TRANSLATE_NOOP("Menu", "&Encode...\tCtrl+E"), CmdEncode,
     ""},
    {QT_TRANSLATE_NOOP("Menu", "&File"), QT_TRANSLATE_NOOP("Menu", "&Change Description..."),
     CmdChangeDescription, ""},
    {QT_TRANSLATE_NOOP("Menu", "&File"), QT_TRANSLATE_NOOP("Menu", "&Play clip..."), CmdPlayClip,
     ""},
    {QT_TRANSLATE_NOOP("Menu", "&File"), "", 0, ""},
    {QT_TRANSLATE_NOOP("Menu", "&File"), QT_TRANSLATE_NOOP("Menu", "E&xit"), CmdExit, ""},
    {QT_TRANSLATE_NOOP("Menu", "&Options"), QT_TRANSLATE_NOOP("Menu", "&Defaults..."), CmdDefaults,
     ""},
    {QT_TRANSLATE_NOOP("Menu", "&Options"), QT_TRANSLATE_NOOP("Menu", "&Convert other recordings"),
     CmdConvertRecordings, ""},
    {QT_TRANSLATE_NOOP("Menu", "&Options"), QT_TRANSLATE_NOOP("Menu", "&Single-file mode"),
     CmdSingleFileMode, QT_TRANSLATE_NOOP("Menu", "Master &file")},
    {QT_TRANSLATE_NOOP("Menu", "&Options"), QT_TRANSLATE_NOOP("Menu", "&Master-file mode..."),
     CmdMasterFileMode, QT_TRANSLATE_NOOP("Menu", "Master &file")},
    {QT_TRANSLATE_NOOP("Menu", "&Options"), QT_TRANSLATE_NOOP("Menu", "&Edit master file..."),
     CmdEditMasterFile, QT_TRANSLATE_NOOP("Menu", "Master &file")},
    {QT_TRANSLATE_NOOP("Menu", "&Options"), QT_TRANSLATE_NOOP("Menu", "&Import report file..."),
     CmdImportReport, QT_TRANSLATE_NOOP("Menu", "Master &file")},
    {QT_TRANSLATE_NOOP("Menu", "&Help"), QT_TRANSLATE_NOOP("Menu", "&Manual\tF1"), CmdManual, ""},
    {QT_TRANSLATE_NOOP("Menu", "&Help"), QT_TRANSLATE_NOOP("Menu", "&Licence"), CmdLicence, ""},
    {QT_TRANSLATE_NOOP("Menu", "&Help"), QT_TRANSLATE_NOOP("Menu", "&About Quorvane Encoder..."),
     CmdAbout, ""},
}};

struct Accelerator {
    std::string_view keys;  // in the portable key-sequence form, "Ctrl+E"
    int command;
};

// The accelerators that reach a handler: Encode, Ctrl+Q, the desktop's key for
// Exit, and F1, its key for the manual. The document stores nothing, so New,
// Open and Save have no keys (a Save would only empty the file it was given);
// the editing and pane keys reach no handler and are left out too.
inline constexpr std::array<Accelerator, 3> MainAccelerators{{
    {"Ctrl+E", CmdEncode},
    {"Ctrl+Q", CmdExit},
    {"F1", CmdManual},
}};

}  // namespace qv::res
