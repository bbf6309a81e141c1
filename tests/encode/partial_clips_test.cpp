#include "encode/partial_clips.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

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

TEST(PartialClips, OnlyThisMachinesDeadProcessesLeftoversAreRemoved) {
    test::TempDir dir;
    test::ScriptedHost host;
    AppState state(host);
    const std::string machine = ThisMachine();
    const std::string dead = std::to_string(DeadPid());
    struct Case {
        std::string name;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"a.QV." + machine + "." + dead + ".part", true},
        {"b.QV." + machine + ".1.part", false},                                   // pid 1 lives
        {"c.QV." + machine + "." + std::to_string(::getpid()) + ".part", false},  // this process
        {"d.QV.other-machine." + dead + ".part", false},
        {"e.QV." + dead + ".part", false},  // an older name, which names no machine
        {"f.wav." + machine + "." + dead + ".part", false},
        {"g.QV." + machine + "." + dead + "x.part", false},
        {"h.QV." + machine + "." + dead, false},
        {"held.QV." + machine + "." + dead + ".part", false},  // a live writer holds it
    };
    for (const Case& c : cases)
        dir.WriteFile(c.name, {});
    const SharedOpen holder = TryOpenShared(dir.Path("held.QV." + machine + "." + dead + ".part"),
                                            FileAccess::ReadWrite, FileSharing::DenyAll);
    ASSERT_EQ(holder.status, OpenStatus::Opened);

    RemoveDeadPartialClips(state, dir.path());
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
