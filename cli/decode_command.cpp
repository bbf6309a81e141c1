// qv decode: decodes a clip to a mono 16-bit WAVE file at the clip's rate.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/command.h"
#include "cli/console_messages.h"
#include "encode/clip_decoding.h"
#include "encode/decoded_wave.h"

namespace qv::cli {

namespace {

struct DecodeOptions {
    bool noPostfilter = false;
    std::string clip;
    std::string output;
};

bool DecodeClip(const DecodeOptions& options, ClipDecodeFailure& failure) {
    ClipDecodeOptions decoding;
    decoding.postfilter = !options.noPostfilter;
    std::unique_ptr<ClipDecoder> decoder = ClipDecoder::Open(options.clip, {}, decoding, failure);
    if (!decoder)
        return false;
    if (!decoder->warning().empty())
        PrintFileError(options.clip, "warning: " + decoder->warning());
    return WriteDecodedWaveFile(*decoder, options.output, failure);
}

}  // namespace

void AddDecodeCommand(CLI::App& app, CommandContext& context) {
    auto options = std::make_shared<DecodeOptions>();
    CLI::App* decode = app.add_subcommand(
        "decode", "Decode a clip of the built-in codec to an 8000 Hz mono 16-bit WAVE file");
    decode->add_flag("--no-postfilter", options->noPostfilter,
                     "Leave out the adaptive postfilter of the decoded speech");
    decode->add_option("CLIP.QV", options->clip, "The clip to decode")->required();
    decode->add_option("OUT.wav", options->output, "The WAVE file to write")->required();
    decode->callback([options, &context] {
        ClipDecodeFailure failure;
        if (!DecodeClip(*options, failure)) {
            PrintFileError(failure.path, failure.message);
            context.exitStatus = ExitSomeFailed;
        }
    });
}

}  // namespace qv::cli
