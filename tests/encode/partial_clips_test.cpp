#include "encode/partial_clips.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <ctime>

#include "encode/app_state.h"
#include "platform/paths.h"
#include "platform/shared_open.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

std::string ThisMachine() {
    char name[HOST_NAME_MAX + 1] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// The pid of a process that has ended and been reaped.
pid_t DeadPid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(PartialClips, NameTellsMachineAndProcess) {
    EXPECT_EQ(FileNameOfPath(PartialClipPath("/snd/a b.QV")),
              "a b.QV." + ThisMachine() + "." + std::to_string(::getpid()) + ".part");
}

// Makes the file at path look unchanged for two minutes.
void Age(const std::string& path) {
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 120;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(PartialClips, LeftoversNoProcessHoldsAreRemovedWhicheverMachineMadeThem) {
    test::TempDir dir;
    test::ScriptedHost host;
    AppState state(host);
    const std::string machine = ThisMachine();
    const std::string dead = std::to_string(DeadPid());
    struct Case {
        std::string name;
        bool old;  // unchanged for two minutes
        bool removed;
    };
    const std::vector<Case> cases = {
        {"a.QV." + machine + "." + dead + ".part", false, true},
        {"b.QV." + machine + ".1.part", false, false},  // pid 1 lives
        {"b2.QV." + machine + ".1.part", true, true},   // ... but holds no file of its own
        {"c.QV." + machine + "." + std::to_string(::getpid()) + ".part", true, false},  // this one
        // Another machine's: it may be about to lock a file it has just made.
        {"d.QV.other-machine." + dead + ".part", false, false},
        {"d2.QV.other-machine." + dead + ".part", true, true},
        {"e.QV." + dead + ".part", true, false},  // an older name, which names no machine
        {"f.wav." + machine + "." + dead + ".part", true, false},
        {"g.QV." + machine + "." + dead + "x.part", true, false},
        {"h.QV." + machine + "." + dead, true, false},
        {"held.QV." + machine + "." + dead + ".part", true, false},  // a live writer holds it
        {"held.QV.other-machine.7.part", true, false},
    };
    for (const Case& c : cases) {
        dir.WriteFile(c.name, {});
        if (c.old)
            Age(dir.Path(c.name));
    }
    const SharedOpen holder = TryOpenShared(dir.Path("held.QV." + machine + "." + dead + ".part"),
                                            FileAccess::ReadWrite, FileSharing::DenyAll);
    ASSERT_EQ(holder.status, OpenStatus::Opened);
    // A writer in another process: the lock, not the process, is what counts.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        const SharedOpen held = TryOpenShared(dir.Path("held.QV.other-machine.7.part"),
                                              FileAccess::ReadWrite, FileSharing::DenyAll);
        const char ok = held.status == OpenStatus::Opened ? 'y' : 'n';
        if (::write(ready[1], &ok, 1) != 1)
            ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');

    RemoveDeadPartialClips(state, dir.path());
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    for (const Case& c : cases)
        EXPECT_EQ(dir.Exists(c.name), !c.removed) << c.name;

    // A folder is cleared once per process: later leftovers wait for the next run.
    dir.WriteFile(cases[0].name, {});
    RemoveDeadPartialClips(state, dir.path() + "/");
    RemoveDeadPartialClips(state, dir.path());
    EXPECT_TRUE(dir.Exists(cases[0].name));
}

}  // namespace
}  // namespace qv
