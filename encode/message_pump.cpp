#include "encode/message_pump.h"

#include "encode/ui_host.h"

namespace qv {

int32_t PumpMessages(AppState& state) {
    if (state.StopKeyPressed)
        return 1;
    if (state.Host.ProcessEvents())
        state.StopKeyPressed = 1;
    return state.StopKeyPressed;
}

}  // namespace qv
