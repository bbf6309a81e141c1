/*
 * Formats the wall clock and decides what a timer tick does, keeping the last text so that a
 * repeat draws nothing.
 */
#include "app/timer_decisions.h"

#include <cstdio>

#include "encode/app_state.h"

namespace qv::app {

std::string ClockText(int hour, int minute, int second) {
    // Hours 0 and 12 both show as 12: 0 gives 12 AM, 12 gives 12 PM and 13 gives 01 PM.
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d %s           ", hour12, minute, second,
                  hour < 12 ? "AM" : "PM");
    return text;
}

TickAction TimerDecisions::OnTick(int32_t autoRunState, bool hasProgressDialog,
                                  const std::string& clockText) {
    if (autoRunState == AutoRunDone || !hasProgressDialog)
        return TickAction::CloseWindow;
    if (clockText == shownText_)
        return TickAction::Nothing;
    shownText_ = clockText;
    return TickAction::ShowTime;
}

}  // namespace qv::app
