// A clip played on the sound server on a thread of its own, through a
// connection opened for each start: a server that went away and came back is
// found again by the next start.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "encode/clip_decoding.h"
#include "encode/pulse_playback.h"

namespace qv::ui {

class ClipOutput {
public:
    explicit ClipOutput(std::unique_ptr<ClipDecoder> decoder);
    ~ClipOutput();
    ClipOutput(const ClipOutput&) = delete;
    ClipOutput& operator=(const ClipOutput&) = delete;

    // The clip's fixed facts (path, header, rate, length) may be asked at any
    // time; its position only while halted.
    const ClipDecoder& decoder() const { return *decoder_; }

    // Connects to the sound server and plays from the decoder's position on;
    // false, with the server's words in error, when there is no server or it
    // refuses the stream.
    bool Start(std::string& error);
    // Stops playing at once: what the server holds is dropped, and so is the
    // connection. The decoder stays wherever it had got to.
    void Halt();
    // Goes on from the sample at position once started again; false, with
    // failure saying why, when the clip cannot be decoded from there.
    bool Seek(uint64_t position, ClipDecodeFailure& failure);

    // Where playing is, in samples of the clip.
    uint64_t PlayedSamples() const { return startSample_ + played_; }
    // How playing ended by itself; empty while it goes on or after a Halt.
    std::optional<PlayResult> ended() const;
    // Why it ended early, once it has.
    const ClipDecodeFailure& failure() const { return failure_; }

private:
    std::unique_ptr<ClipDecoder> decoder_;
    std::unique_ptr<PulsePlayback> output_;
    std::thread writer_;
    uint64_t startSample_ = 0;         // where the last start began
    std::atomic<uint64_t> played_{0};  // since then
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    PlayResult result_ = PlayResult::Stopped;  // written by the writer before ended_
    ClipDecodeFailure failure_;
};

}  // namespace qv::ui
