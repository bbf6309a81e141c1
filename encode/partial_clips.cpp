#include "encode/partial_clips.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>

#include "encode/app_state.h"
#include "platform/folder_search.h"
#include "platform/shared_open.h"

namespace qv {

namespace {

constexpr std::string_view PartialSuffix = ".part";
constexpr std::string_view ClipExtension = ".QV";

// This machine's name as it goes into file names: a separator or anything
// outside the usual host name characters becomes '_'.
std::string MachineName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    std::string machine(name);
    for (char& c : machine) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!plain)
            c = '_';
    }
    return machine;
}

// The pid of a partial clip of this machine named name, or 0 when the name is
// not one.
pid_t PidOfOwnPartialClip(std::string_view name, std::string_view machine) {
    if (!name.ends_with(PartialSuffix))
        return 0;
    name.remove_suffix(PartialSuffix.size());
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return 0;
    const std::string_view digits = name.substr(dot + 1);
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || pid <= 0)
        return 0;
    name = name.substr(0, dot);
    if (!name.ends_with(machine))
        return 0;
    name.remove_suffix(machine.size());
    if (!name.ends_with('.'))
        return 0;
    name.remove_suffix(1);
    return name.size() > ClipExtension.size() && name.ends_with(ClipExtension) ? pid : 0;
}

bool ProcessExists(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

std::string PartialClipPath(const std::string& clipPath) {
    return clipPath + "." + MachineName() + "." + std::to_string(::getpid()) +
           std::string(PartialSuffix);
}

void RemoveDeadPartialClips(AppState& state, const std::string& folder) {
    const std::string prefix = folder.empty() || folder.ends_with('/') ? folder : folder + "/";
    if (!state.FoldersSwept.insert(prefix).second)
        return;
    const std::string machine = MachineName();
    const auto names = FindFilesInFolder(prefix.empty() ? "." : prefix, [&](std::string_view name) {
        const pid_t pid = PidOfOwnPartialClip(name, machine);
        return pid > 0 && pid != ::getpid() && !ProcessExists(pid);
    });
    for (const std::string& name : names) {
        // Held means written: a process of that pid lives after all (in
        // another pid namespace of this machine, say).
        const std::string path = prefix + name;
        const SharedOpen held =
            TryOpenShared(path, FileAccess::ReadWrite, FileSharing::DenyAll, FollowLinks::No);
        if (held.status == OpenStatus::Opened)
            ::unlink(path.c_str());
    }
}

}  // namespace qv
