// Where a run of several files stands, as the progress displays show it: the
// position of the file in work ("file 2 of 5") and the time the run has left,
// estimated from the share done so far.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv {

struct AppState;

// The run of the command in work.
struct RunProgress {
    int32_t files = 0;        // files the run will take; 0 while not known
    int32_t doneAtStart = 0;  // files counted (encoded, failed, skipped) when it started
    uint32_t startTick = 0;   // the tick count when it started
};

// A run of files (0: not known yet) starts now, after the files counted so far.
void StartRun(AppState& state, int32_t files);

// The position in the run of the file in work, from 1: the files counted since
// the run started come first.
int32_t RunFileNumber(const AppState& state);

// The seconds the run has left once a fileNumber-th file (from 1) of files is
// percent done after elapsed_ms; a run of unknown length (files 0) counts its
// file in work alone. Nothing while it is too early to tell.
std::optional<uint32_t> RunSecondsLeft(uint32_t elapsed_ms, int32_t fileNumber, int32_t files,
                                       int32_t percent);

// "1:05" for 65 seconds, "1:01:05" from an hour on.
std::string ClockDuration(uint32_t seconds);

}  // namespace qv
