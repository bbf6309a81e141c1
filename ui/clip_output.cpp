/*
 * Plays a clip from a writer thread that Start launches and Halt joins. The decoder belongs to
 * that thread while it runs, so Seek halts first. Progress and the end are reported through
 * atomics.
 */
#include "ui/clip_output.h"

namespace qv::ui {

ClipOutput::ClipOutput(std::unique_ptr<ClipDecoder> decoder) : decoder_(std::move(decoder)) {}

ClipOutput::~ClipOutput() {
    Halt();
}

bool ClipOutput::Start(std::string& error) {
    Halt();
    output_ = PulsePlayback::Open(decoder_->sampleRate(), decoder_->path(), error);
    if (!output_)
        return false;
    startSample_ = decoder_->position();
    played_ = 0;
    stop_ = false;
    ended_ = false;
    writer_ = std::thread([this] {
        result_ = PlayClipOn(
            *decoder_, *output_,
            [this](uint64_t played) {
                played_ = played;
                return !stop_;
            },
            failure_);
        // Set last, so that a thread seeing it true also sees the finished result_ and failure_.
        ended_ = true;
    });
    return true;
}

void ClipOutput::Halt() {
    if (writer_.joinable()) {
        stop_ = true;
        // The writer uses output_, so it has to finish before the connection is dropped below.
        writer_.join();
    }
    // Keeps PlayedSamples steady across the halt: a start at 8000 with 2400 played becomes 10400
    // with 0.
    startSample_ += played_;
    played_ = 0;
    ended_ = false;
    output_.reset();
}

bool ClipOutput::Seek(uint64_t position, ClipDecodeFailure& failure) {
    Halt();
    const bool decodable = decoder_->Seek(position, failure);
    startSample_ = decoder_->position();
    return decodable;
}

std::optional<PlayResult> ClipOutput::ended() const {
    if (!ended_)
        return std::nullopt;
    return result_;
}

}  // namespace qv::ui
