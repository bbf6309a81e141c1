#include "tests/support/pulse_server.h"

#include <fcntl.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace qv::test {

namespace {

// The program's path in PATH, or empty.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

// This process's environment with the given variables replaced.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& replacements) {
    std::vector<std::string> variables(replacements);
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('=') + 1);
        const bool replaced =
            std::any_of(replacements.begin(), replacements.end(),
                        [&](const std::string& r) { return r.rfind(name, 0) == 0; });
        if (!replaced)
            variables.push_back(variable);
    }
    return variables;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string LogTail(const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line)) {
        if (line.rfind("E: ", 0) == 0)
            last = line;
    }
    return last;
}

// Starts the program with its output to /dev/null, as a process that the system
// ends when the test process ends, also when the test crashes before its
// destructors run. Only calls safe after a fork run in the child.
pid_t StartDependent(const std::string& program, std::vector<char*>& argv,
                     std::vector<char*>& envp) {
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
        ::dup2(null, descriptor);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
}

int FirstSound(const std::vector<int16_t>& samples) {
    const auto found =
        std::find_if(samples.begin(), samples.end(), [](int16_t s) { return std::abs(s) > 64; });
    return found == samples.end() ? -1 : static_cast<int>(found - samples.begin());
}

double CorrelationAt(const std::vector<int16_t>& recorded, const std::vector<int16_t>& expected,
                     std::ptrdiff_t offset) {
    double both = 0, recordedEnergy = 0, expectedEnergy = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::ptrdiff_t at = offset + static_cast<std::ptrdiff_t>(i);
        const double r =
            at >= 0 && at < static_cast<std::ptrdiff_t>(recorded.size()) ? recorded[at] : 0.0;
        both += r * expected[i];
        recordedEnergy += r * r;
        expectedEnergy += double(expected[i]) * expected[i];
    }
    return recordedEnergy > 0 && expectedEnergy > 0
               ? both / std::sqrt(recordedEnergy * expectedEnergy)
               : 0;
}

}  // namespace

PulseServer::PulseServer(uint32_t sinkRate) : sinkRate_(sinkRate) {
    dir_.WriteFile("client.conf",
                   {'a', 'u', 't', 'o', 's', 'p', 'a', 'w', 'n', '=', 'n', 'o', '\n'});
    if (Start()) {
        server_.emplace("PULSE_SERVER", address());
        clientConfig_.emplace("PULSE_CLIENTCONFIG", dir_.Path("client.conf"));
    }
}

bool PulseServer::Start() {
    Kill();
    const std::string program = FindProgram("pulseaudio");
    if (program.empty()) {
        unavailable_ = "pulseaudio is not installed (Debian: pulseaudio, pulseaudio-utils)";
        return false;
    }
    std::vector<std::string> arguments = {
        program,
        "-n",
        "--daemonize=no",
        "--use-pid-file=no",
        "--exit-idle-time=-1",
        "--log-target=file:" + dir_.Path("pulse.log"),
        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + dir_.Path("native"),
        std::string("--load=module-null-sink format=s16le channels=1 sink_name=") + SinkName +
            " rate=" + std::to_string(sinkRate_)};
    std::vector<std::string> environment = EnvironmentWith(
        {"HOME=" + dir_.path(), "XDG_RUNTIME_DIR=" + dir_.path(),
         "PULSE_RUNTIME_PATH=" + dir_.Path("runtime"), "PULSE_STATE_PATH=" + dir_.Path("state"),
         "XDG_CONFIG_HOME=" + dir_.Path("config"), "DBUS_SESSION_BUS_ADDRESS=disabled:"});
    std::vector<char*> argv = Pointers(arguments), envp = Pointers(environment);
    pid_ = StartDependent(program, argv, envp);
    if (pid_ < 0) {
        unavailable_ = "pulseaudio could not be started";
        return false;
    }
    unavailable_.clear();
    return WaitUntilServing();
}

bool PulseServer::WaitUntilServing() {
    using namespace std::chrono;
    const auto giveUp = steady_clock::now() + seconds(20);
    struct stat socketStat {};
    while (steady_clock::now() < giveUp) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            unavailable_ = "pulseaudio ended at start: " + LogTail(dir_.Path("pulse.log"));
            return false;
        }
        if (::stat(dir_.Path("native").c_str(), &socketStat) == 0)
            return true;
        std::this_thread::sleep_for(milliseconds(10));
    }
    unavailable_ = "pulseaudio did not open its socket within 20 s";
    return false;
}

PulseServer::~PulseServer() {
    server_.reset();
    clientConfig_.reset();
    Kill();
}

void PulseServer::Stop() {
    Kill();
    unavailable_ = "the server was stopped";
}

// Ends the server by its process id; its socket goes with it, so that a new
// server's is the one waited for.
void PulseServer::Kill() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    ::unlink(dir_.Path("native").c_str());
}

MonitorRecording::MonitorRecording(const PulseServer& server) {
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_S16NE;
    sampleFormat.rate = server.sinkRate();
    sampleFormat.channels = 1;
    const std::string monitor = std::string(PulseServer::SinkName) + ".monitor";
    int code = 0;
    stream_ = pa_simple_new(server.address().c_str(), "qv tests", PA_STREAM_RECORD, monitor.c_str(),
                            "monitor", &sampleFormat, nullptr, nullptr, &code);
    if (!stream_) {
        failure_ = std::string("cannot record the sink's monitor: ") + pa_strerror(code);
        return;
    }
    reader_ = std::thread([this] {
        std::array<int16_t, 160> block;
        while (!stop_) {
            if (pa_simple_read(stream_, block.data(), sizeof block, nullptr) != 0)
                return;
            samples_.insert(samples_.end(), block.begin(), block.end());
        }
    });
}

MonitorRecording::~MonitorRecording() {
    Stop();
    if (stream_)
        pa_simple_free(stream_);
}

std::vector<int16_t> MonitorRecording::Stop() {
    stop_ = true;
    if (reader_.joinable())
        reader_.join();
    return samples_;
}

Alignment AlignRecording(const std::vector<int16_t>& recorded,
                         const std::vector<int16_t>& expected) {
    const int recordedStart = FirstSound(recorded), expectedStart = FirstSound(expected);
    if (recordedStart < 0 || expectedStart < 0)
        return {};
    constexpr std::ptrdiff_t Search = 400;  // samples either side of the first sounds' offset
    const std::ptrdiff_t guess = recordedStart - expectedStart;
    Alignment best;
    best.correlation = -2;
    for (std::ptrdiff_t offset = guess - Search; offset <= guess + Search; ++offset) {
        const double correlation = CorrelationAt(recorded, expected, offset);
        if (correlation > best.correlation)
            best = {offset, correlation};
    }
    return best;
}

}  // namespace qv::test
