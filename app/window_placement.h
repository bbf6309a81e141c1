// Where the main window opens: plain numbers, so that it is checked without a screen.
#pragma once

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

}  // namespace qv::app
