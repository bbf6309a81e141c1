// Sound output for qv play and the window program's player: a playback stream
// on the PulseAudio (or PipeWire-pulse) server of the session, through the
// blocking simple API. Each stream is a connection of its own, so a server that
// went away and came back is found again by the next one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

struct pa_simple;

namespace qv {

class ClipDecoder;
struct ClipDecodeFailure;

class PulsePlayback {
public:
    // Connects a mono 16-bit stream at rate Hz to the default sink; nullptr when
    // there is no server or it refuses the stream, with the reason in error.
    static std::unique_ptr<PulsePlayback> Open(uint32_t rate, const std::string& streamName,
                                               std::string& error);
    ~PulsePlayback();
    PulsePlayback(const PulsePlayback&) = delete;
    PulsePlayback& operator=(const PulsePlayback&) = delete;

    // Queues the samples, waiting while the server's buffer is full.
    bool Write(std::span<const int16_t> samples, std::string& error);
    // Waits until everything queued has been played.
    bool Drain(std::string& error);
    // Drops what is queued and not yet played.
    void Discard();
    // How long the samples written so far take to reach the speaker, in microseconds.
    uint64_t LatencyMicroseconds();

private:
    explicit PulsePlayback(pa_simple* stream) : stream_(stream) {}
    pa_simple* stream_;
};

// How playing a clip ended: played to the end, stopped, a frame that could not
// be decoded, or a sound server that failed.
enum class PlayResult { Played, Stopped, DecodeFailed, OutputFailed };

// Plays the decoder's clip from where it is to its end on output, decoding as
// the server takes the samples. Before each block, goOn is told how many
// samples of the clip have reached the speaker, counted from where the decoder
// was; it stops playing by returning false. failure says why a clip failed;
// what came before a frame that cannot be decoded is played first.
PlayResult PlayClipOn(ClipDecoder& decoder, PulsePlayback& output,
                      const std::function<bool(uint64_t played)>& goOn, ClipDecodeFailure& failure);

}  // namespace qv
