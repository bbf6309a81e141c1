// A private PulseAudio server for one test, and a recording of what reaches its
// sink. The server runs as the test's user with its own runtime folder, socket and
// state, holds one null sink, and is stopped by its process id; several copies
// of the suite can run at once.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_plugins.h"

struct pa_simple;

namespace qv::test {

class PulseServer {
public:
    // Starts pulseaudio with a mono 16-bit null sink at sinkRate Hz and points
    // the clients of this process and the programs it starts at it.
    explicit PulseServer(uint32_t sinkRate = 8000);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Stops the server, as when a desktop's sound server goes away; the clients
    // stay pointed at its address.
    void Stop();
    // Starts a new server at the same address; false, with unavailable saying
    // why, when it does not come up.
    bool Start();

    // Why there is no server; empty when it runs.
    const std::string& unavailable() const { return unavailable_; }
    std::string address() const { return "unix:" + dir_.Path("native"); }
    uint32_t sinkRate() const { return sinkRate_; }
    static constexpr const char* SinkName = "qvtest";

private:
    bool WaitUntilServing();
    void Kill();

    TempDir dir_;
    uint32_t sinkRate_;
    pid_t pid_ = -1;
    std::string unavailable_;
    std::optional<ScopedEnv> server_, clientConfig_;
};

// Records the sink's monitor from construction until Stop, in a thread of its own.
class MonitorRecording {
public:
    explicit MonitorRecording(const PulseServer& server);
    ~MonitorRecording();
    MonitorRecording(const MonitorRecording&) = delete;
    MonitorRecording& operator=(const MonitorRecording&) = delete;

    // Why nothing is recorded; empty when recording.
    const std::string& failure() const { return failure_; }
    // Ends the recording: the samples that reached the sink.
    std::vector<int16_t> Stop();

private:
    pa_simple* stream_ = nullptr;
    std::string failure_;
    std::atomic<bool> stop_{false};
    std::vector<int16_t> samples_;
    std::thread reader_;
};

// Where expected sits in recorded: the offset and the normalised correlation there.
struct Alignment {
    std::ptrdiff_t offset = 0;
    double correlation = 0;
};

// Finds expected in a recording that starts with silence: around the first
// sound of each, the offset of the best correlation.
Alignment AlignRecording(const std::vector<int16_t>& recorded,
                         const std::vector<int16_t>& expected);

}  // namespace qv::test
