// The encode driver: binds the codec of a clip's compression type, feeds it the
// input frame by frame and writes the clip with its header.
#pragma once

#include <cstdint>
#include <vector>

#include "encode/codec_interface.h"

namespace qv {

class ByteStream;
struct AppState;
struct ClipDescription;
struct ClipHeader;
struct WaveFormat;

// Progress callback: the input's read position and total length in bytes.
// A result of 0 asks the driver to stop.
using ProgressFn = int32_t (*)(int64_t position, int64_t length, void* context);

// Results of EncodeClip: 1 written, 0 stopped by the user, a negative value
// for each cause of failure.
enum class EncodeResult : int32_t {
    Ok = 1,
    Cancelled = 0,
    NoMemory = -1,
    WriteFailed = -2,
    NoCodec = -3,
    ReadFailed = -4,  // a read of the input failed before its end
};

// Turns the input (positioned at its first sample byte) into a complete clip on
// the empty output: placeholder header, frames, then the real header, which
// carries description and names its compression type's codec. Neither file is
// opened nor closed here.
EncodeResult EncodeClip(AppState& state, const ClipDescription& description, ByteStream& input,
                        SampleKind kind, const WaveFormat& format, ByteStream& output,
                        ProgressFn progress, void* context);

// Copies description into header, its texts cut to what a header holds.
void FillClipHeader(const ClipDescription& description, ClipHeader& header);

// The sample rates of 8000, 11025, 22050 and 44100 Hz that the codec of the
// description's compression type takes: all four for the built-in codec, those
// its InitEncoder accepts for a plug-in (none when it cannot be loaded).
std::vector<uint32_t> CodecInputRates(AppState& state, const ClipDescription& description);

// Loads the plug-in codec for header.CompressionType into state.ActiveCodec and
// stores its codec id in header. A failed bind may leave the library loaded.
bool BindPluginCodec(AppState& state, ClipHeader& header);

}  // namespace qv
