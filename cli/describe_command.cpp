// qv describe: changes the description of existing clips, keeping their data.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/app_setup.h"
#include "cli/command.h"
#include "cli/console_host.h"
#include "cli/console_messages.h"
#include "encode/app_state.h"
#include "encode/change_description.h"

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

private:
    ConsoleHost& console_;
    const DescriptionOptions& options_;
};

}  // namespace

void AddDescribeCommand(CLI::App& app, CommandContext& context) {
    auto options = std::make_shared<DescribeOptions>();
    CLI::App* describe = app.add_subcommand(
        "describe", "Change the title, author, copyright or saving flag of clips");
    AddDescriptionOptions(*describe, options->description, DescriptionChoices::WithNoSaving);
    describe->add_option("CLIP.QV", options->clips, "Clip files")->required();
    describe->callback([options, &context] {
        ConsoleHost console(stderr, context.options.quiet);
        DescribeHost host(console, options->description);
        AppState state(host);
        SetUpAppState(state, context.options);
        ConsoleHost::CatchInterrupts();
        for (const std::string& clip : options->clips) {
            if (IsClipName(clip))
                continue;
            PrintFileError(clip, "not a .QV clip, skipped");
            context.exitStatus = ExitSomeFailed;
        }
        state.DescribeList = options->clips;
        state.FileListReady = 1;
        RunChangeDescriptionCommand(state);
        // Every message of a description change tells of a clip left unchanged.
        if (console.messagesShown() > 0)
            context.exitStatus = ExitSomeFailed;
    });
}

}  // namespace qv::cli
