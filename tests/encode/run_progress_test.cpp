// Where a run stands: the file in work among the run's files and the time left,
// as qv's progress bar and the window's progress dialog show them.
#include "encode/run_progress.h"

#include <gtest/gtest.h>

#include <optional>

#include "encode/app_state.h"
#include "tests/support/scripted_host.h"

namespace qv {
namespace {

TEST(RunProgress, TimeLeftFromTheShareDone) {
    const struct {
        const char* what;
        uint32_t elapsed_ms;
        int32_t fileNumber, files, percent;
        std::optional<uint32_t> left;
    } cases[] = {
        {"half of the second of five after 10 s", 10000, 2, 5, 50, 23},
        {"the first of two half done", 30000, 1, 2, 50, 90},
        {"unknown length: the file alone", 4000, 1, 0, 25, 12},
        {"the last file nearly done", 99000, 4, 4, 90, 3},
        {"too soon", 1999, 2, 5, 50, std::nullopt},
        {"too little done", 60000, 1, 200, 1, std::nullopt},
        {"all done", 60000, 5, 5, 100, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunSecondsLeft(c.elapsed_ms, c.fileNumber, c.files, c.percent), c.left) << c.what;
}

TEST(RunProgress, DurationsAsAClockShowsThem) {
    EXPECT_EQ(ClockDuration(0), "0:00");
    EXPECT_EQ(ClockDuration(65), "1:05");
    EXPECT_EQ(ClockDuration(3599), "59:59");
    EXPECT_EQ(ClockDuration(3600), "1:00:00");
}

// The files counted before the run (earlier runs of the window) do not count.
TEST(RunProgress, FileNumberCountsFromTheRunsStart) {
    test::ScriptedHost host;
    AppState state(host);
    state.Counts.EncodedCount = 7;
    state.Counts.FailedCount = 2;
    StartRun(state, 4);
    EXPECT_EQ(state.Run.files, 4);
    EXPECT_EQ(RunFileNumber(state), 1);
    state.Counts.EncodedCount += 1;
    state.Counts.SkippedCount += 1;
    EXPECT_EQ(RunFileNumber(state), 3);
}

}  // namespace
}  // namespace qv
