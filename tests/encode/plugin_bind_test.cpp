// Encoding clips with plug-in codecs: binding the plug-in for a clip's type code,
// refusing unusable ones, and always releasing the library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encode/app_state.h"
#include "encode/codec_interface.h"
#include "encode/codec_registry.h"
#include "encode/encode_clip.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_plugins.h"
#include "tests/support/test_streams.h"

namespace qv {
namespace {

WaveFormat Format(uint32_t rate) {
    WaveFormat format;
    format.Channels = 1;
    format.SampleRate = rate;
    format.BitsPerSample = 16;
    return format;
}

class PluginBindTest : public ::testing::Test {
protected:
    void Install(std::initializer_list<const char*> ids) {
        for (const char* id : ids)
            test::InstallTestPlugin(dir, id);
        DiscoverCodecs(state, dir.path(), dir.Path("encoder.ini"));
    }

    EncodeResult Encode(int32_t type, uint32_t rate = 8000) {
        ClipDescription description;
        description.CompressionType = type;
        test::FaultyStream input(test::Pcm16({0x0101, 0x0202, 3, 4, 5, 6, 7, 8, 9}));
        return EncodeClip(state, description, input, SampleKind::Linear, Format(rate), output,
                          nullptr, nullptr);
    }

    // The header of the clip written to output.
    ClipHeader WrittenHeader() {
        ClipHeader header;
        MemoryStream written(output.bytes());
        EXPECT_EQ(ReadClipHeader(written, header), ClipReadResult::Ok);
        return header;
    }

    // The entry points the plug-ins were called through since discovery, in order.
    std::string Calls() {
        if (!dir.Exists("calls.log"))
            return "";
        const std::vector<uint8_t> bytes = dir.ReadFile("calls.log");
        return {bytes.begin(), bytes.end()};
    }

    bool AnyPluginLoaded() const {
        for (const CodecEntry& row : state.Codecs) {
            if (test::IsLibraryLoaded(row.Path))
                return true;
        }
        return state.ActiveCodec.library.loaded();
    }

    test::TempDir dir;
    test::ScopedEnv callLog{"QV_TEST_PLUGIN_LOG", dir.Path("calls.log")};
    test::ScriptedHost host;
    AppState state{host};
    test::FaultyStream output;
};

TEST_F(PluginBindTest, PlugInOfTheTypeEncodesTheClipInTheDocumentedCallOrder) {
    Install({"good"});
    ASSERT_EQ(state.CodecCount(), 1);
    std::remove(dir.Path("calls.log").c_str());

    ASSERT_EQ(Encode(5), EncodeResult::Ok);
    const ClipHeader header = WrittenHeader();
    EXPECT_EQ(header.CompressionType, 5);
    EXPECT_EQ(header.CodecId, "good");
    EXPECT_EQ(header.DataLength, 6u);
    EXPECT_EQ(header.BytesPerMinute, (8000u * 60 / 4) * 2);
    const std::vector<uint8_t> frames(output.bytes().end() - 6, output.bytes().end());
    EXPECT_EQ(frames, (std::vector<uint8_t>{0x01, 0x02, 0x05, 0x06, 0x09, 0x00}));
    EXPECT_EQ(Calls(), "Compression_Name\nInitEncoder\nEncode\nEncode\nEncode\nFreeEncoder\n");
    EXPECT_FALSE(AnyPluginLoaded());
}

TEST_F(PluginBindTest, UnusablePlugInsAreRefusedAndReleased) {
    Install({"good", "noin"});
    struct Case {
        const char* name;
        int32_t type;
        uint32_t rate;
        EncodeResult result;
        bool placeholderWritten;
    };
    const Case cases[] = {
        {"no row carries the type", 9, 8000, EncodeResult::NoCodec, false},
        {"plug-in without InitEncoder", 11, 8000, EncodeResult::NoCodec, false},
        {"InitEncoder refuses the rate", 5, 11025, EncodeResult::NoMemory, true},
    };
    for (const Case& c : cases) {
        output = test::FaultyStream();
        EXPECT_EQ(Encode(c.type, c.rate), c.result) << c.name;
        EXPECT_EQ(output.bytes().empty(), !c.placeholderWritten) << c.name;
        EXPECT_FALSE(AnyPluginLoaded()) << c.name;
    }
    EXPECT_EQ(Calls().find("FreeEncoder"), std::string::npos);  // InitEncoder never succeeded
}

TEST_F(PluginBindTest, PlugInReportingAnotherTypeCodeThanAtStartUpIsRefused) {
    {
        test::ScopedEnv atStartUp("QV_TEST_TYPE_CODE", "12");
        Install({"envt"});
    }
    ASSERT_EQ(state.CodecCount(), 1);
    test::ScopedEnv now("QV_TEST_TYPE_CODE", "13");
    EXPECT_EQ(Encode(12), EncodeResult::NoCodec);
    EXPECT_TRUE(output.bytes().empty());
    EXPECT_FALSE(AnyPluginLoaded());
    EXPECT_EQ(Calls().find("InitEncoder"), std::string::npos);
}

TEST_F(PluginBindTest, PlugInReportingATypeCodeAbove16BitsEncodesUnderItsLowBits) {
    test::ScopedEnv reported("QV_TEST_TYPE_CODE", "65543");
    Install({"envt"});
    ASSERT_EQ(state.CodecCount(), 1);
    ASSERT_EQ(Encode(7), EncodeResult::Ok);
    const ClipHeader header = WrittenHeader();
    EXPECT_EQ(header.CompressionType, 7);
    EXPECT_EQ(header.CodecId, "envt");
}

TEST_F(PluginBindTest, FirstOfTwoPlugInsWithTheSameTypeIsUsed) {
    Install({"dupb", "dupa"});
    ASSERT_EQ(Encode(7), EncodeResult::Ok);
    const ClipHeader header = WrittenHeader();
    EXPECT_EQ(header.CodecId, "dupa");
}

TEST_F(PluginBindTest, FreeEncoderMayBeMissing) {
    Install({"nofr"});
    ASSERT_EQ(Encode(6), EncodeResult::Ok);
    EXPECT_EQ(output.bytes().size(), ClipFixedSize + 4 + 6);
    EXPECT_FALSE(AnyPluginLoaded());
}

TEST_F(PluginBindTest, PlugInRemovedSinceStartUpGivesNoCodec) {
    Install({"good"});
    std::remove(dir.Path("qv32good.so").c_str());
    EXPECT_EQ(Encode(5), EncodeResult::NoCodec);
    EXPECT_TRUE(output.bytes().empty());
}

}  // namespace
}  // namespace qv
