#include "encode/report_error.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_host.h"

namespace qv {
namespace {

TEST(ReportError, RoutesByModeAndView) {
    struct Case {
        const char* what;
        bool masterMode, busy;
        bool withView;
        std::vector<std::string> calls;
        std::vector<std::string> logLines;
    };
    const std::string text = "Could not open file /x/a.wav.";
    const Case cases[] = {
        {"batch run with a view", true, true, true, {"beep"}, {text}},
        {"batch run without a view", true, true, false, {"beep"}, {}},
        {"interactive", false, true, true, {"beep", "message Error: " + text}, {}},
        {"master mode, not running", true, false, true, {"beep", "message Error: " + text}, {}},
    };
    for (const Case& c : cases) {
        test::ScriptedHost host;
        test::RecordingLog log;
        AppState state(host);
        state.Batch.MasterMode = c.masterMode;
        state.Busy = c.busy;
        if (c.withView)
            state.LogView = &log;
        ReportError(state, "Could not open file %s.", "/x/a.wav");
        EXPECT_EQ(host.calls, c.calls) << c.what;
        EXPECT_EQ(log.lines, c.logLines) << c.what;
    }
}

}  // namespace
}  // namespace qv
