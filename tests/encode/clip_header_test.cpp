#include "encode/clip_header.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/memory_stream.h"

namespace qv {
namespace {

std::vector<uint8_t> Written(ClipHeader header) {
    std::vector<uint8_t> bytes(ClipHeaderSize(header));
    WriteClipHeader(header, bytes);
    return bytes;
}

ClipHeader BuiltinAbc() {
    ClipHeader header;
    header.CompressionType = 1;
    header.HeaderConstant = 20;
    header.BytesPerMinute = 60000;
    header.DataLength = 0x01020304;
    header.Title = "abc";
    return header;
}

// Reads a header back the way a reader does: prefix, then the rest.
ClipReadResult ReadBack(const std::vector<uint8_t>& bytes, ClipHeader& header) {
    MemoryStream stream(bytes);
    return ReadClipHeader(stream, header);
}

TEST(ClipHeader, WritesTheBuiltinExampleByteForByte) {
    ClipHeader header = BuiltinAbc();
    std::vector<uint8_t> bytes(ClipHeaderSize(header));
    ASSERT_EQ(bytes.size(), 31u);
    WriteClipHeader(header, bytes);
    const std::vector<uint8_t> expected = {0x2E, 0x71, 0x76, 0xFD, 0x00, 0x03, 0x00, 0x17,
                                           0x00, 0x01, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00,
                                           0xEA, 0x60, 0x01, 0x02, 0x03, 0x04, 0x03, 0x61,
                                           0x62, 0x63, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(header.Version, 3);
    EXPECT_EQ(header.HeaderLength, 31u);
}

TEST(ClipHeader, PluginClipEndsWithItsCodecId) {
    ClipHeader plugin = BuiltinAbc();
    plugin.CompressionType = 5;
    plugin.CodecId = "gsm6";
    const auto bytes = Written(plugin);
    ASSERT_EQ(bytes.size(), 35u);
    EXPECT_EQ(bytes[7], 0x17 + 4);  // HeaderLength field
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 5, bytes.end()),
              (std::vector<uint8_t>{4, 'g', 's', 'm', '6'}));

    ClipHeader back;
    ASSERT_EQ(ReadBack(bytes, back), ClipReadResult::Ok);
    EXPECT_EQ(back.CompressionType, 5);
    EXPECT_EQ(back.CodecId, "gsm6");
    EXPECT_EQ(back.Title, "abc");
}

TEST(ClipHeader, RoundTripsEveryField) {
    ClipHeader header = BuiltinAbc();
    header.Author = "An Author";
    header.Copyright = std::string(255, 'c');
    header.SpareText = "spare";
    header.CopyByte = 1;
    ClipHeader back;
    ASSERT_EQ(ReadBack(Written(header), back), ClipReadResult::Ok);
    EXPECT_EQ(back.Version, 3);
    EXPECT_EQ(back.HeaderLength, ClipHeaderSize(header));
    EXPECT_EQ(back.CompressionType, 1);
    EXPECT_EQ(back.HeaderConstant, 20u);
    EXPECT_EQ(back.BytesPerMinute, 60000u);
    EXPECT_EQ(back.DataLength, 0x01020304u);
    EXPECT_EQ(back.Title, "abc");
    EXPECT_EQ(back.Author, "An Author");
    EXPECT_EQ(back.Copyright, header.Copyright);
    EXPECT_EQ(back.SpareText, "spare");
    EXPECT_EQ(back.CopyByte, 1);
    EXPECT_EQ(back.CodecId, "");
}

TEST(ClipHeader, OlderHeaderIsReadAndWrittenBackAsVersion3) {
    const std::vector<uint8_t> old = {0x2E, 0x71, 0x76, 0xFD, 0x00, 0x02, 0x00, 0x07, 0x00, 0x00,
                                      0x00, 0x14, 0x00, 0x00, 0xEA, 0x60, 0x00, 0x00, 0x01, 0x00};
    ClipHeader header;
    header.Title = "stale";
    ASSERT_EQ(ReadBack(old, header), ClipReadResult::Ok);
    EXPECT_EQ(header.Version, 2);
    EXPECT_EQ(header.HeaderLength, 20u);
    EXPECT_EQ(header.CompressionType, 7);
    EXPECT_EQ(header.HeaderConstant, 20u);
    EXPECT_EQ(header.BytesPerMinute, 60000u);
    EXPECT_EQ(header.DataLength, 256u);
    EXPECT_EQ(header.Title, "");
    EXPECT_EQ(header.CopyByte, 0);

    const auto rewritten = Written(header);
    ASSERT_EQ(rewritten.size(), 28u);
    EXPECT_EQ(rewritten[5], 3);   // version
    EXPECT_EQ(rewritten[7], 20);  // HeaderLength field
    EXPECT_EQ(rewritten[9], 7);   // the old type code
    EXPECT_TRUE(std::equal(old.begin() + 8, old.end(), rewritten.begin() + 10));
}

TEST(ClipHeader, ShortVersion3HeadersGiveDefaultsForTheTail) {
    // Bytes end right after SpareText: CopyByte 0 and no codec id, even for a plug-in.
    ClipHeader plugin = BuiltinAbc();
    plugin.CompressionType = 2;
    auto bytes = Written(plugin);
    bytes.resize(bytes.size() - 2);  // drop CopyByte and the empty codec id
    bytes[7] -= 2;
    ClipHeader back;
    ASSERT_EQ(ReadBack(bytes, back), ClipReadResult::Ok);
    EXPECT_EQ(back.CopyByte, 0);
    EXPECT_EQ(back.CodecId, "");

    // A built-in clip never reads a codec id, even when bytes remain.
    auto builtin = Written(BuiltinAbc());
    builtin.back() = 3;
    builtin.insert(builtin.end(), {'x', 'y', 'z'});
    builtin[7] += 3;
    ASSERT_EQ(ReadBack(builtin, back), ClipReadResult::Ok);
    EXPECT_EQ(back.CodecId, "");
}

TEST(ClipHeader, RejectsBrokenHeaders) {
    const auto good = Written(BuiltinAbc());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto with = [&](std::size_t at, uint8_t value) {
        auto bytes = good;
        bytes[at] = value;
        return bytes;
    };
    auto cut = [&](std::size_t size) {
        return std::vector<uint8_t>(good.begin(), good.begin() + size);
    };
    const Case cases[] = {
        {"wrong magic", with(3, 0xFE)},
        {"empty file", {}},
        {"truncated prefix", cut(7)},
        {"truncated rest", cut(30)},
        {"title length past the end", with(22, 200)},
        {"header length too short for its fields", with(7, 10)},
        {"old header cut short", {0x2E, 0x71, 0x76, 0xFD, 0x00, 0x01, 0x00, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        ClipHeader header;
        EXPECT_EQ(ReadBack(c.bytes, header), ClipReadResult::UnknownFormat) << c.what;
    }
}

TEST(ClipHeader, PrefixRejectsWrongMagicBeforeAnythingElse) {
    const uint8_t prefix[8] = {0x2E, 0x71, 0x76, 0xFC, 0x00, 0x03, 0x00, 0x14};
    ClipHeader header;
    EXPECT_EQ(ParseClipPrefix(header, prefix), -1);
    EXPECT_EQ(header.Version, 0);
}

TEST(ClipHeader, ParseRestNeverReadsBeyondWhatItIsGiven) {
    // A header length larger than the bytes supplied is malformed, not a read past the end.
    ClipHeader header;
    const uint8_t prefix[8] = {0x2E, 0x71, 0x76, 0xFD, 0x00, 0x03, 0xFF, 0xFF};
    ASSERT_EQ(ParseClipPrefix(header, prefix), 0xFFFF);
    const std::vector<uint8_t> rest(20, 0);
    EXPECT_EQ(ParseClipRest(header, rest), ClipRestResult::Short);

    // All the bytes it announces are there, but too few for the fields.
    const uint8_t tiny[8] = {0x2E, 0x71, 0x76, 0xFD, 0x00, 0x03, 0x00, 0x04};
    ASSERT_EQ(ParseClipPrefix(header, tiny), 4);
    EXPECT_EQ(ParseClipRest(header, rest), ClipRestResult::Malformed);
}

}  // namespace
}  // namespace qv
