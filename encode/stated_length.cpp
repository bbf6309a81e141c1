#include "encode/stated_length.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/wave_file.h"

namespace qv {

namespace {

// A writer that cannot seek back to fix its header (one writing to a pipe)
// states a size near 2 or 4 GB: sox 0x7FFFF000 bytes of WAVE data or
// 0x3F800000 AIFF frames, others 0x7FFFFFFF or 0xFFFFFFFF. A header that
// states this much or more does not know its length.
constexpr int64_t UnknownLengthFrom_bytes = 0x7F000000;

// Bytes of one sample of each libsndfile encoding that stores samples whole.
int BytesPerSample(int32_t encoding) {
    switch (encoding) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return 1;
        case SF_FORMAT_PCM_16:
            return 2;
        case SF_FORMAT_PCM_24:
            return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4;
        case SF_FORMAT_DOUBLE:
            return 8;
        default:
            return 0;
    }
}

int64_t WaveStatedFrames(ByteStream& stream, int64_t frameBytes) {
    WaveLayout layout;
    RiffResult code = RiffResult::Ok;
    if (ReadWaveLayout(stream, layout, code) != WaveLayoutResult::Found)
        return -1;
    return int64_t{layout.dataSize} / frameBytes;
}

// The frame count of an AIFF file's COMM chunk: big-endian chunks after the
// 12 bytes of the FORM header, each padded to an even size.
int64_t AiffStatedFrames(ByteStream& stream) {
    uint8_t form[12];
    if (stream.Read(form, sizeof form) != static_cast<int32_t>(sizeof form) ||
        std::memcmp(form, "FORM", 4) != 0) {
        return -1;
    }
    int64_t at = sizeof form;
    for (int chunks = 0; chunks < 64; ++chunks) {
        uint8_t chunk[14];
        if (stream.Seek(at, SeekOrigin::Begin) != at ||
            stream.Read(chunk, sizeof chunk) != static_cast<int32_t>(sizeof chunk)) {
            return -1;
        }
        const uint32_t size = LoadBe32(chunk + 4);
        // COMM: channels (2 bytes), then the frame count (4 bytes).
        if (std::memcmp(chunk, "COMM", 4) == 0)
            return LoadBe32(chunk + 10);
        at += 8 + int64_t{size} + (size & 1);
    }
    return -1;
}

}  // namespace

int64_t StatedFrames(ByteStream& stream, int32_t format, int32_t channels) {
    const int64_t position = stream.Position();
    stream.Seek(0, SeekOrigin::Begin);
    const int32_t container = format & SF_FORMAT_TYPEMASK;
    const int64_t frameBytes = int64_t{BytesPerSample(format & SF_FORMAT_SUBMASK)} * channels;
    int64_t frames = -1;
    if (container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX) {
        if (frameBytes > 0)
            frames = WaveStatedFrames(stream, frameBytes);
    } else if (container == SF_FORMAT_AIFF) {
        frames = AiffStatedFrames(stream);
    }
    stream.Seek(position, SeekOrigin::Begin);
    if (frames < 0 || frames * std::max<int64_t>(frameBytes, 1) >= UnknownLengthFrom_bytes)
        return -1;
    return frames;
}

}  // namespace qv
