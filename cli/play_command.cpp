// qv play: plays a clip on the session's sound server, decoding it as the
// server takes the samples. Ctrl+C stops it.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/app_setup.h"
#include "cli/command.h"
#include "cli/console_host.h"
#include "cli/console_messages.h"
#include "cli/postfilter_options.h"
#include "encode/app_state.h"
#include "encode/clip_decoding.h"
#include "encode/pulse_playback.h"

namespace qv::cli {

namespace {

struct PlayOptions {
    PostfilterOptions postfilter;
    std::string clip;
};

// What is being played, on one line: the file, its title and author, and its length.
void AnnounceClip(const ClipDecoder& decoder) {
    const ClipHeader& header = decoder.header();
    std::string line = "Playing " + decoder.path();
    if (!header.Title.empty())
        line += ": \"" + header.Title + "\"";
    if (!header.Author.empty())
        line += " by " + header.Author;
    line += " (" + PlayingTimeText(decoder.totalSamples(), decoder.sampleRate()) + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
}

// The elapsed and total time on a terminal line of its own, rewritten in place.
class TimeLine {
public:
    TimeLine(const ClipDecoder& decoder, bool quiet)
        : decoder_(decoder), shown_(!quiet && ::isatty(STDERR_FILENO)) {}
    void Show(uint64_t playedSamples) {
        if (!shown_)
            return;
        std::fprintf(stderr, "\r%s / %s ",
                     PlayingTimeText(playedSamples, decoder_.sampleRate()).c_str(),
                     PlayingTimeText(decoder_.totalSamples(), decoder_.sampleRate()).c_str());
        std::fflush(stderr);
    }
    void End() {
        if (shown_)
            std::fprintf(stderr, "\n");
    }

private:
    const ClipDecoder& decoder_;
    bool shown_;
};

PlayResult Play(ClipDecoder& decoder, PulsePlayback& output, bool quiet,
                ClipDecodeFailure& failure) {
    TimeLine time(decoder, quiet);
    const PlayResult result = PlayClipOn(
        decoder, output,
        [&](uint64_t played) {
            time.Show(played);
            return !ConsoleHost::InterruptRequested();
        },
        failure);
    time.End();
    return result;
}

PlayResult PlayClip(const PlayOptions& options, const CommonOptions& common,
                    ClipDecodeFailure& failure) {
    ConsoleHost host;
    AppState state{host};
    SetUpAppState(state, common);
    std::unique_ptr<ClipDecoder> decoder =
        ClipDecoder::Open(options.clip, state.Codecs, DecodeOptionsOf(options.postfilter), failure);
    if (!decoder)
        return PlayResult::DecodeFailed;
    if (!decoder->warning().empty())
        PrintFileError(options.clip, "warning: " + decoder->warning());
    std::string error;
    std::unique_ptr<PulsePlayback> output =
        PulsePlayback::Open(decoder->sampleRate(), decoder->path(), error);
    if (!output) {
        failure = {options.clip, "No sound output: " + error};
        return PlayResult::OutputFailed;
    }
    if (!common.quiet)
        AnnounceClip(*decoder);
    ConsoleHost::CatchInterrupts();
    return Play(*decoder, *output, common.quiet, failure);
}

}  // namespace

void AddPlayCommand(CLI::App& app, CommandContext& context) {
    auto options = std::make_shared<PlayOptions>();
    CLI::App* play = app.add_subcommand(
        "play", "Play a clip on the sound server of the session (PulseAudio or PipeWire)");
    AddPostfilterOptions(*play, options->postfilter);
    play->add_option("CLIP.QV", options->clip, "The clip to play")->required();
    play->callback([options, &context] {
        ClipDecodeFailure failure;
        switch (PlayClip(*options, context.options, failure)) {
            case PlayResult::Played:
                break;
            case PlayResult::Stopped:
                context.exitStatus = ExitInterrupted;
                break;
            case PlayResult::DecodeFailed:
            case PlayResult::OutputFailed:
                PrintFileError(failure.path, failure.message);
                context.exitStatus = ExitSomeFailed;
                break;
        }
    });
}

}  // namespace qv::cli
