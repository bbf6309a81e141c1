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

// The console's description dialog: the clip's own values (which the command
// puts into the defaults) with the options laid over them.
class DescribeHost final : public UiHost {
public:
    DescribeHost(ConsoleHost& console, const DescriptionOptions& options)
        : console_(console), options_(options) {}

    void Beep() override { console_.Beep(); }
    void ShowMessageBox(std::string_view text, std::string_view caption) override {
        console_.ShowMessageBox(text, caption);
    }
    void ShowFailure(std::string_view text, std::string_view caption,
                     const FailureDetail& detail) override {
        console_.ShowFailure(text, caption, detail);
    }
    bool ProcessEvents() override { return console_.ProcessEvents(); }
    void SetWaitCursor(bool shown) override { console_.SetWaitCursor(shown); }
    bool EditDescription(AppState& state, std::string_view) override {
        state.Entered = state.Defaults;
        ApplyDescriptionOptions(options_, state.Entered);
        return true;
    }
    bool ChooseOpenFiles(std::string_view, const std::vector<FileFilter>&,
                         std::vector<std::string>&) override {
        return false;
    }
    void OpenProgressDialog(AppState& state) override { console_.OpenProgressDialog(state); }
    void SetProgressPercent(int percent) override { console_.SetProgressPercent(percent); }
    void CloseProgressDialog(AppState& state) override { console_.CloseProgressDialog(state); }
    void RepaintView() override {}
    void BeginBusyWait(std::string_view fileName) override { console_.BeginBusyWait(fileName); }
    bool ContinueBusyWait() override { return console_.ContinueBusyWait(); }
    void EndBusyWait() override {}
    void ShowSkippedFile(std::string_view path, std::string_view reason) override {
        console_.ShowSkippedFile(path, reason);
    }

private:
    ConsoleHost& console_;
    const DescriptionOptions& options_;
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
        DescribeHost host(console, options->description);
        AppState state(host);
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
