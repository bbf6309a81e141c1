// qv encode: turns input files into clips beside them.
#include "batch/encode_command.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cli/app_setup.h"
#include "cli/command.h"
#include "cli/console_host.h"
#include "cli/console_messages.h"
#include "cli/run_summary.h"
#include "encode/app_state.h"

namespace qv::cli {

namespace {

struct EncodeOptions {
    DescriptionOptions description;
    bool convert = false;
    bool noClobber = false;
    std::string outputClip;
    std::string outputFolder;
    std::vector<std::string> files;
};

// Checks what the output options ask for; false, after a message, when the
// output folder cannot take clips.
bool CheckOutputOptions(const EncodeOptions& options) {
    if (!options.outputClip.empty() && options.files.size() != 1) {
        throw CLI::ValidationError("-o", "names the clip of one input; for " +
                                             std::to_string(options.files.size()) +
                                             " inputs use --output-dir");
    }
    if (options.outputFolder.empty())
        return true;
    struct stat info {};
    const int error = ::stat(options.outputFolder.c_str(), &info) != 0 ? errno
                      : S_ISDIR(info.st_mode)                          ? 0
                                                                       : ENOTDIR;
    if (error != 0)
        PrintFileError(options.outputFolder, "cannot write clips there", error);
    return error == 0;
}

}  // namespace

void AddEncodeCommand(CLI::App& app, CommandContext& context) {
    auto options = std::make_shared<EncodeOptions>();
    CLI::App* encode = app.add_subcommand(
        "encode", "Encode speech recordings into clips (NAME.QV beside each input)");
    auto* output = encode
                       ->add_option("-o,--output", options->outputClip,
                                    "The clip to write, for a single input (default: NAME.QV "
                                    "beside it)")
                       ->type_name("OUT.QV");
    encode
        ->add_option("--output-dir", options->outputFolder,
                     "The folder to write every clip into, as NAME.QV (default: beside each "
                     "input)")
        ->type_name("DIR")
        ->excludes(output);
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
        // The work passes over empty names; so does the count of the run.
        std::erase(options->files, std::string());
        if (!CheckOutputOptions(*options)) {
            context.exitStatus = ExitSomeFailed;
            return;
        }
        ConsoleLog log(context.options.logPath, context.options.verbose);
        ConsoleRun run(context.options, log);
        AppState& state = run.state;
        state.ConvertInputs = options->convert ? 1 : 0;
        ApplyDescriptionOptions(options->description, state.Defaults);
        ConsoleHost::CatchInterrupts();
        state.NoClobber = options->noClobber ? 1 : 0;
        state.OutputClipPath = options->outputClip;
        state.OutputFolder = options->outputFolder;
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
