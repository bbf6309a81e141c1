// The codec interface: the entry points through which the encode driver
// (encode_clip.h) reaches every codec, built-in or plug-in, and the frame
// decoding of the codecs that decode.
#pragma once

#include <cstdint>
#include <memory>

namespace qv {

class CodecWarningSink;

// One codec's entry points. The built-in codec and plug-in libraries are both
// reached through this class; the call order is InitEncoder, any number of
// Encode, then FreeEncoder (which a codec may lack).
class Codec {
public:
    virtual ~Codec() = default;

    // Prepares the codec for one clip. bitsPerSample describes the input file
    // (8 or 16); the samples handed to Encode are always 16-bit. Returns -1 when
    // the codec cannot encode this input, any other value when it is ready.
    virtual int32_t InitEncoder(int32_t sampleRate, int32_t bitsPerSample, int32_t& samplesPerFrame,
                                int32_t& bytesPerFrame) = 0;

    // Encodes samplesPerFrame signed 16-bit host-order samples into exactly one
    // frame of bytesPerFrame bytes. The result carries no meaning.
    virtual int32_t Encode(const int16_t* samples, uint8_t* frame) = 0;

    // Whether the codec has a FreeEncoder entry point (a plug-in may lack it).
    virtual bool HasFreeEncoder() const { return true; }

    // Releases what InitEncoder set up.
    virtual void FreeEncoder() = 0;

    // Where the codec's warnings go from the next InitEncoder on; plug-ins give none.
    virtual void SetWarningSink(CodecWarningSink*) {}
};

// One codec's decoding of single frames, for the clips it encoded. Made for one
// clip; it holds the codec's decoder state until it goes away.
class FrameDecoder {
public:
    virtual ~FrameDecoder() = default;
    virtual uint32_t sampleRate() const = 0;       // Hz
    virtual uint32_t samplesPerFrame() const = 0;  // never 0
    virtual uint32_t bytesPerFrame() const = 0;    // never 0
    // Decodes one frame of bytesPerFrame bytes into samplesPerFrame samples;
    // false when the codec refuses the frame.
    virtual bool DecodeFrame(const uint8_t* frame, int16_t* samples) = 0;
    // How many leading samples of the decoded signal are the codec's delay
    // rather than the clip's sound. A clip decoder drops them and takes as many
    // of the ring-down after the last frame.
    virtual uint32_t delaySamples() const { return 0; }
    // After the last frame: delaySamples() samples of the codec's ring-down.
    virtual void DecodeTail(int16_t* samples) { static_cast<void>(samples); }
};

// How input bytes become samples.
enum class SampleKind {
    Linear,           // 16-bit signed little-endian, or unsigned 8-bit (128 = silence)
    MuLaw,            // 8-bit G.711 mu-law codes
    SignedBigEndian,  // 16-bit signed big-endian, or signed 8-bit (0 = silence): AU linear
};

}  // namespace qv
