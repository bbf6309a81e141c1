// Stopping on SIGINT and SIGTERM. Once caught, the signals only set a flag;
// long work looks at it between steps, and every call that blocks (an open
// of a fifo, a read of an idle pipe) gives up with EINTR instead of starting
// again, so that the process can clean up and end.
#pragma once

namespace qv {

// From now on SIGINT and SIGTERM request a stop instead of ending the process.
void CatchStopSignals();

// Whether a stop was requested.
bool StopRequested();

}  // namespace qv
