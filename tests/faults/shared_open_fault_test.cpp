// A network file system's passing errors while a shared file is opened: a
// stale handle (another machine renamed over the file), a mount that is
// reconnecting, an input/output error or a timeout while the server is away
// are waited on, for a while; other errors fail at once.
#include <gtest/gtest.h>

#include "encode/app_state.h"
#include "encode/shared_file.h"
#include "platform/file_calls.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

TEST(SharedOpenFaults, StaleHandlesAreWaitedOnOtherErrorsFail) {
    struct Case {
        int error;
        bool opens;
    };
    for (const Case& c : {Case{ESTALE, true}, Case{ENOTCONN, true}, Case{EIO, true},
                          Case{ETIMEDOUT, true}, Case{EROFS, false}}) {
        test::TempDir dir;
        test::ScriptedHost host;
        AppState state(host);
        dir.WriteFile("job.mas", {1, 2, 3});
        sys::InjectFault(sys::FaultKind::Open, 1, c.error);
        int error = 0;
        const auto file = OpenShared(state, dir.Path("job.mas"), FileAccess::ReadWrite,
                                     FileSharing::DenyAll, &error);
        sys::ClearFaults();
        EXPECT_EQ(file != nullptr, c.opens) << c.error;
        if (c.opens) {
            EXPECT_EQ(host.calls, (std::vector<std::string>{"busy job.mas", "busy end"}));
        } else {
            EXPECT_EQ(error, c.error);
            EXPECT_TRUE(host.calls.empty());
        }
    }
}

TEST(SharedOpenFaults, StaleNameStillExists) {
    test::TempDir dir;
    dir.WriteFile("job.mas", {1});
    sys::InjectFault(sys::FaultKind::Open, 1, ESTALE);
    EXPECT_TRUE(FileExists(dir.Path("job.mas")));
    sys::ClearFaults();
}

}  // namespace
}  // namespace qv
