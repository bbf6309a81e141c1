// Runs a program of the build, as a user would from a shell, and collects what it printed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qv::test {

struct ToolRun {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// The path of an executable built beside the tests.
std::string BuiltTool(const std::string& name);

// Runs program with arguments (no shell involved) and waits for it; in
// workingDirectory when one is given.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& workingDirectory = "");

// Runs the built qv with arguments as the user nobody, for whom permissions
// hold (the tests run as root).
ToolRun RunQvAsNobody(const std::vector<std::string>& arguments,
                      const std::string& workingDirectory = "");

// The lines of a tool's output, without their line ends.
std::vector<std::string> LinesOf(const std::string& text);

// Runs a shell command line (sh -c), for what needs the shell's redirections.
ToolRun RunShell(const std::string& commandLine);

// A program of the build running beside the test, for tests with several processes.
class ToolProcess {
public:
    // Starts program with arguments (no shell involved), in workingDirectory
    // when one is given, reading inputPath as its standard input.
    ToolProcess(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& workingDirectory = "",
                const std::string& inputPath = "/dev/null");
    // Kills and reaps a process that is still running.
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // Waits until the process has written text to its standard error; false
    // when it ended first or a minute passed.
    bool WaitForError(const std::string& text);
    // Ends the process with SIGKILL and reaps it.
    void Kill();
    // Sends the signal to a process that is still running.
    void Signal(int signal);
    // Waits for the process to end and collects what it printed.
    ToolRun Wait();

private:
    TempDir capture_;
    pid_t pid_ = -1;
    bool running_ = false;  // started and not yet reaped
    int status_ = 0;        // wait status once reaped
};

}  // namespace qv::test
