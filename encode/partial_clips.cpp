#include "encode/partial_clips.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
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

// Who wrote a partial clip: the machine and the process its name gives.
struct PartialClipWriter {
    std::string_view machine;
    pid_t pid = 0;  // 0 when the name is not one of a partial clip
};

PartialClipWriter WriterOfPartialClip(std::string_view name) {
    if (!name.ends_with(PartialSuffix))
        return {};
    name.remove_suffix(PartialSuffix.size());
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    const std::string_view digits = name.substr(dot + 1);
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || pid <= 0)
        return {};
    name = name.substr(0, dot);
    const auto machineDot = name.rfind('.');
    if (machineDot == std::string_view::npos || machineDot + 1 == name.size())
        return {};
    const std::string_view machine = name.substr(machineDot + 1);
    name = name.substr(0, machineDot);
    if (name.size() <= ClipExtension.size() || !name.ends_with(ClipExtension))
        return {};
    return {machine, pid};
}

bool ProcessExists(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// How long another machine's partial clip must have been left unchanged
// before it counts as a leftover when no process holds it.
constexpr auto LeftoverQuietTime = std::chrono::minutes(1);

// Whether the file at path was last changed at least quiet before now, by
// its modification time (a link is never followed).
bool UnchangedFor(const std::string& path, std::chrono::system_clock::time_point now,
                  std::chrono::system_clock::duration quiet) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) +
            std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    return now - changed >= quiet;
}

}  // namespace

std::string PartialClipPath(const std::string& clipPath) {
    return clipPath + "." + MachineName() + "." + std::to_string(::getpid()) +
           std::string(PartialSuffix);
}

void RemoveDeadPartialClips(AppState& state, const std::string& folder) {
    const std::string prefix = folder.empty() || folder.ends_with('/') ? folder : folder + "/";
    if (!state.Output.FoldersSwept.insert(prefix).second)
        return;
    const std::string machine = MachineName();
    const auto names = FindFilesInFolder(prefix.empty() ? "." : prefix, [&](std::string_view name) {
        const PartialClipWriter writer = WriterOfPartialClip(name);
        return writer.pid > 0 && !(writer.machine == machine && writer.pid == ::getpid());
    });
    const auto now = std::chrono::system_clock::now();
    for (const std::string& name : names) {
        const std::string path = prefix + name;
        const PartialClipWriter writer = WriterOfPartialClip(name);
        // A process of this machine that is gone wrote its last byte; one of
        // another machine may be between creating its file and locking it,
        // for a moment, unless the file has not changed for a while.
        const bool writerGone = writer.machine == machine && !ProcessExists(writer.pid);
        if (!writerGone && !UnchangedFor(path, now, LeftoverQuietTime))
            continue;
        // Held means written, whichever machine the writer runs on: its lock
        // is seen everywhere the folder is.
        const SharedOpen held =
            TryOpenShared(path, FileAccess::ReadWrite, FileSharing::DenyAll, FollowLinks::No);
        if (held.status == OpenStatus::Opened)
            ::unlink(path.c_str());
    }
}

}  // namespace qv
