// How a run over many files ends on the console: one line with the clips
// written, failed and skipped and the time taken, and after Ctrl+C the files
// that were not done.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace qv {
struct AppState;
}

namespace qv::cli {

struct RunOutcome {
    int written = 0;
    int failed = 0;
    int skipped = 0;
    std::vector<std::string> notDone;  // stopped or never begun, after Ctrl+C
    int endedEarly = 0;  // of the written clips, those whose input ends before its stated length
};

// The outcome of a run over files in order, from the state's counters: after a
// stop the file in work (counted failed) and those after it were not done.
RunOutcome OutcomeOfFiles(const AppState& state, const std::vector<std::string>& files);

// Prints the summary line, and the files not done when there are any.
void PrintRunSummary(const RunOutcome& outcome, std::chrono::steady_clock::time_point start);

// 130 when files were left undone after Ctrl+C, 1 when some failed, else 0.
int ExitStatusOf(const RunOutcome& outcome);

}  // namespace qv::cli
