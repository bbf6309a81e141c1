// Worker processes of one run that meet the same cause print its line once.
#include "cli/said_once.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/console_host.h"
#include "encode/ui_host.h"
#include "tests/support/temp_dir.h"

namespace qv::cli {
namespace {

// Runs speak in `workers` forked processes, all printing to one file, and
// gives what they printed.
template <typename Speak>
std::string PrintedByWorkers(int workers, LinesSaidOnce& said, Speak speak) {
    test::TempDir dir;
    const std::string path = dir.Path("err.txt");
    std::FILE* out = std::fopen(path.c_str(), "w");
    std::vector<pid_t> pids;
    for (int i = 0; i < workers; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            speak(out, said, i);
            std::fflush(out);
            ::_exit(0);
        }
        pids.push_back(pid);
    }
    for (const pid_t pid : pids)
        ::waitpid(pid, nullptr, 0);
    std::fclose(out);
    std::FILE* in = std::fopen(path.c_str(), "r");
    std::string text;
    for (int c; (c = std::fgetc(in)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(in);
    return text;
}

std::size_t CountOf(const std::string& text, const std::string& line) {
    std::size_t count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

TEST(LinesSaidOnce, FailuresAndWaitsOfEveryWorkerArePrintedOnce) {
    LinesSaidOnce said;
    const std::string text =
        PrintedByWorkers(4, said, [](std::FILE* out, LinesSaidOnce& said, int worker) {
            ConsoleLog log("", false, out);
            log.SayOnceAmong(&said);
            ConsoleHost host(out, true);
            host.SayOnceAmong(&said);
            for (const char* source : {"/far/a.pcm", "/far/b.pcm"})
                log.LogFailure("not reachable from this machine", {source, ENOENT, {}});
            host.BeginUnreachableWait("/share/job.mas", ENOTCONN);
            host.ContinueBusyWait();  // as every pause of the wait asks
            host.NoteUnreachableWait("/share/job.mas", ENOTCONN, 10);
            // A file of this worker's own is its own line.
            log.LogFailure("not reachable from this machine",
                           {"/far/w" + std::to_string(worker) + ".pcm", ENOENT, {}});
        });
    const std::string reason = ": not reachable from this machine: No such file or directory\n";
    EXPECT_EQ(CountOf(text, "qv: /far/a.pcm" + reason), 1u) << text;
    EXPECT_EQ(CountOf(text, "qv: /far/b.pcm" + reason), 1u) << text;
    for (int worker = 0; worker < 4; ++worker)
        EXPECT_EQ(CountOf(text, "qv: /far/w" + std::to_string(worker) + ".pcm" + reason), 1u);
    // The first note of the wait, from whichever worker; the others are no news.
    EXPECT_EQ(CountOf(text, "qv: /share/job.mas: waiting: Transport endpoint is not connected ("),
              1u)
        << text;
    // Never a busy line without a file: nothing was busy.
    EXPECT_EQ(CountOf(text, "is busy now"), 0u) << text;
}

TEST(LinesSaidOnce, AWaitIsToldAgainOnceItsQuietTimeHasPassed) {
    LinesSaidOnce said;
    const std::chrono::seconds longQuiet(600);
    EXPECT_TRUE(said.Due("wait", longQuiet));
    EXPECT_FALSE(said.Due("wait", longQuiet));
    EXPECT_TRUE(said.Due("other wait", longQuiet));
    const std::chrono::milliseconds shortQuiet(1);
    EXPECT_TRUE(said.Due("short wait", shortQuiet));
    ::usleep(5000);
    EXPECT_TRUE(said.Due("short wait", shortQuiet));
    EXPECT_TRUE(said.First("line"));
    EXPECT_FALSE(said.First("line"));
}

}  // namespace
}  // namespace qv::cli
