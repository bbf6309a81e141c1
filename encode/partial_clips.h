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
// processes left when they died, on this machine or on another that shares the
// folder: names of the form above that no process holds (a writer holds its
// file under the deny-all lock, which every machine sees), of a process of
// this machine that no longer exists or left unchanged for a minute. Nothing
// else is touched. Each folder once per process.
void RemoveDeadPartialClips(AppState& state, const std::string& folder);

}  // namespace qv
