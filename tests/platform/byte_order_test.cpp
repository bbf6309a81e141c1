#include "platform/byte_order.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

// High bits set in every byte, so that a sign extension or a lost shift shows.
constexpr uint8_t Pattern[4] = {0x81, 0x92, 0xA3, 0xF4};

TEST(ByteOrder, LoadsReadEachOrder) {
    EXPECT_EQ(LoadLe16(Pattern), 0x9281);
    EXPECT_EQ(LoadBe16(Pattern), 0x8192);
    EXPECT_EQ(LoadLe32(Pattern), 0xF4A39281u);
    EXPECT_EQ(LoadBe32(Pattern), 0x8192A3F4u);
}

TEST(ByteOrder, StoresAndAppendsWriteTheBytesLoadsRead) {
    const std::vector<uint8_t> le16 = {0x81, 0x92}, be16 = {0x92, 0x81};
    const std::vector<uint8_t> le32 = {0x81, 0x92, 0xA3, 0xF4}, be32 = {0xF4, 0xA3, 0x92, 0x81};
    std::vector<uint8_t> bytes(2);
    StoreLe16(bytes.data(), 0x9281);
    EXPECT_EQ(bytes, le16);
    StoreBe16(bytes.data(), 0x9281);
    EXPECT_EQ(bytes, be16);
    bytes.assign(4, 0);
    StoreLe32(bytes.data(), 0xF4A39281u);
    EXPECT_EQ(bytes, le32);
    StoreBe32(bytes.data(), 0xF4A39281u);
    EXPECT_EQ(bytes, be32);

    std::vector<uint8_t> appended = {0x55};
    AppendLe16(appended, 0x9281);
    AppendLe32(appended, 0xF4A39281u);
    AppendBe32(appended, 0xF4A39281u);
    const std::vector<uint8_t> expected = {0x55, 0x81, 0x92, 0x81, 0x92, 0xA3,
                                           0xF4, 0xF4, 0xA3, 0x92, 0x81};
    EXPECT_EQ(appended, expected);
}

}  // namespace
}  // namespace qv
