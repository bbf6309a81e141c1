// The document the single-document frame needs. It holds nothing: everything
// the program works on lives in the state and in files, so there is nothing to
// open or save and no command reaches it.
#pragma once

namespace qv::app {

class CEncoderDoc {};

}  // namespace qv::app
