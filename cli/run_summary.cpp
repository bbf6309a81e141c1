#include "cli/run_summary.h"

#include <cstdio>

#include "cli/command.h"
#include "cli/console_host.h"
#include "encode/app_state.h"
#include "encode/run_progress.h"

namespace qv::cli {

namespace {

// Files named in the line about a stopped run; more are counted.
constexpr std::size_t NotDoneNamed = 10;

std::string Elapsed(std::chrono::steady_clock::duration taken) {
    const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(taken).count() / 100;
    if (tenths < 600) {
        return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
    }
    return ClockDuration(static_cast<uint32_t>(tenths / 10));
}

std::string NotDoneList(const std::vector<std::string>& files) {
    std::string list;
    for (std::size_t i = 0; i < files.size() && i < NotDoneNamed; ++i)
        list += (i == 0 ? "" : ", ") + files[i];
    if (files.size() > NotDoneNamed)
        list += " and " + std::to_string(files.size() - NotDoneNamed) + " more";
    return list;
}

// "qv: 2 clips written, 1 failed, 0 skipped in 3.1 s".
void PrintCounts(const RunOutcome& outcome, std::chrono::steady_clock::time_point start,
                 Verbosity verbosity) {
    const std::string taken = Elapsed(std::chrono::steady_clock::now() - start);
    const std::string endedEarly =
        outcome.endedEarly > 0
            ? " (" + std::to_string(outcome.endedEarly) + " from inputs that end early)"
            : "";
    // The skipped files were named only when verbose; otherwise the line says why.
    std::string skippedWhy;
    if (outcome.skipped > 0 && !outcome.skipReasons.empty())
        skippedWhy = " (" + outcome.skipReasons +
                     (verbosity == Verbosity::Verbose ? "" : "; -v names each") + ")";
    const std::string written = outcome.writtenWhat + (outcome.written == 1 ? "" : "s");
    std::fprintf(stderr, "qv: %d %s written%s, %d failed, %d skipped%s in %s\n", outcome.written,
                 written.c_str(), endedEarly.c_str(), outcome.failed, outcome.skipped,
                 skippedWhy.c_str(), taken.c_str());
}

}  // namespace

RunOutcome OutcomeOfFiles(const AppState& state, const std::vector<std::string>& files) {
    RunOutcome outcome{state.Counts.EncodedCount,
                       state.Counts.FailedCount,
                       state.Counts.SkippedCount,
                       {},
                       state.Counts.EndedEarlyCount};
    if (!ConsoleHost::InterruptRequested())
        return outcome;
    auto next = static_cast<std::size_t>(state.Counts.Counted());
    if (state.Stop.EncodeAborted && next > 0) {
        --next;  // the file in work when the stop came
        --outcome.failed;
    }
    for (std::size_t i = next; i < files.size(); ++i)
        outcome.notDone.push_back(files[i]);
    return outcome;
}

void PrintRunSummary(const RunOutcome& outcome, std::chrono::steady_clock::time_point start,
                     Verbosity verbosity) {
    if (verbosity != Verbosity::Silent)
        PrintCounts(outcome, start, verbosity);
    // The files that were not done are told even when silent, as failures are.
    if (!outcome.notDone.empty()) {
        std::fprintf(stderr, "qv: stopped; not done: %s\n", NotDoneList(outcome.notDone).c_str());
    }
    std::fflush(stderr);
}

int ExitStatusOf(const RunOutcome& outcome) {
    if (!outcome.notDone.empty())
        return ExitInterrupted;
    return outcome.failed > 0 ? ExitSomeFailed : ExitOk;
}

}  // namespace qv::cli
