#include "encode/message_pump.h"

#include "encode/ui_host.h"

namespace qv {

PumpOutcome PumpMessages(AppState& state) {
    if (!state.Stop.StopKeyPressed && state.Host.ProcessEvents())
        state.Stop.StopKeyPressed = true;
    return state.Stop.StopKeyPressed ? PumpOutcome::Stop : PumpOutcome::Continue;
}

}  // namespace qv
