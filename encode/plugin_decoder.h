// The optional decoder entry points of a plug-in codec, for the clips it encoded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "encode/codec_interface.h"

namespace qv {

struct ClipHeader;
struct CodecEntry;

// Plug-in frame sizes above this are refused: no codec's frame is that large,
// and the decoder allocates a buffer of each.
inline constexpr int32_t PluginFrameSizeLimit = 1 << 20;

// Loads the plug-in that encoded the clip (the row of codecs with the clip's type
// code and, when the clip names one, its codec id) and readies its decoder.
// nullptr when there is none or it cannot decode the clip, with the reason in
// failure.
std::unique_ptr<FrameDecoder> BindPluginDecoder(const std::vector<CodecEntry>& codecs,
                                                const ClipHeader& header, std::string& failure);

}  // namespace qv
