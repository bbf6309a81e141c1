// How a run of qv over many files ends: the summary line, the progress bar on
// a terminal, and Ctrl+C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/console_host.h"
#include "encode/app_state.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

std::vector<uint8_t> Silence(std::size_t samples) {
    return test::Pcm16(std::vector<int16_t>(samples, 0));
}

bool AnyPartialClip(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".part")
            return true;
    }
    return false;
}

TEST(RunEnd, EncodeEndsWithTheCountsOfItsClips) {
    test::TempDir dir;
    dir.WriteFile("a.pcm", Silence(1600));
    dir.WriteFile("b.pcm", Silence(1600));
    dir.WriteFile("kept.pcm", Silence(1600));
    dir.WriteFile("kept.QV", {1, 2, 3});
    const auto run = test::RunTool(test::BuiltTool("qv"),
                                   {"encode", "--no-clobber", dir.Path("a.pcm"), dir.Path("b.pcm"),
                                    dir.Path("missing.wav"), dir.Path("kept.pcm")});
    EXPECT_EQ(run.exitStatus, 1);
    const std::string last = run.err.substr(run.err.rfind("qv: "));
    EXPECT_EQ(last.rfind("qv: 2 clips written, 1 failed, 1 skipped (already exists and was not "
                         "replaced; -v names each) in ",
                         0),
              0u)
        << run.err;
    EXPECT_EQ(last.back(), '\n');
}

TEST(RunEnd, CtrlCStopsWithStatus130AndNamesTheFilesNotDone) {
    test::TempDir dir;
    const std::vector<std::string> names = {"a.pcm", "b.pcm", "c.pcm", "d.pcm"};
    std::vector<std::string> arguments{"encode", "--quiet"};
    for (const std::string& name : names) {
        dir.WriteFile(name, Silence(8000 * 600));  // ten minutes each
        arguments.push_back(dir.Path(name));
    }
    test::ToolProcess qv(test::BuiltTool("qv"), arguments);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!AnyPartialClip(dir.path()) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    qv.Signal(SIGINT);
    const auto run = qv.Wait();
    ASSERT_EQ(run.exitStatus, 130) << run.err;
    const std::string marker = "qv: stopped; not done: ";
    const auto at = run.err.find(marker);
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::string list = run.err.substr(at + marker.size());
    // The files named have no clip, those before them have theirs, and the
    // last file is among the ones named.
    bool named = false;
    for (const std::string& name : names) {
        const std::string clip = name.substr(0, 1) + ".QV";
        named = named || list.find(dir.Path(name)) != std::string::npos;
        EXPECT_EQ(dir.Exists(clip), !named) << name << "\n" << run.err;
    }
    EXPECT_TRUE(named);
    EXPECT_FALSE(AnyPartialClip(dir.path()));
}

TEST(RunEnd, TheProgressBarNumbersTheFileInWork) {
    // The bar is drawn only on a terminal: a pseudo-terminal stands in for one.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    std::FILE* terminal = std::fopen(::ptsname(master), "w");
    ASSERT_NE(terminal, nullptr);
    {
        cli::ConsoleHost host(terminal, false);
        AppState state(host);
        host.SetRunLength(5);
        state.Counts.EncodedCount = 1;
        state.Counts.FailedCount = 1;
        state.CurrentFileName = "talk.wav";
        host.OpenProgressDialog(state);
        host.SetProgressPercent(45);
        host.CloseProgressDialog(state);
    }
    std::fclose(terminal);
    // Everything the terminal got; with its other end closed, a read ends in EIO.
    std::string shown;
    char piece[512];
    for (ssize_t got; (got = ::read(master, piece, sizeof piece)) > 0;)
        shown.append(piece, static_cast<std::size_t>(got));
    ::close(master);
    EXPECT_NE(shown.find("file 3 of 5 talk.wav"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[#########           ]  45% 0:00"), std::string::npos) << shown;
}

// A wait for a master file that cannot be reached says so, with the cause and
// how long it has lasted, never that the file is busy.
TEST(RunEnd, WaitForAnUnreachableMasterFileSaysWhyAndHowLong) {
    std::FILE* errors = std::tmpfile();
    ASSERT_NE(errors, nullptr);
    {
        cli::ConsoleHost host(errors, true);
        host.BeginUnreachableWait("jobs/job.mas", ENOTCONN);
        host.NoteUnreachableWait("jobs/job.mas", ENOTCONN, 12);
        host.EndBusyWait();
    }
    std::rewind(errors);
    std::string said;
    char piece[512];
    for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, errors)) > 0;)
        said.append(piece, got);
    std::fclose(errors);
    EXPECT_EQ(said,
              "qv: jobs/job.mas: waiting: Transport endpoint is not connected (0 s)\n"
              "qv: jobs/job.mas: waiting: Transport endpoint is not connected (12 s)\n");
}

}  // namespace
}  // namespace qv
