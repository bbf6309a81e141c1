// qv decode: decodes a clip of the built-in codec, or of a plug-in that decodes,
// to a mono 16-bit WAVE file at the clip's rate.
//   decode CLIP.QV OUT.wav    one clip to the WAVE file named (- for standard output)
//   decode CLIP.QV...         each clip to NAME.wav beside it
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/app_setup.h"
#include "cli/command.h"
#include "cli/console_host.h"
#include "cli/console_messages.h"
#include "cli/postfilter_options.h"
#include "cli/run_summary.h"
#include "cli/standard_streams.h"
#include "encode/app_state.h"
#include "encode/change_description.h"
#include "encode/clip_decoding.h"
#include "encode/decoded_wave.h"
#include "platform/paths.h"

namespace qv::cli {

namespace {

struct DecodeOptions {
    PostfilterOptions postfilter;
    bool force = false;
    std::vector<std::string> names;  // CLIP.QV OUT.wav, or clips
};

// Whether two paths name one file.
bool SameFile(const std::string& first, const std::string& second) {
    struct stat a {
    }, b{};
    return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Two names are one clip and the file it is decoded to (OUT.wav, -), unless
// the second is another clip that exists: then, as any other names, they are
// clips, each decoded beside itself. So "decode a.QV a.QV" is still refused
// as writing over its clip, and "decode a.QV b.QV" never writes a WAVE file
// over b.QV.
bool NamesOneOutput(const std::vector<std::string>& names) {
    if (names.size() != 2)
        return false;
    struct stat info {};
    const bool otherClip = IsClipName(names[1]) && ::stat(names[1].c_str(), &info) == 0 &&
                           S_ISREG(info.st_mode) && !SameFile(names[0], names[1]);
    return !otherClip;
}

// talk.QV gives talk.wav; a name without the clip extension gets .wav added.
std::string WaveNameOf(const std::string& clip) {
    const std::string stem = IsClipName(clip) ? clip.substr(0, clip.size() - 3) : clip;
    return stem + ".wav";
}

// Decodes clip into output (- for standard output); the state holds the
// plug-ins that decode their clips.
bool DecodeClip(const DecodeOptions& options, const std::string& clip, const std::string& output,
                AppState& state, ClipDecodeFailure& failure) {
    std::unique_ptr<ClipDecoder> decoder =
        ClipDecoder::Open(clip, state.Codecs, DecodeOptionsOf(options.postfilter), failure);
    if (!decoder)
        return false;
    if (!decoder->warning().empty())
        state.Host.ShowFileWarning(clip, "warning: " + decoder->warning());
    return WriteDecodedWaveFile(*decoder, output, failure,
                                options.force ? ExistingWave::Replace : ExistingWave::Keep);
}

// Each clip to NAME.wav beside it, numbered on the progress line, then the
// summary line; a clip that fails does not stop the others.
int DecodeClips(const DecodeOptions& options, ConsoleHost& host, AppState& state,
                const CommonOptions& common) {
    const auto start = std::chrono::steady_clock::now();
    host.SetRunLength(static_cast<int>(options.names.size()));
    RunOutcome outcome;
    for (const std::string& clip : options.names) {
        // After Ctrl+C the clip in work and the rest are not done.
        if (ConsoleHost::InterruptRequested()) {
            outcome.notDone.push_back(clip);
            continue;
        }
        state.CurrentFileName = FileNameOfPath(clip);
        host.OpenProgressDialog(state);
        ClipDecodeFailure failure;
        const bool written = DecodeClip(options, clip, WaveNameOf(clip), state, failure);
        host.CloseProgressDialog(state);
        if (!written && ConsoleHost::InterruptRequested()) {
            outcome.notDone.push_back(clip);
            continue;
        }
        if (!written)
            PrintFileError(failure.path, failure.message);
        ++(written ? state.Counts.EncodedCount : state.Counts.FailedCount);
    }
    outcome.written = state.Counts.EncodedCount;
    outcome.failed = state.Counts.FailedCount;
    outcome.writtenWhat = "WAVE file";
    PrintRunSummary(outcome, start, VerbosityOf(common));
    return ExitStatusOf(outcome);
}

}  // namespace

void AddDecodeCommand(CLI::App& app, CommandContext& context) {
    auto options = std::make_shared<DecodeOptions>();
    CLI::App* decode = app.add_subcommand(
        "decode",
        "Decode clips to mono 16-bit WAVE files (8000 Hz for the built-in codec); clips of a "
        "plug-in codec decode when the plug-in can");
    decode->add_flag("-f,--force", options->force,
                     "Replace OUT.wav when it exists (never the clip being decoded)");
    AddPostfilterOptions(*decode, options->postfilter);
    decode
        ->add_option("CLIP.QV", options->names,
                     "The clip and the WAVE file to write (- for standard output); or clips, "
                     "each decoded to NAME.wav beside it. Two names are clips when the second "
                     "ends in .QV and is another clip that exists")
        ->type_name("CLIP.QV [OUT.wav]|CLIP.QV...")
        ->required();
    decode->callback([options, &context] {
        const std::vector<std::string>& names = options->names;
        const bool oneOutput = NamesOneOutput(names);
        if (!oneOutput && std::find(names.begin(), names.end(), "-") != names.end()) {
            throw CLI::ValidationError("-",
                                       "writes one clip to standard output: qv decode CLIP.QV -");
        }
        ConsoleHost host(stderr, context.options.quiet, VerbosityOf(context.options));
        AppState state{host};
        SetUpAppState(state, context.options);  // the plug-ins that decode their clips
        if (!oneOutput) {
            context.exitStatus = DecodeClips(*options, host, state, context.options);
            return;
        }
        const std::string& output = names[1];
        if (output == "-" && !StandardOutputUsable("name a WAVE file")) {
            context.exitStatus = ExitSomeFailed;
            return;
        }
        ClipDecodeFailure failure;
        if (!DecodeClip(*options, names[0], output, state, failure)) {
            PrintFileError(failure.path, failure.message);
            context.exitStatus = ExitSomeFailed;
        }
    });
}

}  // namespace qv::cli
