// The built-in codec (compression type 1) behind the codec interface.
#pragma once

#include <memory>

#include "encode/codec_interface.h"

namespace qv {

// A fresh built-in codec object; its state lives from InitEncoder to FreeEncoder.
std::unique_ptr<Codec> MakeBuiltinCodec();

}  // namespace qv
