// Decoding clips of plug-in codecs: the plug-in that encoded a clip is found,
// called in the documented order, and refused with a reason when it cannot decode.
#include "encode/plugin_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encode/app_state.h"
#include "encode/clip_decoding.h"
#include "encode/codec_registry.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_plugins.h"

namespace qv {
namespace {

// A clip of the test plug-ins: 2-byte frames of 4 samples at 8000 Hz.
ClipHeader TestPluginHeader(uint16_t type, const std::string& codecId, uint32_t dataLength) {
    ClipHeader header;
    header.CompressionType = type;
    header.HeaderConstant = 20;
    header.BytesPerMinute = (8000 * 60 / 4) * 2;
    header.DataLength = dataLength;
    header.CodecId = codecId;
    return header;
}

std::vector<uint8_t> ClipWithFrames(ClipHeader header, const std::vector<uint8_t>& frames) {
    header.DataLength = static_cast<uint32_t>(frames.size());
    std::vector<uint8_t> bytes(ClipHeaderSize(header));
    WriteClipHeader(header, bytes);
    bytes.insert(bytes.end(), frames.begin(), frames.end());
    return bytes;
}

class PluginDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* id : {"deco", "good"})
            test::InstallTestPlugin(dir, id);
        DiscoverCodecs(state, dir.path(), dir.Path("encoder.ini"));
        ASSERT_EQ(state.CodecCount(), 2);
        std::remove(dir.Path("calls.log").c_str());
    }

    std::unique_ptr<ClipDecoder> Open(const ClipHeader& header,
                                      const std::vector<uint8_t>& frames) {
        dir.WriteFile("clip.QV", ClipWithFrames(header, frames));
        return ClipDecoder::Open(dir.Path("clip.QV"), state.Codecs, {}, failure);
    }

    std::string Calls() {
        if (!dir.Exists("calls.log"))
            return "";
        const std::vector<uint8_t> bytes = dir.ReadFile("calls.log");
        return {bytes.begin(), bytes.end()};
    }

    test::TempDir dir;
    test::ScopedEnv callLog{"QV_TEST_PLUGIN_LOG", dir.Path("calls.log")};
    test::ScriptedHost host;
    AppState state{host};
    ClipDecodeFailure failure;
};

TEST_F(PluginDecoderTest, DecodesFrameByFrameInTheDocumentedCallOrder) {
    {
        auto decoder = Open(TestPluginHeader(12, "deco", 0), {1, 2, 3, 4, 5, 6});
        ASSERT_TRUE(decoder) << failure.message;
        EXPECT_EQ(decoder->sampleRate(), 8000u);
        EXPECT_EQ(decoder->totalSamples(), 12u);
        std::vector<int16_t> samples(5);  // frames are pulled as needed, not all at once
        ASSERT_EQ(decoder->Read(samples, failure), 5);
        EXPECT_EQ(Calls(), "Compression_Name\nInitDecoder\nDecode\nDecode\n");
        EXPECT_EQ(samples, (std::vector<int16_t>{1, 2, 0, 0, 3}));
        ASSERT_EQ(decoder->Read(samples, failure), 5);
        ASSERT_EQ(decoder->Read(samples, failure), 2);
        EXPECT_EQ(samples[0], 0);
        EXPECT_EQ(decoder->Read(samples, failure), 0);
    }
    EXPECT_EQ(Calls(), "Compression_Name\nInitDecoder\nDecode\nDecode\nDecode\nFreeDecoder\n");
    EXPECT_FALSE(test::IsLibraryLoaded(dir.Path("qv32deco.so")));
}

TEST_F(PluginDecoderTest, AFrameThePlugInRefusesStopsDecodingAtThatFrame) {
    {
        auto decoder = Open(TestPluginHeader(12, "deco", 0), {1, 2, 3, 4, 0xFF, 0xFF, 7, 8});
        ASSERT_TRUE(decoder) << failure.message;
        std::vector<int16_t> samples(100);
        EXPECT_EQ(decoder->Read(samples, failure), -1);
        EXPECT_EQ(failure.path, dir.Path("clip.QV"));
        EXPECT_EQ(failure.message, "Could not decode frame 3");
    }
    // The decoder is released all the same.
    EXPECT_EQ(Calls().substr(Calls().size() - 12), "FreeDecoder\n");
}

TEST_F(PluginDecoderTest, RefusesAClipWithTheReasonAndLeavesNoLibraryLoaded) {
    ClipHeader otherRate = TestPluginHeader(12, "deco", 0);
    otherRate.BytesPerMinute = 120000;  // 4000 Hz
    struct Refusal {
        ClipHeader header;
        std::string message;
        std::string calls;
    };
    const Refusal refusals[] = {
        {TestPluginHeader(5, "good", 0),
         "compressed by the plug-in codec good (type 5), which cannot decode",
         "Compression_Name\n"},
        {otherRate, "compressed by the plug-in codec deco (type 12), which cannot decode this clip",
         "Compression_Name\nInitDecoder\n"},
        {TestPluginHeader(12, "zzzz", 0),
         "compressed by the plug-in codec zzzz (type 12), which is not installed beside the "
         "program",
         ""},
        {TestPluginHeader(40, "", 0),
         "compressed by the plug-in codec of type 40, which is not installed beside the program",
         ""},
    };
    for (const Refusal& refusal : refusals) {
        std::remove(dir.Path("calls.log").c_str());
        EXPECT_FALSE(Open(refusal.header, {1, 2}));
        EXPECT_EQ(failure.message, refusal.message);
        EXPECT_EQ(Calls(), refusal.calls) << refusal.message;
        for (const CodecEntry& row : state.Codecs)
            EXPECT_FALSE(test::IsLibraryLoaded(row.Path)) << row.Path;
    }
}

TEST_F(PluginDecoderTest, AClipWithoutACodecIdIsDecodedByThePlugInOfItsType) {
    auto decoder = Open(TestPluginHeader(12, "", 0), {9, 8});
    ASSERT_TRUE(decoder) << failure.message;
    std::vector<int16_t> samples(4);
    ASSERT_EQ(decoder->Read(samples, failure), 4);
    EXPECT_EQ(samples, (std::vector<int16_t>{9, 8, 0, 0}));
}

}  // namespace
}  // namespace qv
