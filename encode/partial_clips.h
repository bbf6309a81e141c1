// The temporary names clips are written under, and the removal of those that
// dead processes left behind.
#pragma once

#include <string>

namespace qv {

struct AppState;

// The name a clip is written under beside its final one: CLIP.HOST.PID.part,
// naming the machine and the process that write it. It is renamed over the
// clip only when complete, so a failed encode never destroys an old clip.
std::string PartialClipPath(const std::string& clipPath);

// Removes from folder ("" for the current one) the partial clips that
// processes of this machine left when they died: names of the form above with
// this machine's name and the pid of a process that no longer exists, which
// no process holds. Nothing else is touched, least of all the work of other
// machines sharing the folder. Each folder once per process.
void RemoveDeadPartialClips(AppState& state, const std::string& folder);

}  // namespace qv
