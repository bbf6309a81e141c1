#include "encode/settings_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "encode/codec_registry.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace qv {

namespace {

constexpr mode_t PrivateFolderMode = 0700;

bool IsAbsolute(std::string_view path) {
    return !path.empty() && path.front() == PathSeparator;
}

std::string EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The home folder of the account this process runs as; "" when unknown.
std::string AccountHome() {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return found->pw_dir ? std::string(found->pw_dir) : std::string();
}

// The user's settings file, made ready: its folder exists and a new file starts
// from the program folder's one. "" when that could not be done.
std::string PrepareUserSettings(const std::string& folder, const std::string& programFile) {
    std::string userFile;
    if (folder.empty() || !MakeFolders(folder, PrivateFolderMode) ||
        !JoinPath(folder, SettingsFileName, userFile)) {
        return {};
    }
    if (IsRegularFile(userFile) || !IsRegularFile(programFile))
        return userFile;
    return CopyToNewFile(programFile, userFile) ? userFile : std::string();
}

}  // namespace

SettingsEnvironment SettingsEnvironment::OfProcess() {
    SettingsEnvironment environment;
    environment.configHome = EnvironmentText("XDG_CONFIG_HOME");
    environment.home = EnvironmentText("HOME");
    if (environment.home.empty())
        environment.home = AccountHome();
    environment.canWrite = FolderWritable;
    environment.installedProgramDir = QV_INSTALL_PROGRAM_DIR;
    return environment;
}

bool IsInstalledProgramFolder(std::string_view folder, std::string_view installedProgramDir) {
    const auto withoutTrailingSeparators = [](std::string_view path) {
        while (!path.empty() && path.back() == PathSeparator)
            path.remove_suffix(1);
        return path;
    };
    folder = withoutTrailingSeparators(folder);
    installedProgramDir = withoutTrailingSeparators(installedProgramDir);
    if (installedProgramDir.empty() || folder.size() <= installedProgramDir.size())
        return false;
    const std::size_t start = folder.size() - installedProgramDir.size();
    return folder.substr(start) == installedProgramDir && folder[start - 1] == PathSeparator;
}

bool FolderWritable(const std::string& folder) {
    return ::access(folder.c_str(), W_OK) == 0;
}

std::string UserSettingsFolder(const SettingsEnvironment& environment) {
    std::string base;
    if (IsAbsolute(environment.configHome)) {
        base = environment.configHome;
    } else if (!IsAbsolute(environment.home) || !JoinPath(environment.home, ".config", base)) {
        return {};
    }
    std::string folder;
    JoinPath(base, UserSettingsSubfolder, folder);
    return folder;
}

std::string ChooseSettingsPath(std::string_view programFolder, std::string_view namedPath,
                               const SettingsEnvironment& environment) {
    if (!namedPath.empty())
        return std::string(namedPath);
    std::string programFile;
    if (!IsAbsolute(programFolder) || !JoinPath(programFolder, SettingsFileName, programFile))
        return {};
    if (!IsInstalledProgramFolder(programFolder, environment.installedProgramDir) &&
        environment.canWrite && environment.canWrite(std::string(programFolder)))
        return programFile;
    const std::string userFile = PrepareUserSettings(UserSettingsFolder(environment), programFile);
    return userFile.empty() ? programFile : userFile;
}

}  // namespace qv
