/*
 * Keeps a run's place as a baseline: StartRun stores the current count and tick, and the file
 * number is later the difference from that count, so the totals of earlier runs need no reset.
 */
#include "encode/run_progress.h"

#include "encode/app_state.h"
#include "platform/tick_count.h"

namespace qv {

namespace {

// The first seconds and percent of a run say little of its length.
constexpr uint32_t EstimateAfter_ms = 2000;
constexpr double EstimateAfterShare = 0.01;

std::string TwoDigits(uint32_t value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

}  // namespace

void StartRun(AppState& state, int32_t files) {
    state.Run = {files, state.Counts.Counted(), TickCount()};
}

int32_t RunFileNumber(const AppState& state) {
    return state.Counts.Counted() - state.Run.doneAtStart + 1;
}

std::optional<uint32_t> RunSecondsLeft(uint32_t elapsed_ms, int32_t fileNumber, int32_t files,
                                       int32_t percent) {
    // File 2 of 5 at 50 percent gives (1 + 0.5) / 5 = 0.3; after 30000 ms that leaves 30 * 0.7 /
    // 0.3 = 70 seconds.
    const double done = files > 0 ? (fileNumber - 1 + percent / 100.0) / files : percent / 100.0;
    // A share of 1 or more is refused as well, because the time left would be zero or negative and
    // the result is unsigned.
    if (elapsed_ms < EstimateAfter_ms || done < EstimateAfterShare || done >= 1.0)
        return std::nullopt;
    return static_cast<uint32_t>(elapsed_ms / 1000.0 * (1.0 - done) / done + 0.5);
}

std::string ClockDuration(uint32_t seconds) {
    if (seconds < 3600)
        return std::to_string(seconds / 60) + ":" + TwoDigits(seconds % 60);
    return std::to_string(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" +
           TwoDigits(seconds % 60);
}
}  // namespace qv
