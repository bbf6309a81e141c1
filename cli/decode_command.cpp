// qv decode: decodes a clip of the built-in codec, or of a plug-in that decodes,
// to a mono 16-bit WAVE file at the clip's rate.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/app_setup.h"
#include "cli/command.h"
#include "cli/console_host.h"
#include "cli/console_messages.h"
#include "cli/postfilter_options.h"
#include "cli/standard_streams.h"
#include "encode/app_state.h"
#include "encode/clip_decoding.h"
#include "encode/decoded_wave.h"

namespace qv::cli {

namespace {

struct DecodeOptions {
    PostfilterOptions postfilter;
    bool force = false;
    std::string clip;
    std::string output;
};

bool DecodeClip(const DecodeOptions& options, const CommonOptions& common,
                ClipDecodeFailure& failure) {
    ConsoleHost host;
    AppState state{host};
    SetUpAppState(state, common);  // the plug-ins that decode their clips
    std::unique_ptr<ClipDecoder> decoder =
        ClipDecoder::Open(options.clip, state.Codecs, DecodeOptionsOf(options.postfilter), failure);
    if (!decoder)
        return false;
    if (!decoder->warning().empty())
        PrintFileError(options.clip, "warning: " + decoder->warning());
    return WriteDecodedWaveFile(*decoder, options.output, failure,
                                options.force ? ExistingWave::Replace : ExistingWave::Keep);
}

}  // namespace

void AddDecodeCommand(CLI::App& app, CommandContext& context) {
    auto options = std::make_shared<DecodeOptions>();
    CLI::App* decode = app.add_subcommand(
        "decode",
        "Decode a clip to a mono 16-bit WAVE file (8000 Hz for the built-in codec); clips of a "
        "plug-in codec decode when the plug-in can");
    decode->add_flag("-f,--force", options->force,
                     "Replace OUT.wav when it exists (never the clip being decoded)");
    AddPostfilterOptions(*decode, options->postfilter);
    decode->add_option("CLIP.QV", options->clip, "The clip to decode")->required();
    decode
        ->add_option("OUT.wav", options->output, "The WAVE file to write, or - for standard output")
        ->required();
    decode->callback([options, &context] {
        if (options->output == "-" && !StandardOutputUsable("name a WAVE file")) {
            context.exitStatus = ExitSomeFailed;
            return;
        }
        ClipDecodeFailure failure;
        if (!DecodeClip(*options, context.options, failure)) {
            PrintFileError(failure.path, failure.message);
            context.exitStatus = ExitSomeFailed;
        }
    });
}

}  // namespace qv::cli
