// qv encode: turns input files into clips beside them.
#include <memory>
#include <string>
#include <vector>

#include "cli/app_setup.h"
#include "cli/command.h"
#include "cli/console_host.h"
#include "encode/app_state.h"
#include "encode/encode_job.h"

namespace qv::cli {

namespace {

struct EncodeOptions {
    DescriptionOptions description;
    std::vector<std::string> files;
};

}  // namespace

void AddDescriptionOptions(CLI::App& command, DescriptionOptions& options, bool withNoSaving) {
    command.add_option("--title", options.title, "Title of the clip");
    command.add_option("--author", options.author, "Author of the clip");
    command.add_option("--copyright", options.copyright, "Copyright line of the clip");
    auto* allow = command.add_flag("--allow-saving", options.allowSaving,
                                   "Let players save the clip as a file");
    if (withNoSaving) {
        command.add_flag("--no-saving", options.noSaving, "Do not let players save the clip")
            ->excludes(allow);
    }
}

void ApplyDescriptionOptions(const DescriptionOptions& options, ClipDescription& description) {
    if (options.title)
        description.Title = *options.title;
    if (options.author)
        description.Author = *options.author;
    if (options.copyright)
        description.Copyright = *options.copyright;
    if (options.allowSaving)
        description.CopyByte = 1;
    if (options.noSaving)
        description.CopyByte = 0;
    if (options.type)
        description.CompressionType = *options.type;
}

void AddEncodeCommand(CLI::App& app, CommandContext& context) {
    auto options = std::make_shared<EncodeOptions>();
    CLI::App* encode = app.add_subcommand(
        "encode", "Encode speech recordings into clips (NAME.QV beside each input)");
    AddDescriptionOptions(*encode, options->description, false);
    encode->add_option("--type", options->description.type,
                       "Compression type (1 = built-in codec; default from the settings)");
    encode
        ->add_option("FILE", options->files,
                     "Input files: .wav, .pcm/.p11/.p22/.p44, .mu/.m11/.m22/.m44, "
                     ".au/.a11/.a22/.a44")
        ->required();
    encode->callback([options, &context] {
        ConsoleHost host(stderr, context.options.quiet);
        ConsoleLog log(context.options.logPath);
        AppState state(host);
        SetUpAppState(state, context.options);
        state.LogView = &log;
        ApplyDescriptionOptions(options->description, state.Defaults);
        ConsoleHost::CatchInterrupts();
        state.EncodeList = options->files;
        state.FileListReady = 1;
        RunEncodeCommand(state);
        const auto asked = static_cast<int32_t>(options->files.size());
        if (state.FailedCount > 0 || state.EncodedCount < asked) {
            context.exitStatus = ExitSomeFailed;
        }
    });
}

}  // namespace qv::cli
