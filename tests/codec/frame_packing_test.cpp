#include "codec/frame_packing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/codec/codec_test_support.h"

namespace qv::codec {
namespace {

using ::testing::ElementsAreArray;
using testing::Frame;

struct PackingCase {
    std::string name;
    std::vector<std::pair<int, int>> slots;      // slot, code; every other slot 0
    std::vector<std::pair<int, uint8_t>> bytes;  // byte, value; every other byte 0
};

class CodecPackFrameVectors : public ::testing::TestWithParam<PackingCase> {};

TEST_P(CodecPackFrameVectors, PlacesEachCodeAtItsStreamBits) {
    CodeSlots codes{};
    for (auto [slot, code] : GetParam().slots)
        codes[slot] = code;
    Frame expected{};
    for (auto [index, value] : GetParam().bytes)
        expected[index] = value;
    Frame frame;
    frame.fill(0xAA);  // every byte must be written
    PackFrame(codes, frame);
    EXPECT_THAT(frame, ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, CodecPackFrameVectors,
    ::testing::Values(PackingCase{"AllZero", {}, {}}, PackingCase{"K1Max", {{1, 63}}, {{0, 0xFC}}},
                      PackingCase{"EnergyMax", {{0, 31}}, {{4, 0x03}, {5, 0xE0}}},
                      PackingCase{"Lag0Max", {{11, 127}}, {{5, 0x1F}, {6, 0xC0}}},
                      PackingCase{"Gain0Max", {{14, 255}}, {{6, 0x3F}, {7, 0xC0}}},
                      PackingCase{"Codebook2Of3Max", {{25, 127}}, {{19, 0xFE}}}),
    [](const auto& info) { return info.param.name; });

TEST(CodecPackFrame, EveryCodeAtItsMaximumLeavesOnlyThePadBitClear) {
    CodeSlots codes{};
    for (int slot = 0; slot < CodeCount; ++slot)
        codes[slot] = testing::MaxCode(slot);
    Frame frame;
    PackFrame(codes, frame);
    Frame expected;
    expected.fill(0xFF);
    expected[19] = 0xFE;
    EXPECT_THAT(frame, ElementsAreArray(expected));
}

TEST(CodecPackFrame, RandomCodesReadBackInSlotOrder) {
    std::mt19937 random(20261222);  // fixed seed: the run replays
    for (int round = 0; round < 200; ++round) {
        CodeSlots codes{};
        for (int slot = 0; slot < CodeCount; ++slot) {
            codes[slot] = std::uniform_int_distribution<int>(0, testing::MaxCode(slot))(random);
        }
        Frame frame;
        PackFrame(codes, frame);
        ASSERT_EQ(testing::UnpackFrame(frame), codes) << "round " << round;
        ASSERT_EQ(frame[19] & 1, 0);
    }
}

TEST(CodecUnpackFrame, ReadsBackWhatPackingWrote) {
    std::mt19937 random(4);
    for (int trial = 0; trial < 200; ++trial) {
        CodeSlots codes;
        for (int slot = 0; slot < CodeCount; ++slot) {
            codes[slot] = std::uniform_int_distribution<int>(0, testing::MaxCode(slot))(random);
        }
        Frame frame;
        PackFrame(codes, frame);
        EXPECT_EQ(UnpackFrame(frame), codes) << "seed 4, trial " << trial;
    }
    // The pad bit carries nothing.
    Frame ones;
    ones.fill(0xFF);
    CodeSlots expected;
    for (int slot = 0; slot < CodeCount; ++slot)
        expected[slot] = testing::MaxCode(slot);
    EXPECT_EQ(UnpackFrame(ones), expected);
}

}  // namespace
}  // namespace qv::codec
