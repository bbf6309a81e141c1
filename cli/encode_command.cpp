// qv encode: turns input files into clips beside them.
#include "batch/encode_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/app_setup.h"
#include "cli/command.h"
#include "cli/console_host.h"
#include "cli/console_messages.h"
#include "cli/library_chatter.h"
#include "cli/run_summary.h"
#include "cli/standard_streams.h"
#include "encode/app_state.h"
#include "encode/encode_job.h"
#include "platform/buffered_file.h"
#include "platform/file_system.h"
#include "platform/output_target.h"
#include "platform/paths.h"
#include "platform/stream_file.h"

namespace qv::cli {

namespace {

struct EncodeOptions {
    DescriptionOptions description;
    bool convert = false;
    bool noClobber = false;
    std::string outputClip;
    std::string outputFolder;
    int rate = 0;
    std::vector<std::string> files;
};

// The name "-" reads standard input.
bool ReadsStandardInput(const EncodeOptions& options) {
    return options.files.size() == 1 && options.files[0] == "-";
}

// A name that ends in the separator or names a folder.
bool IsFolder(const std::string& path) {
    struct stat info {};
    return path.back() == '/' || (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

// Checks what the output options ask for; false, after a message, when the
// output folder cannot take clips, or standard input or output cannot be used.
bool CheckOutputOptions(const EncodeOptions& options) {
    if (!options.outputClip.empty() && options.files.size() != 1) {
        throw CLI::ValidationError("-o", "names the clip of one input; for " +
                                             std::to_string(options.files.size()) +
                                             " inputs use --output-dir");
    }
    if (!options.outputClip.empty() && IsFolder(options.outputClip)) {
        throw CLI::ValidationError("-o", options.outputClip +
                                             " is a folder; -o names the clip, --output-dir DIR "
                                             "writes clips into a folder");
    }
    if (ReadsStandardInput(options) && options.convert && options.rate != 0) {
        throw CLI::ValidationError(
            "--rate", "is the rate of raw samples; with --convert the recording states its own");
    }
    if (ReadsStandardInput(options) &&
        (options.outputClip.empty() || (options.rate == 0 && !options.convert))) {
        throw CLI::ValidationError("-",
                                   "standard input needs -o OUT.QV (or -o - for standard "
                                   "output) and --rate HZ, or --convert for a recording in a "
                                   "sound file format");
    }
    if (options.outputClip == StandardOutputName && !StandardOutputUsable("name a clip file"))
        return false;
    // The clip never replaces the recording read from standard input either.
    if (ReadsStandardInput(options)) {
        const std::optional<FileIdentity> clip = IdentityOfOutput(options.outputClip);
        if (clip && clip == IdentityOfDescriptor(STDIN_FILENO)) {
            PrintFileError(options.outputClip, "is the input being encoded");
            return false;
        }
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

// Copies standard input into an unnamed file in the temporary folder, which
// the conversion can seek in as its formats need; nullptr, after a message,
// when that fails or Ctrl+C came.
std::unique_ptr<BufferedFile> CopyStandardInput() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-input.XXXXXX";
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) {
        PrintFileError(DirectoryOf(pattern), "cannot hold a copy of standard input", errno);
        return nullptr;
    }
    ::unlink(pattern.c_str());
    auto copy = std::make_unique<BufferedFile>(descriptor);
    std::vector<uint8_t> block(1 << 16);
    StreamFile input(STDIN_FILENO);
    for (;;) {
        if (ConsoleHost::InterruptRequested())
            return nullptr;
        const int32_t got = input.Read(block.data(), static_cast<int32_t>(block.size()));
        if (got == 0)
            break;
        if (got < 0) {
            // A read that waited gives up on Ctrl+C: not done, said by the summary.
            if (!ConsoleHost::InterruptRequested())
                PrintFileError("standard input", "cannot be read", input.lastError());
            return nullptr;
        }
        if (copy->Write(block.data(), got) != got) {
            PrintFileError(DirectoryOf(pattern), "cannot hold a copy of standard input",
                           copy->lastError());
            return nullptr;
        }
    }
    if (!copy->Flush() || copy->Seek(0, SeekOrigin::Begin) != 0) {
        PrintFileError(DirectoryOf(pattern), "cannot hold a copy of standard input",
                       copy->lastError());
        return nullptr;
    }
    return copy;
}

// A recording in any format the conversion reads, from standard input; counted
// failed when it cannot be copied.
void EncodeRecordingOnStandardInput(AppState& state) {
    auto copy = CopyStandardInput();
    if (!copy) {
        ++state.Counts.FailedCount;
        // Ctrl+C stopped the one input: not done, rather than failed.
        state.Stop.EncodeAborted = ConsoleHost::InterruptRequested();
        return;
    }
    EncodeConvertedStream(state, "standard input", std::move(copy));
}

// The inputs of the run and the clips it writes; standard input and output
// by the names that lead to their files.
std::vector<FileOfRun> FilesOfEncode(const AppState& state, const std::vector<std::string>& files) {
    std::vector<FileOfRun> filesOfRun;
    for (const std::string& file : files) {
        const bool standardInput = file == "-";
        filesOfRun.push_back({standardInput ? "/dev/stdin" : file, "the input being encoded"});
        const std::string clip = ClipPathInRun(state, file);
        filesOfRun.push_back(
            {clip == StandardOutputName ? "/dev/stdout" : clip, "a clip this run writes"});
    }
    return filesOfRun;
}

}  // namespace

void AddEncodeCommand(CLI::App& app, CommandContext& context) {
    auto options = std::make_shared<EncodeOptions>();
    CLI::App* encode = app.add_subcommand(
        "encode", "Encode speech recordings into clips (NAME.QV beside each input)");
    auto* output = encode
                       ->add_option("-o,--output", options->outputClip,
                                    "The clip to write, for a single input, or - for standard "
                                    "output (default: NAME.QV beside it)")
                       ->type_name("OUT.QV");
    encode
        ->add_option("--output-dir", options->outputFolder,
                     "The folder to write every clip into, as NAME.QV (default: beside each "
                     "input)")
        ->type_name("DIR")
        ->excludes(output);
    encode
        ->add_option("--rate", options->rate,
                     "The sample rate of raw 16-bit samples read from standard input (-): "
                     "8000, 11025, 22050 or 44100; with --convert the recording on standard "
                     "input states its own")
        ->type_name("HZ")
        ->check(CLI::IsMember({8000, 11025, 22050, 44100}).description(""));
    AddDescriptionOptions(*encode, options->description, DescriptionChoices::WithType);
    encode->add_flag("-n,--no-clobber", options->noClobber,
                     "Leave a clip that already exists as it is and skip its input");
    encode
        ->add_option("FILE", options->files,
                     "Input files: .wav, .pcm/.p11/.p22/.p44, .mu/.m11/.m22/.m44, "
                     ".au/.a11/.a22/.a44, or - for raw 16-bit samples on standard input (with "
                     "--convert, a recording in any format)")
        ->required();
    AddConvertOption(*encode, options->convert);
    encode->callback([options, &context] {
        const auto start = std::chrono::steady_clock::now();
        // An empty name is no file: it fails, and the other names are encoded.
        const auto emptyNames = std::erase(options->files, std::string());
        for (std::size_t i = 0; i < emptyNames; ++i)
            PrintFileError("''", "no such file (an empty name)");
        if (options->files.empty() && emptyNames > 0) {
            context.exitStatus = ExitSomeFailed;
            return;
        }
        if (!CheckOutputOptions(*options) ||
            (ReadsStandardInput(*options) && !StandardInputUsable("name an input file"))) {
            context.exitStatus = ExitSomeFailed;
            return;
        }
        // Recordings that are converted may make the libraries talk.
        std::optional<LibraryChatter> chatter;
        if (options->convert)
            chatter.emplace();
        std::FILE* console = chatter ? chatter->console() : stderr;
        ConsoleLog log(context.options.logPath, context.options.verbose, console);
        ConsoleRun run(context.options, log, context.options.quiet, console);
        AppState& state = run.state;
        state.ConvertInputs = options->convert;
        ApplyDescriptionOptions(options->description, state.Defaults);
        ConsoleHost::CatchInterrupts();
        state.Output.NoClobber = options->noClobber;
        state.Output.ClipPath = options->outputClip;
        state.Output.Folder = options->outputFolder;
        run.StartLog(log, FilesOfEncode(state, options->files));
        run.host.SetRunLength(static_cast<int>(options->files.size()));
        if (ReadsStandardInput(*options) && options->convert) {
            EncodeRecordingOnStandardInput(state);
        } else if (ReadsStandardInput(*options)) {
            StreamFile input(STDIN_FILENO);
            EncodeRawStream(state, "standard input", input, static_cast<uint32_t>(options->rate));
        } else {
            state.Lists.EncodeList = options->files;
            state.Lists.FileListReady = true;
            RunEncodeCommand(state);
        }
        RunOutcome outcome = OutcomeOfFiles(state, options->files);
        outcome.failed += static_cast<int>(emptyNames);
        outcome.skipReasons = run.host.SkipReasons();
        if (chatter)
            chatter->End(context.options.verbose);
        PrintRunSummary(outcome, start, VerbosityOf(context.options));
        context.exitStatus = ExitStatusOf(outcome);
    });
}

}  // namespace qv::cli
