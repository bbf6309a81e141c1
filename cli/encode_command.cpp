// qv encode: turns input files into clips beside them.
#include "batch/encode_command.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cli/app_setup.h"
#include "cli/command.h"
#include "cli/console_host.h"
#include "cli/run_summary.h"
#include "encode/app_state.h"

namespace qv::cli {

namespace {

struct EncodeOptions {
    DescriptionOptions description;
    bool convert = false;
    bool noClobber = false;
    std::vector<std::string> files;
};

}  // namespace

void AddEncodeCommand(CLI::App& app, CommandContext& context) {
    auto options = std::make_shared<EncodeOptions>();
    CLI::App* encode = app.add_subcommand(
        "encode", "Encode speech recordings into clips (NAME.QV beside each input)");
    AddDescriptionOptions(*encode, options->description, DescriptionChoices::WithType);
    encode->add_flag("-n,--no-clobber", options->noClobber,
                     "Leave a clip that already exists as it is and skip its input");
    encode
        ->add_option("FILE", options->files,
                     "Input files: .wav, .pcm/.p11/.p22/.p44, .mu/.m11/.m22/.m44, "
                     ".au/.a11/.a22/.a44")
        ->required();
    AddConvertOption(*encode, options->convert);
    encode->callback([options, &context] {
        const auto start = std::chrono::steady_clock::now();
        ConsoleLog log(context.options.logPath, context.options.verbose);
        ConsoleRun run(context.options, log);
        AppState& state = run.state;
        state.ConvertInputs = options->convert ? 1 : 0;
        ApplyDescriptionOptions(options->description, state.Defaults);
        ConsoleHost::CatchInterrupts();
        state.NoClobber = options->noClobber ? 1 : 0;
        // The work passes over empty names; so does the count of the run.
        std::erase(options->files, std::string());
        state.EncodeList = options->files;
        state.FileListReady = 1;
        run.host.SetRunLength(static_cast<int>(options->files.size()));
        RunEncodeCommand(state);
        const RunOutcome outcome = OutcomeOfFiles(state, options->files);
        PrintRunSummary(outcome, start);
        context.exitStatus = ExitStatusOf(outcome);
    });
}

}  // namespace qv::cli
