// A plug-in codec library's entry points behind the codec interface.
#pragma once

#include "encode/codec_interface.h"
#include "sdk/quorvane/codec_plugin.h"

namespace qv {

inline constexpr int PluginNameBufferSize = 260;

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
