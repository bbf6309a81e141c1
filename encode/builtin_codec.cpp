#include "encode/builtin_codec.h"

#include <span>

#include "codec/encoder.h"
#include "encode/ui_host.h"

namespace qv {

namespace {

// The built-in codec behind the codec interface. InitEncoder creates the codec
// state and FreeEncoder destroys it.
class BuiltinCodec final : public Codec {
public:
    int32_t InitEncoder(int32_t sampleRate, int32_t bitsPerSample, int32_t& samplesPerFrame,
                        int32_t& bytesPerFrame) override {
        const int32_t result =
            codec::InitEncoder(state_, sampleRate, bitsPerSample, samplesPerFrame, bytesPerFrame);
        if (state_ && warnings_) {
            state_->unstableFrameSink = &PassUnstableFrame;
            state_->unstableFrameContext = warnings_;
        }
        return result;
    }

    int32_t Encode(const int16_t* samples, uint8_t* frame) override {
        return codec::Encode(*state_, samples,
                             std::span<uint8_t, codec::FrameBytes>(frame, codec::FrameBytes));
    }

    void FreeEncoder() override { codec::FreeEncoder(state_); }

    void SetWarningSink(CodecWarningSink* warnings) override { warnings_ = warnings; }

private:
    static void PassUnstableFrame(void* warnings, int frameNumber) {
        static_cast<CodecWarningSink*>(warnings)->UnstableFilter(frameNumber);
    }

    CodecWarningSink* warnings_ = nullptr;
    std::unique_ptr<codec::CodecState> state_;
};

}  // namespace

std::unique_ptr<Codec> MakeBuiltinCodec() {
    return std::make_unique<BuiltinCodec>();
}

}  // namespace qv
