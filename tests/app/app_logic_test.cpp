// The main window's plain rules: placement, command rules, the timer's decisions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/command_rules.h"
#include "app/side_placement.h"
#include "app/timer_decisions.h"
#include "app/window_placement.h"
#include "app/working_modes.h"
#include "resources/resource_ids.h"
#include "tests/batch/master_fixture.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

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

TEST(WindowPlacement, SavedPlacementKeptOnTheScreen) {
    const WindowPlacement whole{0, 0, 1920, 1200};
    const WindowPlacement usable{0, 30, 1920, 1170};  // a panel along the top
    struct Case {
        const char* what;
        std::optional<WindowPlacement> saved;
        WindowPlacement expected;
    };
    const Case cases[] = {
        {"nothing saved: the default on the whole screen", std::nullopt, {213, 225, 1493, 750}},
        {"on the screen", WindowPlacement{100, 200, 700, 400}, {100, 200, 700, 400}},
        {"under the panel", WindowPlacement{100, 0, 700, 400}, {100, 30, 700, 400}},
        {"past the right and bottom", WindowPlacement{1800, 1100, 700, 400}, {1220, 800, 700, 400}},
        {"left of the screen", WindowPlacement{-500, 100, 700, 400}, {0, 100, 700, 400}},
        // Saved on a larger screen, or at a smaller scale factor.
        {"larger than the screen", WindowPlacement{50, 50, 2500, 1500}, {0, 30, 1920, 1170}},
    };
    for (const Case& c : cases) {
        std::optional<SavedWindow> saved;
        if (c.saved)
            saved = SavedWindow{*c.saved, false, ""};
        const WindowPlacement place = RestoredPlacement(saved, usable, whole);
        EXPECT_EQ(place.x, c.expected.x) << c.what;
        EXPECT_EQ(place.y, c.expected.y) << c.what;
        EXPECT_EQ(place.width, c.expected.width) << c.what;
        EXPECT_EQ(place.height, c.expected.height) << c.what;
    }
}

// The player beside the main window: right of it, left of it, or over it at
// the screen's edge; level with its top unless that would leave the screen.
TEST(SidePlacement, BesideTheMainWindowOnTheScreen) {
    const WindowPlacement area{0, 30, 1920, 1170};
    struct Case {
        const char* what;
        WindowPlacement owner;
        WindowPlacement expected;  // of a 300 x 200 frame
    };
    const Case cases[] = {
        {"room on the right", {100, 200, 900, 600}, {1008, 200, 300, 200}},
        {"just room on the right", {100, 200, 1512, 600}, {1620, 200, 300, 200}},
        {"room on the left only", {700, 200, 1200, 600}, {392, 200, 300, 200}},
        {"no room either side", {100, 200, 1800, 600}, {1620, 200, 300, 200}},
        {"owner low on the screen", {100, 1100, 900, 100}, {1008, 1000, 300, 200}},
        {"owner above the area", {100, -50, 900, 600}, {1008, 30, 300, 200}},
        {"owner past the right edge", {1800, 200, 900, 600}, {1492, 200, 300, 200}},
    };
    for (const Case& c : cases) {
        const WindowPlacement place = BesideOwner(c.owner, 300, 200, area);
        EXPECT_EQ(place.x, c.expected.x) << c.what;
        EXPECT_EQ(place.y, c.expected.y) << c.what;
        EXPECT_EQ(place.width, 300) << c.what;
        EXPECT_EQ(place.height, 200) << c.what;
    }
}

// The frame's edges count: a window that fits with its client area alone is
// moved up, or made smaller, until its frame does too.
TEST(WindowPlacement, WholeFrameKeptOnTheArea) {
    const WindowPlacement area{0, 0, 960, 600};  // 1920x1200 at the scale factor 2
    const FrameMargins frame{1, 25, 1, 1};
    struct Case {
        const char* what;
        WindowPlacement place, expected;
    };
    for (const Case& c : {
             Case{"fits with its frame", {10, 10, 800, 500}, {10, 10, 800, 500}},
             Case{"900x600 saved at 1x", {0, 0, 900, 600}, {0, 0, 900, 574}},
             Case{"its frame past the bottom", {0, 100, 800, 500}, {0, 74, 800, 500}},
             Case{"past the right edge", {300, 0, 800, 500}, {158, 0, 800, 500}},
         }) {
        const WindowPlacement kept = KeptOnArea(c.place, frame, area);
        EXPECT_EQ(kept.x, c.expected.x) << c.what;
        EXPECT_EQ(kept.y, c.expected.y) << c.what;
        EXPECT_EQ(kept.width, c.expected.width) << c.what;
        EXPECT_EQ(kept.height, c.expected.height) << c.what;
    }
}

TEST(WindowPlacement, SavedWindowGoesBackToItsScreen) {
    const std::vector<ScreenArea> screens = {{"DP-1", {0, 0, 1920, 1080}},
                                             {"HDMI-1", {1920, 0, 1920, 1080}}};
    const auto on = [](int x, const char* name) {
        return SavedWindow{{x, 100, 800, 600}, false, name};
    };
    EXPECT_EQ(ScreenForSavedWindow(on(2000, "HDMI-1"), screens, 0), 1u);
    EXPECT_EQ(ScreenForSavedWindow(on(100, "HDMI-1"), screens, 0), 1u) << "the name wins";
    EXPECT_EQ(ScreenForSavedWindow(on(2000, ""), screens, 0), 1u) << "by the centre";
    EXPECT_EQ(ScreenForSavedWindow(on(2000, "gone"), screens, 0), 1u);
    EXPECT_EQ(ScreenForSavedWindow(on(9000, "gone"), screens, 0), 0u) << "the primary";
    EXPECT_EQ(ScreenForSavedWindow(on(9000, "gone"), screens, 1), 1u);
}

TEST(WindowPlacement, SavedWindowReadBackOnlyWhenWhole) {
    test::TempDir dir;
    const std::string settings = dir.Path("encoder.ini");
    dir.WriteFile("encoder.ini", {});
    EXPECT_FALSE(ReadSavedWindow(settings)) << "an older file without the section";
    EXPECT_FALSE(ReadSavedWindow(dir.Path("missing.ini")));

    const std::string older = "[Defaulf Settings]\r\nTitle=Kept\r\n";
    dir.WriteFile("encoder.ini", std::vector<uint8_t>(older.begin(), older.end()));
    ASSERT_TRUE(WriteSavedWindow(settings, {{-20, 40, 900, 500}, true, "HDMI-1"}));
    const std::optional<SavedWindow> saved = ReadSavedWindow(settings);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->place.x, -20);
    EXPECT_EQ(saved->place.y, 40);
    EXPECT_EQ(saved->place.width, 900);
    EXPECT_EQ(saved->place.height, 500);
    EXPECT_TRUE(saved->maximised);
    EXPECT_EQ(saved->screen, "HDMI-1");
    const std::vector<uint8_t> bytes = dir.ReadFile("encoder.ini");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).rfind(older, 0), 0u) << "other lines kept";

    struct Broken {
        const char* what;
        const char* section;
    };
    for (const Broken& b :
         {Broken{"a key missing", "[Main Window]\nLeft=1\nTop=2\nWidth=300\n"},
          Broken{"no width", "[Main Window]\nLeft=1\nTop=2\nWidth=0\nHeight=9\n"},
          Broken{"a negative height", "[Main Window]\nLeft=1\nTop=2\nWidth=5\nHeight=-9\n"}}) {
        const std::string text = b.section;
        dir.WriteFile("encoder.ini", std::vector<uint8_t>(text.begin(), text.end()));
        EXPECT_FALSE(ReadSavedWindow(settings)) << b.what;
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
        state.Busy = false;
        EXPECT_TRUE(CommandAllowed(c.command, state)) << c.command;
        state.Busy = true;
        EXPECT_EQ(CommandAllowed(c.command, state), c.whileBusy) << c.command;
    }
}

TEST(CommandRules, MasterFileItemsGrayedOutsideMasterMode) {
    test::ScriptedHost host;
    AppState state(host);
    for (int command : {int(res::CmdEditMasterFile), int(res::CmdImportReport)}) {
        state.Batch.MasterMode = false;
        EXPECT_FALSE(MenuItemEnabled(command, state)) << command;
        state.Batch.MasterMode = true;
        EXPECT_TRUE(MenuItemEnabled(command, state)) << command;
    }
    // Master-file mode is the way into master-file mode: never grayed for the mode.
    state.Batch.MasterMode = false;
    EXPECT_TRUE(MenuItemEnabled(res::CmdMasterFileMode, state));
    EXPECT_TRUE(MenuItemEnabled(res::CmdEncode, state));
    EXPECT_TRUE(MenuItemEnabled(res::CmdSingleFileMode, state));
    state.Busy = true;
    EXPECT_FALSE(MenuItemEnabled(res::CmdEncode, state));
    EXPECT_FALSE(MenuItemEnabled(res::CmdMasterFileMode, state));
    state.Batch.MasterMode = true;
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

// Records what the mode and drop logic asks of the window, with the lists and
// modes the commands find.
class RecordingFrame final : public FrameCommands {
public:
    explicit RecordingFrame(AppState& state) : state_(state) {}
    void SendCommand(int command) override {
        std::string text = std::to_string(command) +
                           " ready=" + std::to_string(state_.Lists.FileListReady) +
                           " master=" + std::to_string(state_.Batch.MasterMode);
        if (command == res::CmdEncode && state_.Batch.MasterMode) {
            text += " " + state_.Batch.MasterFilePath;
        } else {
            const auto& list = command == res::CmdChangeDescription ? state_.Lists.DescribeList
                                                                    : state_.Lists.EncodeList;
            for (const std::string& path : list)
                text += " " + path;
        }
        sent.push_back(text);
    }
    void CheckMode(bool masterFileMode) override { marks.push_back(masterFileMode); }

    std::vector<std::string> sent;
    std::vector<bool> marks;

private:
    AppState& state_;
};

TEST(DroppedFiles, ClipsFirstThenAudioAMasterFileAtOnce) {
    test::ScriptedHost host;
    AppState state(host);
    state.Batch.MasterMode = true;
    state.Batch.MasterFilePath = "/old.mas";
    RecordingFrame frame(state);
    OnDropFiles(state, frame, {"/a/1.wav", "/a/Job.MAS", "/a/c.Qv", "/a/2.PCM"});
    EXPECT_EQ(frame.sent, (std::vector<std::string>{"32771 ready=0 master=1 /a/Job.MAS",
                                                    "32782 ready=1 master=1 /a/c.Qv",
                                                    "32771 ready=1 master=0 /a/1.wav /a/2.PCM"}));
    EXPECT_EQ(frame.marks, (std::vector<bool>{true, false}));
    EXPECT_FALSE(state.Batch.MasterMode);
    EXPECT_EQ(state.Batch.MasterFilePath, "");
    EXPECT_FALSE(state.Lists.FileListReady);
    EXPECT_TRUE(state.Lists.EncodeList.empty());
    EXPECT_TRUE(state.Lists.DescribeList.empty());
}

TEST(DroppedFiles, ListsSentBeforeTheyReach2600Characters) {
    test::ScriptedHost host;
    AppState state(host);
    RecordingFrame frame(state);
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        const std::string number = std::to_string(100 + i);
        paths.push_back("/" + std::string(61, 'd') + "/" + number + ".wav");  // 70 characters
    }
    paths.push_back("/c/" + std::string(2590, 'q') + ".qv");  // a clip too long to share a list
    paths.push_back("/c/short.qv");
    OnDropFiles(state, frame, paths);
    // 36 entries of 71 make 2556; the 37th would reach 2627.
    ASSERT_EQ(frame.sent.size(), 4u);
    EXPECT_EQ(std::count(frame.sent[0].begin(), frame.sent[0].end(), '/'), 2 * 36);
    EXPECT_TRUE(frame.sent[0].starts_with("32771 ready=1"));
    EXPECT_TRUE(frame.sent[1].starts_with("32782 ready=1 master=0 /c/qqq"));
    EXPECT_EQ(frame.sent[2], "32782 ready=1 master=0 /c/short.qv");
    EXPECT_EQ(std::count(frame.sent[3].begin(), frame.sent[3].end(), '/'), 2 * 4);
    EXPECT_TRUE(frame.sent[3].ends_with("/139.wav"));
}

class ModeTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::ScriptedHost host;
    AppState state{host};
    RecordingFrame frame{state};
};

TEST_F(ModeTest, ChosenMasterFileDecidesModeAndWhetherTheDialogOpens) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool write;
        bool masterMode;
        bool dialogSent;
        bool message;
    };
    const Case cases[] = {
        {"records", test::MasterFileBytes(0, test::NumberedRecords(2, StatusPending)), true, true,
         false, false},
        {"header only", test::MasterFileBytes(0, {}), true, true, true, false},
        {"new file", {}, false, true, true, false},
        {"not a master file", std::vector<uint8_t>(60, 'z'), true, false, false, true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir.Path("job.mas"));
        if (c.write)
            dir.WriteFile("job.mas", c.bytes);
        frame.sent.clear();
        frame.marks.clear();
        host.calls.clear();
        state.Batch.MasterMode = false;
        OnMasterFileChosen(state, frame, dir.Path("job.mas"));
        EXPECT_EQ(state.Batch.MasterMode, c.masterMode) << c.name;
        EXPECT_EQ(state.Batch.MasterFilePath, c.masterMode ? dir.Path("job.mas") : "") << c.name;
        EXPECT_EQ(frame.marks, std::vector<bool>{c.masterMode}) << c.name;
        EXPECT_EQ(!frame.sent.empty() && frame.sent[0].starts_with("32779"), c.dialogSent)
            << c.name;
        EXPECT_EQ(host.calls.size(), c.message ? 1u : 0u) << c.name;
    }
}

TEST_F(ModeTest, CancelAndSingleFileModeLeaveMasterModeUnlessBusy) {
    state.Batch.MasterMode = true;
    state.Batch.MasterFilePath = "/x.mas";
    OnMasterFileChosen(state, frame, std::nullopt);
    EXPECT_FALSE(state.Batch.MasterMode);
    EXPECT_EQ(state.Batch.MasterFilePath, "");
    EXPECT_EQ(frame.marks, std::vector<bool>{false});

    state.Batch.MasterMode = true;
    state.Batch.MasterFilePath = "/x.mas";
    state.Busy = true;
    OnSingleFileMode(state, frame);
    EXPECT_TRUE(state.Batch.MasterMode);
    state.Busy = false;
    OnSingleFileMode(state, frame);
    EXPECT_FALSE(state.Batch.MasterMode);
    EXPECT_EQ(state.Batch.MasterFilePath, "");
    EXPECT_EQ(frame.marks, (std::vector<bool>{false, false}));
    EXPECT_TRUE(frame.sent.empty());
}

}  // namespace
}  // namespace qv::app
