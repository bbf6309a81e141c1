// The Encode command in either working mode.
#pragma once

namespace qv {

struct AppState;

// Does nothing while Busy. In master mode runs the batch of the current master
// file; otherwise encodes the chosen files (EncodeList when FileListReady, else
// the open dialog's choice).
void RunEncodeCommand(AppState& state);

}  // namespace qv
