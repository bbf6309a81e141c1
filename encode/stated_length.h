// The length a recording's own header states, apart from what libsndfile
// reports: libsndfile shortens the frame count of a cut WAVE or AIFF file to
// the samples that are there, so a cut file would pass for a whole one.
#pragma once

#include <cstdint>

#include "platform/byte_stream.h"

namespace qv {

// The frames the header of the WAVE or AIFF recording in stream states, from
// libsndfile's format bits (major type and subtype) and channel count; -1 for
// other types, encodings whose frames are not of one size, headers that
// cannot be read and headers that do not know the length (written to a pipe).
// The stream is left where it was.
int64_t StatedFrames(ByteStream& stream, int32_t format, int32_t channels);

}  // namespace qv
