#include "cli/pulse_playback.h"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace qv::cli {

namespace {

// The server's buffer holds about this much ahead of the speaker, so a stop is
// heard promptly.
constexpr uint32_t BufferedMilliseconds = 250;

std::string PulseError(int code) {
    return pa_strerror(code);
}

}  // namespace

std::unique_ptr<PulsePlayback> PulsePlayback::Open(uint32_t rate, const std::string& streamName,
                                                   std::string& error) {
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_S16NE;
    sampleFormat.rate = rate;
    sampleFormat.channels = 1;
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<uint32_t>(-1);
    buffer.tlength = static_cast<uint32_t>(rate * BufferedMilliseconds / 1000 * sizeof(int16_t));
    buffer.prebuf = static_cast<uint32_t>(-1);
    buffer.minreq = static_cast<uint32_t>(-1);
    buffer.fragsize = static_cast<uint32_t>(-1);
    int code = 0;
    pa_simple* stream = pa_simple_new(nullptr, "qv", PA_STREAM_PLAYBACK, nullptr,
                                      streamName.c_str(), &sampleFormat, nullptr, &buffer, &code);
    if (!stream) {
        error = PulseError(code);
        return nullptr;
    }
    return std::unique_ptr<PulsePlayback>(new PulsePlayback(stream));
}

PulsePlayback::~PulsePlayback() {
    pa_simple_free(stream_);
}

bool PulsePlayback::Write(std::span<const int16_t> samples, std::string& error) {
    int code = 0;
    if (pa_simple_write(stream_, samples.data(), samples.size_bytes(), &code) == 0)
        return true;
    error = PulseError(code);
    return false;
}

bool PulsePlayback::Drain(std::string& error) {
    int code = 0;
    if (pa_simple_drain(stream_, &code) == 0)
        return true;
    error = PulseError(code);
    return false;
}

void PulsePlayback::Discard() {
    pa_simple_flush(stream_, nullptr);
}

uint64_t PulsePlayback::LatencyMicroseconds() {
    const pa_usec_t latency = pa_simple_get_latency(stream_, nullptr);
    return latency == static_cast<pa_usec_t>(-1) ? 0 : latency;
}

}  // namespace qv::cli
