// Sound output for qv: a playback stream on the PulseAudio (or PipeWire-pulse)
// server of the session, through the blocking simple API.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct pa_simple;

namespace qv::cli {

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

}  // namespace qv::cli
