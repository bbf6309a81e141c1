// The main window's plain rules: placement, command rules, the timer's decisions.
#include <gtest/gtest.h>

#include "app/command_rules.h"
#include "app/timer_decisions.h"
#include "app/window_placement.h"
#include "resources/resource_ids.h"
#include "tests/support/scripted_host.h"

namespace qv::app {
namespace {

TEST(WindowPlacement, NinthsAndSixteenthsOfTheScreen) {
    struct Case {
        int cx, cy;
        WindowPlacement expected;
    };
    for (const Case c :
         {Case{1024, 768, {113, 144, 796, 480}}, Case{1920, 1080, {213, 202, 1493, 675}},
          Case{800, 600, {88, 112, 622, 375}}}) {
        const WindowPlacement place = MainWindowPlacement(c.cx, c.cy);
        EXPECT_EQ(place.x, c.expected.x) << c.cx;
        EXPECT_EQ(place.y, c.expected.y) << c.cx;
        EXPECT_EQ(place.width, c.expected.width) << c.cx;
        EXPECT_EQ(place.height, c.expected.height) << c.cx;
    }
}

TEST(CommandRules, RunCommandsWaitWhileBusyOthersDoNot) {
    test::ScriptedHost host;
    AppState state(host);
    struct Case {
        int command;
        bool whileBusy;
    };
    const Case cases[] = {
        {res::CmdEncode, false},
        {res::CmdChangeDescription, false},
        {res::CmdSingleFileMode, false},
        {res::CmdMasterFileMode, false},
        {res::CmdDefaults, true},
        {res::CmdAbout, true},
        {res::CmdExit, true},
        {res::CmdImportReport, true},
        {res::CmdFileSave, true},
    };
    for (const Case c : cases) {
        state.Busy = 0;
        EXPECT_TRUE(CommandAllowed(c.command, state)) << c.command;
        state.Busy = 1;
        EXPECT_EQ(CommandAllowed(c.command, state), c.whileBusy) << c.command;
    }
}

TEST(CommandRules, MasterFileItemsGrayedOutsideMasterMode) {
    test::ScriptedHost host;
    AppState state(host);
    for (int command : {int(res::CmdEditMasterFile), int(res::CmdImportReport)}) {
        state.MasterMode = 0;
        EXPECT_FALSE(MenuItemEnabled(command, state)) << command;
        state.MasterMode = 1;
        EXPECT_TRUE(MenuItemEnabled(command, state)) << command;
    }
    // Master-file mode is the way into master-file mode: never grayed for the mode.
    state.MasterMode = 0;
    EXPECT_TRUE(MenuItemEnabled(res::CmdMasterFileMode, state));
    EXPECT_TRUE(MenuItemEnabled(res::CmdEncode, state));
    EXPECT_TRUE(MenuItemEnabled(res::CmdSingleFileMode, state));
    state.Busy = 1;
    EXPECT_FALSE(MenuItemEnabled(res::CmdEncode, state));
    EXPECT_FALSE(MenuItemEnabled(res::CmdMasterFileMode, state));
    state.MasterMode = 1;
    EXPECT_FALSE(MenuItemEnabled(res::CmdMasterFileMode, state));
}

TEST(ClockText, TwelveHourClockWithDesignatorAndPadding) {
    EXPECT_EQ(ClockText(0, 5, 9), "12:05:09 AM           ");
    EXPECT_EQ(ClockText(9, 30, 0), "09:30:00 AM           ");
    EXPECT_EQ(ClockText(12, 0, 0), "12:00:00 PM           ");
    EXPECT_EQ(ClockText(23, 59, 59), "11:59:59 PM           ");
}

TEST(TimerDecisions, ClockShownOncePerSecond) {
    TimerDecisions timer;
    const std::string first = ClockText(10, 0, 0);
    EXPECT_EQ(timer.OnTick(AutoRunOff, true, first), TickAction::ShowTime);
    EXPECT_EQ(timer.OnTick(AutoRunOff, true, first), TickAction::Nothing);
    EXPECT_EQ(timer.OnTick(AutoRunRunning, true, first), TickAction::Nothing);
    EXPECT_EQ(timer.OnTick(AutoRunOff, true, ClockText(10, 0, 1)), TickAction::ShowTime);
    EXPECT_EQ(timer.ShownText(), ClockText(10, 0, 1));
}

TEST(TimerDecisions, ClosesAfterCommandLineRunOrWithoutProgressDialog) {
    TimerDecisions timer;
    EXPECT_EQ(timer.OnTick(AutoRunDone, true, ClockText(1, 2, 3)), TickAction::CloseWindow);
    EXPECT_EQ(timer.OnTick(AutoRunOff, false, ClockText(1, 2, 3)), TickAction::CloseWindow);
    // Closing ticks show nothing, so the next ordinary tick draws the time.
    EXPECT_EQ(timer.OnTick(AutoRunOff, true, ClockText(1, 2, 3)), TickAction::ShowTime);
}

}  // namespace
}  // namespace qv::app
