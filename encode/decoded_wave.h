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

// What becomes of a file already at the WAVE file's path.
enum class ExistingWave {
    Keep,     // the decode fails and the file stays
    Replace,  // the decoded clip takes its place
};

// Writes the decoded clip to a new file beside wavePath and renames it to
// wavePath once it is complete; on failure nothing is left behind. A stream
// ("-" for standard output, a device, a fifo: ExamineOutput) is written to as
// it is. The clip itself is never written to, whatever path names it. A stop
// request ends the writing.
bool WriteDecodedWaveFile(ClipDecoder& decoder, const std::string& wavePath,
                          ClipDecodeFailure& failure, ExistingWave existing = ExistingWave::Keep);

}  // namespace qv
