// Where the settings file encoder.ini is read and written: beside a program run
// from its build tree or another folder of its own when that folder can be
// written, else (and always for an installed program) in the user's own
// settings folder.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::string_view UserSettingsSubfolder = "quorvane";

// What the choice of the settings file depends on besides the program's folder.
struct SettingsEnvironment {
    std::string configHome;  // $XDG_CONFIG_HOME; "" when unset
    std::string home;        // $HOME, else the home folder of the user's account
    // Whether this process can create files in a folder.
    std::function<bool(const std::string& folder)> canWrite;
    // The installed programs' folder below the installation prefix,
    // "lib/quorvane"; "" when no folder counts as installed.
    std::string installedProgramDir;

    // The environment of this process; canWrite is FolderWritable and
    // installedProgramDir the folder the build installs the programs into.
    static SettingsEnvironment OfProcess();
};

// Whether this process may create files in folder, as access(W_OK) answers: a
// read-only file system or missing permission (for a user other than root) says no.
bool FolderWritable(const std::string& folder);

// Whether folder is where the programs are installed: it ends in
// installedProgramDir, whatever the prefix before it (/usr, /usr/local, or the
// folder a package was unpacked into).
bool IsInstalledProgramFolder(std::string_view folder, std::string_view installedProgramDir);

// The user's settings folder: $XDG_CONFIG_HOME/quorvane when that variable holds
// an absolute path, else $HOME/.config/quorvane; "" when neither is known.
std::string UserSettingsFolder(const SettingsEnvironment& environment);

// The settings file of a run, decided once for qv and the window program alike:
//   - namedPath when it is not empty (qv --settings);
//   - "" when the program's folder is unknown or not absolute: no settings file;
//   - encoder.ini in the program's folder when files can be written there and
//     the program is not an installed one (an installed program run by root
//     would otherwise leave a file in a folder that only its package owns);
//   - else encoder.ini in the user's settings folder, which is created when
//     missing; a new one starts as a copy of the program folder's file, if any;
//   - the program folder's file (read, never written) when the user's settings
//     folder cannot be made or the copy fails.
std::string ChooseSettingsPath(std::string_view programFolder, std::string_view namedPath,
                               const SettingsEnvironment& environment);

}  // namespace qv
