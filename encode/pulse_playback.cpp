#include "encode/pulse_playback.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <array>

#include "encode/clip_decoding.h"
#include "platform/dynamic_library.h"

namespace qv {

namespace {

// The sound server's client library, loaded when something is first played,
// so that no other subcommand binds it and the libraries it brings.
struct PulseFunctions {
    decltype(&pa_simple_new) simple_new = nullptr;
    decltype(&pa_simple_free) simple_free = nullptr;
    decltype(&pa_simple_write) simple_write = nullptr;
    decltype(&pa_simple_drain) simple_drain = nullptr;
    decltype(&pa_simple_flush) simple_flush = nullptr;
    decltype(&pa_simple_get_latency) simple_get_latency = nullptr;
    decltype(&pa_strerror) strerror = nullptr;  // of libpulse, which libpulse-simple loads
};

const PulseFunctions* Pulse(std::string& reason) {
    static const SystemLibrary<PulseFunctions> library(
        "libpulse-simple.so.0", [](const DynamicLibrary& loaded, PulseFunctions& pa) {
            return loaded.Bind(pa.simple_new, "pa_simple_new") &&
                   loaded.Bind(pa.simple_free, "pa_simple_free") &&
                   loaded.Bind(pa.simple_write, "pa_simple_write") &&
                   loaded.Bind(pa.simple_drain, "pa_simple_drain") &&
                   loaded.Bind(pa.simple_flush, "pa_simple_flush") &&
                   loaded.Bind(pa.simple_get_latency, "pa_simple_get_latency") &&
                   loaded.Bind(pa.strerror, "pa_strerror");
        });
    return library.functions(reason);
}

// Only asked once Open has loaded the library.
const PulseFunctions& LoadedPulse() {
    std::string reason;
    return *Pulse(reason);
}

// Samples decoded and queued at a time: 50 ms at 8000 Hz, so a stop is seen
// and the position moves on that often.
constexpr std::size_t SamplesPerWrite = 400;

// The server's buffer holds about this much ahead of the speaker, so a stop is
// heard promptly.
constexpr uint32_t BufferedMilliseconds = 250;

std::string PulseError(int code) {
    return LoadedPulse().strerror(code);
}

}  // namespace

std::unique_ptr<PulsePlayback> PulsePlayback::Open(uint32_t rate, const std::string& streamName,
                                                   std::string& error) {
    const PulseFunctions* pa = Pulse(error);
    if (!pa)
        return nullptr;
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
    pa_simple* stream = pa->simple_new(nullptr, "qv", PA_STREAM_PLAYBACK, nullptr,
                                       streamName.c_str(), &sampleFormat, nullptr, &buffer, &code);
    if (!stream) {
        error = PulseError(code);
        return nullptr;
    }
    return std::unique_ptr<PulsePlayback>(new PulsePlayback(stream));
}

PulsePlayback::~PulsePlayback() {
    LoadedPulse().simple_free(stream_);
}

bool PulsePlayback::Write(std::span<const int16_t> samples, std::string& error) {
    int code = 0;
    if (LoadedPulse().simple_write(stream_, samples.data(), samples.size_bytes(), &code) == 0)
        return true;
    error = PulseError(code);
    return false;
}

bool PulsePlayback::Drain(std::string& error) {
    int code = 0;
    if (LoadedPulse().simple_drain(stream_, &code) == 0)
        return true;
    error = PulseError(code);
    return false;
}

void PulsePlayback::Discard() {
    LoadedPulse().simple_flush(stream_, nullptr);
}

uint64_t PulsePlayback::LatencyMicroseconds() {
    const pa_usec_t latency = LoadedPulse().simple_get_latency(stream_, nullptr);
    return latency == static_cast<pa_usec_t>(-1) ? 0 : latency;
}

PlayResult PlayClipOn(ClipDecoder& decoder, PulsePlayback& output,
                      const std::function<bool(uint64_t played)>& goOn,
                      ClipDecodeFailure& failure) {
    const uint64_t start = decoder.position();
    std::array<int16_t, SamplesPerWrite> block;
    std::string error;
    uint64_t played = 0;
    for (;;) {
        if (!goOn(played)) {
            output.Discard();
            return PlayResult::Stopped;
        }
        const int64_t count = decoder.Read(block, failure);
        if (count <= 0) {
            if (!output.Drain(error))
                break;
            goOn(decoder.position() - start);
            return count < 0 ? PlayResult::DecodeFailed : PlayResult::Played;
        }
        if (!output.Write(std::span(block.data(), static_cast<std::size_t>(count)), error))
            break;
        // What has reached the speaker: what was written less what the server holds.
        const uint64_t queued = output.LatencyMicroseconds() * decoder.sampleRate() / 1000000;
        const uint64_t written = decoder.position() - start;
        played = written > queued ? written - queued : 0;
    }
    failure = {decoder.path(), "Could not play the clip: " + error};
    return PlayResult::OutputFailed;
}

}  // namespace qv
