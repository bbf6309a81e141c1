// Where the main window opens: plain numbers, so that it is checked without a
// screen. Positions and sizes are in device-independent pixels (the window
// system's logical units), so a placement saved at one scale factor comes back
// the same size on the screen at another.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv::app {

struct WindowPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A window a ninth in from the left, 3/16 down, 7/9 wide and 5/8 high.
constexpr WindowPlacement MainWindowPlacement(int screenWidth, int screenHeight) {
    return {screenWidth / 9, screenHeight * 3 / 16, screenWidth * 7 / 9, screenHeight * 5 / 8};
}

// What the settings file keeps of the main window when it closes.
struct SavedWindow {
    WindowPlacement place;  // the window's normal (not maximised) placement
    bool maximised = false;
    std::string screen;  // the name of the screen it was on; "" when not known
};

// The space the window manager's frame takes around the window's client area.
struct FrameMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The main window as it closed last time, from the settings file's [Main Window]
// section; nothing when a key is missing or a size is not positive.
std::optional<SavedWindow> ReadSavedWindow(const std::string& settingsPath);

// Writes the [Main Window] section; false when the file could not be written.
bool WriteSavedWindow(const std::string& settingsPath, const SavedWindow& window);

// Where the window opens on a screen whose usable area is `screen`: the saved
// placement, made no larger than the area and moved so that it lies on it; the
// default placement for the whole screen when nothing was saved.
WindowPlacement RestoredPlacement(const std::optional<SavedWindow>& saved,
                                  const WindowPlacement& screen, const WindowPlacement& whole);

// The placement (position of the frame, size of the client area) moved and, if
// need be, made smaller so that the whole frame lies on the usable area.
WindowPlacement KeptOnArea(WindowPlacement place, const FrameMargins& frame,
                           const WindowPlacement& area);

// The screen a saved window goes back to, as an index into screens: the one of
// its saved name while that screen is there, else the one that holds the
// centre of its placement, else primary.
struct ScreenArea {
    std::string name;
    WindowPlacement whole;
};
std::size_t ScreenForSavedWindow(const SavedWindow& saved, const std::vector<ScreenArea>& screens,
                                 std::size_t primary);

}  // namespace qv::app
