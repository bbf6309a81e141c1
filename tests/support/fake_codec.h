// A small codec for driver tests: it records the samples of every Encode call and
// fills frame n with the bytes n, n + 1, ...
#pragma once

#include <cstdint>
#include <vector>

#include "encode/codec_interface.h"

namespace qv::test {

struct FakeCodecLog {
    std::vector<int32_t> initRates;
    std::vector<int32_t> initBits;
    std::vector<std::vector<int16_t>> frames;  // the samples of every Encode call
    int freeCalls = 0;
};

class FakeCodec final : public Codec {
public:
    FakeCodec(FakeCodecLog& log, int32_t samplesPerFrame, int32_t bytesPerFrame,
              int32_t initResult = 0)
        : log_(log),
          samplesPerFrame_(samplesPerFrame),
          bytesPerFrame_(bytesPerFrame),
          initResult_(initResult) {}

    int32_t InitEncoder(int32_t sampleRate, int32_t bitsPerSample, int32_t& samplesPerFrame,
                        int32_t& bytesPerFrame) override {
        log_.initRates.push_back(sampleRate);
        log_.initBits.push_back(bitsPerSample);
        samplesPerFrame = samplesPerFrame_;
        bytesPerFrame = bytesPerFrame_;
        return initResult_;
    }
    int32_t Encode(const int16_t* samples, uint8_t* frame) override {
        log_.frames.emplace_back(samples, samples + samplesPerFrame_);
        for (int32_t i = 0; i < bytesPerFrame_; ++i) {
            frame[i] = static_cast<uint8_t>(log_.frames.size() + static_cast<std::size_t>(i));
        }
        return 0;
    }
    void FreeEncoder() override { ++log_.freeCalls; }

private:
    FakeCodecLog& log_;
    int32_t samplesPerFrame_;
    int32_t bytesPerFrame_;
    int32_t initResult_;
};

}  // namespace qv::test
