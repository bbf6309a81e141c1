#include "encode/builtin_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace qv {
namespace {

TEST(CodecBuiltinAdapter, RunsTheEncoderThroughTheCodecInterface) {
    std::unique_ptr<Codec> codec = MakeBuiltinCodec();
    int32_t samples = 0, bytes = 0;
    EXPECT_EQ(codec->InitEncoder(16000, 16, samples, bytes), -1);
    ASSERT_EQ(codec->InitEncoder(22050, 16, samples, bytes), 0);
    EXPECT_EQ(samples, 440);
    EXPECT_EQ(bytes, 20);
    EXPECT_TRUE(codec->HasFreeEncoder());
    std::vector<int16_t> block(samples, 0);
    std::array<uint8_t, 20> frame;
    frame.fill(0xAA);
    EXPECT_EQ(codec->Encode(block.data(), frame.data()), 0);
    EXPECT_EQ(frame, (std::array<uint8_t, 20>{}));
    for (int i = 0; i < samples; ++i)
        block[i] = static_cast<int16_t>((i * 3001) % 20000 - 10000);
    for (int f = 0; f < 5; ++f)
        codec->Encode(block.data(), frame.data());
    EXPECT_NE(frame, (std::array<uint8_t, 20>{}));
    codec->FreeEncoder();
    // A new clip starts from a fresh state.
    ASSERT_EQ(codec->InitEncoder(8000, 16, samples, bytes), 0);
    EXPECT_EQ(samples, 160);
    codec->FreeEncoder();
}

}  // namespace
}  // namespace qv
