#include "encode/shared_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "encode/app_state.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

class SharedFileTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::ScriptedHost host;
    AppState state{host};
};

TEST_F(SharedFileTest, BusyFileIsWaitedForUntilItIsReleased) {
    dir.WriteFile("job.mas", {1});
    const std::string path = dir.Path("job.mas");
    SharedOpen holder = TryOpenShared(path, FileAccess::ReadWrite, FileSharing::DenyAll);
    ASSERT_EQ(holder.status, OpenStatus::Opened);
    int rounds = 0;
    host.onBusyRound = [&] {
        if (++rounds == 3)
            holder.file.reset();  // the other opener lets go
    };
    EXPECT_TRUE(OpenShared(state, path, FileAccess::Read, FileSharing::DenyWrite));
    EXPECT_EQ(rounds, 3);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"busy job.mas", "busy end"}));
}

TEST_F(SharedFileTest, CancelledWaitFailsLikeAMissingFile) {
    dir.WriteFile("job.mas", {1});
    SharedOpen holder =
        TryOpenShared(dir.Path("job.mas"), FileAccess::ReadWrite, FileSharing::DenyAll);
    host.busyRoundsBeforeCancel = 2;
    int error = 0;
    EXPECT_FALSE(
        OpenShared(state, dir.Path("job.mas"), FileAccess::Read, FileSharing::DenyNone, &error));
    EXPECT_EQ(error, EBUSY);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"busy job.mas", "busy end"}));

    host.calls.clear();
    EXPECT_FALSE(
        OpenShared(state, dir.Path("none.mas"), FileAccess::Read, FileSharing::DenyNone, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_TRUE(host.calls.empty());  // a missing file is not waited for
}

TEST_F(SharedFileTest, ExistsAndDelete) {
    dir.WriteFile("clip.QV", {1, 2});
    EXPECT_TRUE(FileExists(dir.Path("clip.QV")));
    EXPECT_FALSE(FileExists(dir.Path("other.QV")));
    SharedOpen holder =
        TryOpenShared(dir.Path("clip.QV"), FileAccess::ReadWrite, FileSharing::DenyAll);
    EXPECT_TRUE(FileExists(dir.Path("clip.QV")));  // held by another opener, still there
    holder.file.reset();
    ASSERT_EQ(::mkfifo(dir.Path("pipe").c_str(), 0600), 0);
    EXPECT_TRUE(FileExists(dir.Path("pipe")));  // there, though no file to open
    EXPECT_TRUE(DeleteFileRetry(dir.Path("pipe")).ok());
    EXPECT_FALSE(dir.Exists("pipe"));

    EXPECT_EQ(DeleteFileRetry(dir.Path("clip.QV")).outcome, DeleteOutcome::Gone);
    EXPECT_FALSE(dir.Exists("clip.QV"));
    EXPECT_EQ(DeleteFileRetry(dir.Path("clip.QV")).outcome, DeleteOutcome::Gone);  // already gone
}

}  // namespace
}  // namespace qv
