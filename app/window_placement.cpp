/*
 * Carries the main window's placement from one run to the next through an ini section, and fits it
 * to the screens found then. A saved window is read whole or not at all, so the later steps can
 * count on positive sizes. ScreenForSavedWindow picks a screen by name or centre,
 * RestoredPlacement fits the saved placement to a screen's usable area, and KeptOnArea fits it
 * again with the frame's margins counted in. Both fits go through KeepOnSpan, one axis at a time.
 */
#include "app/window_placement.h"

#include <algorithm>

#include "platform/ini_file.h"

namespace qv::app {

namespace {

constexpr std::string_view Section = "Main Window";
// Stands for an absent key, so a stored value equal to it reads as absent too.
constexpr int32_t Missing = INT32_MIN;
constexpr std::size_t ScreenNameLimit = 255;

// Keeps one side of the window on the screen's span: no longer than the span,
// and starting so that it ends within it.
void KeepOnSpan(int& start, int& length, int spanStart, int spanLength) {
    // The length is cut first: were it longer than the span, the clamp's upper bound would fall
    // below its lower one. On a span of 1920 from 0, start 1800 and length 400 give start 1520.
    length = std::min(length, spanLength);
    start = std::clamp(start, spanStart, spanStart + spanLength - length);
}

}  // namespace

std::optional<SavedWindow> ReadSavedWindow(const std::string& settingsPath) {
    const auto read = [&](std::string_view key) {
        return ReadIniInt(settingsPath, Section, key, Missing);
    };
    SavedWindow saved;
    saved.place = {read("Left"), read("Top"), read("Width"), read("Height")};
    const WindowPlacement& place = saved.place;
    if (place.x == Missing || place.y == Missing || place.width == Missing ||
        place.height == Missing || place.width <= 0 || place.height <= 0)
        return std::nullopt;
    saved.maximised = ReadIniInt(settingsPath, Section, "Maximized", 0) != 0;
    saved.screen = ReadIniString(settingsPath, Section, "Screen", "", ScreenNameLimit);
    return saved;
}

bool WriteSavedWindow(const std::string& settingsPath, const SavedWindow& window) {
    const auto write = [&](std::string_view key, int value) {
        return WriteIniString(settingsPath, Section, key, std::to_string(value));
    };
    bool written = write("Left", window.place.x);
    // The write stands before the && so that a failed key does not keep the later ones from being
    // tried.
    written = write("Top", window.place.y) && written;
    written = write("Width", window.place.width) && written;
    written = write("Height", window.place.height) && written;
    written = WriteIniString(settingsPath, Section, "Screen", window.screen) && written;
    return write("Maximized", window.maximised ? 1 : 0) && written;
}

WindowPlacement RestoredPlacement(const std::optional<SavedWindow>& saved,
                                  const WindowPlacement& screen, const WindowPlacement& whole) {
    if (!saved) {
        const WindowPlacement place = MainWindowPlacement(whole.width, whole.height);
        return {whole.x + place.x, whole.y + place.y, place.width, place.height};
    }
    WindowPlacement place = saved->place;
    KeepOnSpan(place.x, place.width, screen.x, screen.width);
    KeepOnSpan(place.y, place.height, screen.y, screen.height);
    return place;
}

WindowPlacement KeptOnArea(WindowPlacement place, const FrameMargins& frame,
                           const WindowPlacement& area) {
    // The frame's outer size on each axis, kept on the area; the client area
    // gives up what the frame's edges take.
    int outerWidth = place.width + frame.left + frame.right;
    int outerHeight = place.height + frame.top + frame.bottom;
    KeepOnSpan(place.x, outerWidth, area.x, area.width);
    KeepOnSpan(place.y, outerHeight, area.y, area.height);
    // Margins as large as the area leave nothing for the client area, which still keeps one pixel.
    place.width = std::max(1, outerWidth - frame.left - frame.right);
    place.height = std::max(1, outerHeight - frame.top - frame.bottom);
    return place;
}

std::size_t ScreenForSavedWindow(const SavedWindow& saved, const std::vector<ScreenArea>& screens,
                                 std::size_t primary) {
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (!saved.screen.empty() && screens[i].name == saved.screen)
            return i;
    }
    const int centreX = saved.place.x + saved.place.width / 2;
    const int centreY = saved.place.y + saved.place.height / 2;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const WindowPlacement& whole = screens[i].whole;
        // The far edges are excluded: with two screens 1920 wide side by side from 0, a centre at
        // 1920 belongs to the second.
        if (centreX >= whole.x && centreX < whole.x + whole.width && centreY >= whole.y &&
            centreY < whole.y + whole.height)
            return i;
    }
    return primary;
}

}  // namespace qv::app
