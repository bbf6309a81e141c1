#include "encode/message_pump.h"

#include "encode/ui_host.h"

namespace qv {

PumpOutcome PumpMessages(AppState& state) {
    if (!state.StopKeyPressed && state.Host.ProcessEvents())
        state.StopKeyPressed = 1;
    return state.StopKeyPressed ? PumpOutcome::Stop : PumpOutcome::Continue;
}

}  // namespace qv
