#include "encode/settings_location.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "encode/codec_registry.h"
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

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Creates folder and any missing parents, each private to the user.
bool MakeFolders(const std::string& folder) {
    if (IsFolder(folder))
        return true;
    const std::string parent = DirectoryOf(folder.substr(0, folder.find_last_not_of('/') + 1));
    if (parent.size() > 1 && !MakeFolders(parent.substr(0, parent.size() - 1)))
        return false;
    return ::mkdir(folder.c_str(), PrivateFolderMode) == 0 || errno == EEXIST;
}

bool ReadWhole(const std::string& path, std::string& text) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = ::read(descriptor, chunk, sizeof chunk)) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    return got == 0;
}

bool WriteWhole(int descriptor, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Copies source to a new file target, complete or not at all: the text goes to
// a temporary file that is then linked in, never replacing a file already there.
bool CopyNewFile(const std::string& source, const std::string& target) {
    std::string text;
    if (!ReadWhole(source, text))
        return false;
    std::string temporary = target + ".XXXXXX";
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool done = WriteWhole(descriptor, text) && ::fchmod(descriptor, 0666 & ~mask) == 0;
    done = ::close(descriptor) == 0 && done;
    done = done && (::link(temporary.c_str(), target.c_str()) == 0 || errno == EEXIST);
    ::unlink(temporary.c_str());
    return done;
}

// The user's settings file, made ready: its folder exists and a new file starts
// from the program folder's one. "" when that could not be done.
std::string PrepareUserSettings(const std::string& folder, const std::string& programFile) {
    std::string userFile;
    if (folder.empty() || !MakeFolders(folder) || !JoinPath(folder, SettingsFileName, userFile)) {
        return {};
    }
    if (IsRegularFile(userFile) || !IsRegularFile(programFile))
        return userFile;
    return CopyNewFile(programFile, userFile) ? userFile : std::string();
}

}  // namespace

SettingsEnvironment SettingsEnvironment::OfProcess() {
    SettingsEnvironment environment;
    environment.configHome = EnvironmentText("XDG_CONFIG_HOME");
    environment.home = EnvironmentText("HOME");
    if (environment.home.empty())
        environment.home = AccountHome();
    environment.canWrite = FolderWritable;
    return environment;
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
    if (environment.canWrite && environment.canWrite(std::string(programFolder)))
        return programFile;
    const std::string userFile = PrepareUserSettings(UserSettingsFolder(environment), programFile);
    return userFile.empty() ? programFile : userFile;
}

}  // namespace qv
