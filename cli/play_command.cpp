// qv play: plays a clip on the session's sound server, decoding it as the
// server takes the samples. Ctrl+C stops it.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/app_setup.h"
#include "cli/command.h"
#include "cli/console_host.h"
#include "cli/console_messages.h"
#include "cli/postfilter_options.h"
#include "cli/pulse_playback.h"
#include "encode/app_state.h"
#include "encode/clip_decoding.h"

namespace qv::cli {

namespace {

// Samples decoded and queued at a time: 100 ms at 8000 Hz.
constexpr std::size_t SamplesPerWrite = 800;

struct PlayOptions {
    PostfilterOptions postfilter;
    std::string clip;
};

enum class PlayResult { Played, Stopped, Failed };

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

// The samples that have reached the speaker: those written less those queued.
uint64_t PlayedSamples(ClipDecoder& decoder, PulsePlayback& output) {
    const uint64_t queued = output.LatencyMicroseconds() * decoder.sampleRate() / 1000000;
    return decoder.position() > queued ? decoder.position() - queued : 0;
}

PlayResult Play(ClipDecoder& decoder, PulsePlayback& output, bool quiet,
                ClipDecodeFailure& failure) {
    TimeLine time(decoder, quiet);
    std::array<int16_t, SamplesPerWrite> block;
    std::string error;
    for (;;) {
        if (ConsoleHost::InterruptRequested()) {
            output.Discard();
            time.End();
            return PlayResult::Stopped;
        }
        const int64_t count = decoder.Read(block, failure);
        if (count < 0)
            break;
        if (count == 0) {
            if (output.Drain(error)) {
                time.Show(decoder.totalSamples());
                time.End();
                return PlayResult::Played;
            }
            failure = {decoder.path(), "Could not play the clip: " + error};
            break;
        }
        if (!output.Write(std::span(block.data(), static_cast<std::size_t>(count)), error)) {
            failure = {decoder.path(), "Could not play the clip: " + error};
            break;
        }
        time.Show(PlayedSamples(decoder, output));
    }
    time.End();
    return PlayResult::Failed;
}

PlayResult PlayClip(const PlayOptions& options, const CommonOptions& common,
                    ClipDecodeFailure& failure) {
    ConsoleHost host;
    AppState state{host};
    SetUpAppState(state, common);
    std::unique_ptr<ClipDecoder> decoder =
        ClipDecoder::Open(options.clip, state.Codecs, DecodeOptionsOf(options.postfilter), failure);
    if (!decoder)
        return PlayResult::Failed;
    if (!decoder->warning().empty())
        PrintFileError(options.clip, "warning: " + decoder->warning());
    std::string error;
    std::unique_ptr<PulsePlayback> output =
        PulsePlayback::Open(decoder->sampleRate(), decoder->path(), error);
    if (!output) {
        failure = {options.clip, "No sound output: " + error};
        return PlayResult::Failed;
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
            case PlayResult::Failed:
                PrintFileError(failure.path, failure.message);
                context.exitStatus = ExitSomeFailed;
                break;
        }
    });
}

}  // namespace qv::cli
