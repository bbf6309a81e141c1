// The built-in codec (compression type 1) behind the codec interface.
#pragma once

#include <memory>
#include <string_view>

#include "encode/codec_interface.h"

namespace qv {

// How the built-in codec is listed to the user.
inline constexpr std::string_view BuiltinCodecName = "Regular Quorvane Compression";

// A fresh built-in codec object; its state lives from InitEncoder to FreeEncoder.
std::unique_ptr<Codec> MakeBuiltinCodec();

}  // namespace qv
