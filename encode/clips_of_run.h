// The clips one run writes: never the input itself, whatever names it; two
// inputs of a run that map to the same clip (x.wav and x.pcm) never write it
// twice, and with NoClobber a clip that exists is left as it is. A stream
// (standard output, a device, a fifo) is no clip that exists.
#pragma once

#include <string>

namespace qv {

struct AppState;

enum class ClipTarget {
    Free,       // the clip may be written
    IsInput,    // the clip would replace its own input: the input fails, reported
    OfThisRun,  // another input of this run wrote it: the input fails, reported
    Kept,       // it exists and NoClobber keeps it: the input is skipped, reported
};

// Whether the clip of inputPath may be written in this run; tells the user
// when it may not.
ClipTarget CheckClipTarget(AppState& state, const std::string& inputPath,
                           const std::string& clipPath);

// Notes that the run wrote clipPath from inputPath.
void RememberClipOfRun(AppState& state, const std::string& inputPath, const std::string& clipPath);

}  // namespace qv
