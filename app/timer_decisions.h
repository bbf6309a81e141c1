// What the main window's 100 ms timer does on each tick, as plain logic: close
// after a command-line run, otherwise show the wall clock once it changed.
#pragma once

#include <cstdint>
#include <string>

namespace qv::app {

// "hh:mm:ss AM" on the 12-hour clock, followed by 11 spaces.
std::string ClockText(int hour, int minute, int second);

enum class TickAction {
    CloseWindow,  // stop the timer and close the main window
    Nothing,      // the clock shows this second already
    ShowTime,     // draw the new clock text and advance the encoding time
};

class TimerDecisions {
public:
    TickAction OnTick(int32_t autoRunState, bool hasProgressDialog, const std::string& clockText);
    const std::string& ShownText() const { return shownText_; }

private:
    std::string shownText_ = "00:00:00";
};

}  // namespace qv::app
