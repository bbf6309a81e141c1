// A plug-in codec library's entry points behind the codec interface.
#pragma once

#include <optional>
#include <string>

#include "encode/codec_interface.h"
#include "sdk/quorvane/codec_plugin.h"

namespace qv {

class DynamicLibrary;

inline constexpr std::size_t PluginNameBufferSize = 260;  // what the plug-in may write into
inline constexpr std::size_t PluginNameLimit = 255;       // characters of a name that are kept

// What a plug-in reports about itself through Compression_Name.
struct PluginIdentity {
    int32_t typeCode = 0;
    std::string name;  // cut to PluginNameLimit characters when not terminated before
};

// The type code a clip header and the codec table keep of a reported one: its
// low 16 bits.
inline uint16_t StoredTypeCode(int32_t reported) {
    return static_cast<uint16_t>(static_cast<uint32_t>(reported) & 0xFFFFu);
}

// Asks a loaded plug-in for its type code and display name; nothing when the
// library lacks Compression_Name.
std::optional<PluginIdentity> AskPluginIdentity(const DynamicLibrary& library);

class PluginCodec final : public Codec {
public:
    PluginCodec(QvInitEncoderFn init, QvEncodeFn encode, QvFreeEncoderFn free)
        : init_(init), encode_(encode), free_(free) {}

    int32_t InitEncoder(int32_t sampleRate, int32_t bitsPerSample, int32_t& samplesPerFrame,
                        int32_t& bytesPerFrame) override {
        return init_(sampleRate, bitsPerSample, &samplesPerFrame, &bytesPerFrame);
    }
    int32_t Encode(const int16_t* samples, uint8_t* frame) override {
        return encode_(samples, frame);
    }
    bool HasFreeEncoder() const override { return free_ != nullptr; }
    void FreeEncoder() override {
        if (free_)
            free_();
    }

private:
    QvInitEncoderFn init_;
    QvEncodeFn encode_;
    QvFreeEncoderFn free_;
};

}  // namespace qv
