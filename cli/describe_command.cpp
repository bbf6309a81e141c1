// qv describe: changes the description of existing clips, keeping their data.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/app_setup.h"
#include "cli/command.h"
#include "cli/console_host.h"
#include "cli/console_messages.h"
#include "cli/run_summary.h"
#include "encode/app_state.h"
#include "encode/change_description.h"
#include "platform/paths.h"

namespace qv::cli {

namespace {

struct DescribeOptions {
    DescriptionOptions description;
    std::vector<std::string> clips;
};

// Changes each clip's description in turn, until Ctrl+C; the run's counters
// hold the clips rewritten, failed and skipped, so that the progress bar
// numbers the clip in work.
RunOutcome DescribeClips(AppState& state, const std::vector<std::string>& clips) {
    RunOutcome outcome;
    state.Busy = true;
    for (const std::string& clip : clips) {
        if (ConsoleHost::InterruptRequested()) {
            outcome.notDone.push_back(clip);
        } else if (!IsClipName(clip)) {
            state.Host.ShowSkippedFile(clip, "not a .QV clip");
            ++state.Counts.SkippedCount;
        } else {
            state.CurrentFileName = FileNameOfPath(clip);
            const DescriptionChange change = ChangeClipDescription(state, clip);
            ++(change == DescriptionChange::Changed ? state.Counts.EncodedCount
                                                    : state.Counts.FailedCount);
        }
    }
    state.Busy = false;
    outcome.written = state.Counts.EncodedCount;
    outcome.failed = state.Counts.FailedCount;
    outcome.skipped = state.Counts.SkippedCount;
    return outcome;
}

}  // namespace

void AddDescribeCommand(CLI::App& app, CommandContext& context) {
    auto options = std::make_shared<DescribeOptions>();
    CLI::App* describe = app.add_subcommand(
        "describe", "Change the title, author, copyright or saving flag of clips");
    AddDescriptionOptions(*describe, options->description, DescriptionChoices::WithNoSaving);
    describe->add_option("CLIP.QV", options->clips, "Clip files")->required();
    describe->callback([options, &context] {
        const auto start = std::chrono::steady_clock::now();
        ConsoleHost console(stderr, context.options.quiet, VerbosityOf(context.options));
        // The clip's own values, which the run puts into the defaults, with
        // the options laid over them.
        console.SetDescriptionEdit([options](ClipDescription& description) {
            ApplyDescriptionOptions(options->description, description);
        });
        AppState state(console);
        SetUpAppState(state, context.options);
        ConsoleHost::CatchInterrupts();
        console.SetRunLength(static_cast<int>(options->clips.size()));
        RunOutcome outcome = DescribeClips(state, options->clips);
        outcome.skipReasons = console.SkipReasons();
        PrintRunSummary(outcome, start, VerbosityOf(context.options));
        // A name that is no clip is left alone with a word, as the window
        // program leaves it; that is no failure.
        context.exitStatus = ExitStatusOf(outcome);
    });
}

}  // namespace qv::cli
