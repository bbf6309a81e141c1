#include "tests/support/run_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qv::test {

std::string BuiltTool(const std::string& name) {
    return std::string(QV_BIN_DIR) + "/" + name;
}

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

ToolProcess::ToolProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory, const std::string& inputPath) {
    const std::string outPath = capture_.Path("out");
    const std::string errPath = capture_.Path("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0600);
    if (!workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const int spawned =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program);
    running_ = true;
}

ToolProcess::~ToolProcess() {
    Kill();
}

bool ToolProcess::WaitForError(const std::string& text) {
    using namespace std::chrono;
    const auto giveUp = steady_clock::now() + minutes(1);
    while (steady_clock::now() < giveUp) {
        if (Slurp(capture_.Path("err")).find(text) != std::string::npos)
            return true;
        if (!running_ || waitpid(pid_, &status_, WNOHANG) == pid_) {
            running_ = false;
            return Slurp(capture_.Path("err")).find(text) != std::string::npos;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
}

void ToolProcess::Kill() {
    if (!running_)
        return;
    ::kill(pid_, SIGKILL);
    Wait();
}

void ToolProcess::Signal(int signal) {
    if (running_)
        ::kill(pid_, signal);
}

ToolRun ToolProcess::Wait() {
    if (running_) {
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        running_ = false;
    }
    ToolRun run;
    run.exitStatus = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    run.out = Slurp(capture_.Path("out"));
    run.err = Slurp(capture_.Path("err"));
    return run;
}

ToolRun RunTool(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& workingDirectory) {
    return ToolProcess(program, arguments, workingDirectory).Wait();
}

ToolRun RunQvAsNobody(const std::vector<std::string>& arguments,
                      const std::string& workingDirectory) {
    std::vector<std::string> command{"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                     BuiltTool("qv")};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunTool("/usr/bin/setpriv", command, workingDirectory);
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

ToolRun RunShell(const std::string& commandLine) {
    return RunTool("/bin/sh", {"-c", commandLine});
}

}  // namespace qv::test
