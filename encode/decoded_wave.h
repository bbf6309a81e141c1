// A decoded clip as a mono 16-bit PCM WAVE file at the clip's sample rate.
#pragma once

#include <string>

namespace qv {

class ByteStream;
class ClipDecoder;
struct ClipDecodeFailure;

// Writes the canonical 44-byte WAVE header and every sample the decoder still
// holds to output; outputName names it in a failure. False when the clip is too long for one WAVE
// file, a frame cannot be decoded or a write fails.
bool WriteDecodedWave(ClipDecoder& decoder, ByteStream& output, const std::string& outputName,
                      ClipDecodeFailure& failure);

// Writes the decoded clip to a new file beside wavePath and renames it to
// wavePath once it is complete; on failure nothing is left behind.
bool WriteDecodedWaveFile(ClipDecoder& decoder, const std::string& wavePath,
                          ClipDecodeFailure& failure);

}  // namespace qv
