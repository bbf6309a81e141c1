/*
 * Keeps the main window's placement in the settings file and works out where the window opens. A
 * saved placement is fitted to the usable area, each direction by itself; when reading gives
 * nothing, the default share of the whole screen is used.
 */
#include "app/window_placement.h"

#include <algorithm>

#include "platform/ini_file.h"

namespace qv::app {

namespace {

constexpr std::string_view Section = "Main Window";
// Stands for an absent key, since 0 and negative numbers are valid positions.
constexpr int32_t Missing = INT32_MIN;

// Keeps one side of the window on the screen's span: no longer than the span,
// and starting so that it ends within it.
void KeepOnSpan(int& start, int& length, int spanStart, int spanLength) {
    length = std::min(length, spanLength);
    // The length is cut first, or the upper bound could fall below the lower one. On a span of
    // 1920 from 0, a length of 800 starting at 1500 moves to 1120.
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
    return saved;
}

bool WriteSavedWindow(const std::string& settingsPath, const SavedWindow& window) {
    const auto write = [&](std::string_view key, int value) {
        return WriteIniString(settingsPath, Section, key, std::to_string(value));
    };
    bool written = write("Left", window.place.x);
    // The write stands before the &&, so the later keys are written even after one has failed.
    written = write("Top", window.place.y) && written;
    written = write("Width", window.place.width) && written;
    written = write("Height", window.place.height) && written;
    return write("Maximized", window.maximised ? 1 : 0) && written;
}

WindowPlacement RestoredPlacement(const std::optional<SavedWindow>& saved,
                                  const WindowPlacement& screen, const WindowPlacement& whole) {
    if (!saved) {
        const WindowPlacement place = MainWindowPlacement(whole.width, whole.height);
        // The default counts from 0, so the screen's origin is added: a screen 1920 wide starting
        // at x 1920 gives 1920 + 213 = 2133.
        return {whole.x + place.x, whole.y + place.y, place.width, place.height};
    }
    WindowPlacement place = saved->place;
    KeepOnSpan(place.x, place.width, screen.x, screen.width);
    KeepOnSpan(place.y, place.height, screen.y, screen.height);
    return place;
}

}  // namespace qv::app
