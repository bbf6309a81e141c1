#include "encode/message_pump.h"

#include "encode/ui_host.h"

namespace qv {

PumpOutcome PumpMessages(AppState& state) {
    if (!state.StopKeyPressed && state.Host.ProcessEvents())
        state.StopKeyPressed = true;
    return state.StopKeyPressed ? PumpOutcome::Stop : PumpOutcome::Continue;
}

}  // namespace qv
