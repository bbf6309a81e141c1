#include "encode/encode_clip.h"

#include <gtest/gtest.h>

#include <vector>

#include "encode/app_state.h"
#include "encode/codec_interface.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/fake_codec.h"
#include "tests/support/scripted_host.h"
#include "tests/support/test_streams.h"

namespace qv {
namespace {

constexpr std::size_t BareHeaderSize = 28;  // a built-in clip with empty texts

WaveFormat Format(uint32_t rate, uint16_t bits) {
    WaveFormat format;
    format.Channels = 1;
    format.SampleRate = rate;
    format.BitsPerSample = bits;
    return format;
}

class EncodeClipTest : public ::testing::Test {
protected:
    void UseFakeCodec(int32_t samplesPerFrame, int32_t bytesPerFrame, int32_t initResult = 0) {
        state.BuiltinCodec = [=, this] {
            return std::make_unique<test::FakeCodec>(codecLog, samplesPerFrame, bytesPerFrame,
                                                     initResult);
        };
    }

    EncodeResult Run(std::vector<uint8_t> input, SampleKind kind, WaveFormat format,
                     ProgressFn progress = nullptr, void* context = nullptr) {
        test::FaultyStream in(std::move(input));
        return EncodeClip(state, description, in, kind, format, output, progress, context);
    }

    ClipHeader WrittenHeader() {
        ClipHeader header;
        MemoryStream stream(output.bytes());
        EXPECT_EQ(ReadClipHeader(stream, header), ClipReadResult::Ok);
        return header;
    }

    test::ScriptedHost host;
    AppState state{host};
    ClipDescription description;
    test::FakeCodecLog codecLog;
    test::FaultyStream output;
};

TEST_F(EncodeClipTest, EmptyInputGivesAnEmptyClip) {
    UseFakeCodec(160, 20);
    ASSERT_EQ(Run({}, SampleKind::Linear, Format(8000, 16)), EncodeResult::Ok);
    EXPECT_EQ(output.bytes().size(), BareHeaderSize);
    const ClipHeader header = WrittenHeader();
    EXPECT_EQ(header.DataLength, 0u);
    EXPECT_EQ(header.HeaderConstant, 20u);
    EXPECT_EQ(header.BytesPerMinute, 60000u);
    EXPECT_TRUE(codecLog.frames.empty());
    EXPECT_EQ(codecLog.freeCalls, 1);
}

TEST_F(EncodeClipTest, ShortLastFrameIsPaddedWithSilence) {
    UseFakeCodec(160, 20);
    std::vector<int16_t> samples(161);
    for (int i = 0; i < 161; ++i)
        samples[i] = static_cast<int16_t>(i * 100 - 8000);
    ASSERT_EQ(Run(test::Pcm16(samples), SampleKind::Linear, Format(8000, 16)), EncodeResult::Ok);

    ASSERT_EQ(codecLog.frames.size(), 2u);
    EXPECT_EQ(codecLog.frames[0], std::vector<int16_t>(samples.begin(), samples.begin() + 160));
    std::vector<int16_t> last(160, 0);
    last[0] = samples[160];
    EXPECT_EQ(codecLog.frames[1], last);
    EXPECT_EQ(WrittenHeader().DataLength, 40u);
    ASSERT_EQ(output.bytes().size(), BareHeaderSize + 40);
    EXPECT_EQ(output.bytes()[BareHeaderSize], 1);       // first byte of frame 1
    EXPECT_EQ(output.bytes()[BareHeaderSize + 20], 2);  // first byte of frame 2
    EXPECT_EQ(codecLog.initRates, std::vector<int32_t>{8000});
    EXPECT_EQ(codecLog.initBits, std::vector<int32_t>{16});
}

TEST_F(EncodeClipTest, OddTrailingByteIsDropped) {
    UseFakeCodec(4, 2);
    ASSERT_EQ(Run({0x01, 0x02, 0x03, 0x04, 0x7F}, SampleKind::Linear, Format(8000, 16)),
              EncodeResult::Ok);
    ASSERT_EQ(codecLog.frames.size(), 1u);
    EXPECT_EQ(codecLog.frames[0], (std::vector<int16_t>{0x0201, 0x0403, 0, 0}));
}

TEST_F(EncodeClipTest, EightBitInputIsConvertedAndPadded) {
    struct Case {
        SampleKind kind;
        std::vector<uint8_t> bytes;
        std::vector<int16_t> samples;  // two frames of four samples
    };
    const Case cases[] = {
        {SampleKind::Linear,
         {0x80, 0x00, 0xFF, 0x81, 0x7F},
         {0, -32768, 32512, 256, -256, 0, 0, 0}},
        {SampleKind::MuLaw, {0xFF, 0x00, 0x80, 0x7F, 0xFE}, {0, -32124, 32124, 0, 8, 0, 0, 0}},
        {SampleKind::SignedBigEndian,
         {0x00, 0x80, 0x7F, 0x01, 0xFF},
         {0, -32768, 32512, 256, -256, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        codecLog = {};
        UseFakeCodec(4, 3);
        ASSERT_EQ(Run(c.bytes, c.kind, Format(8000, 8)), EncodeResult::Ok);
        ASSERT_EQ(codecLog.frames.size(), 2u);
        std::vector<int16_t> got = codecLog.frames[0];
        got.insert(got.end(), codecLog.frames[1].begin(), codecLog.frames[1].end());
        EXPECT_EQ(got, c.samples);
        EXPECT_EQ(codecLog.initBits, std::vector<int32_t>{8});
    }
}

TEST_F(EncodeClipTest, SixteenBitAuSamplesAreBigEndian) {
    UseFakeCodec(4, 2);
    ASSERT_EQ(Run({0x01, 0x02, 0x80, 0x00, 0xFF, 0xFE, 0x7F}, SampleKind::SignedBigEndian,
                  Format(8000, 16)),
              EncodeResult::Ok);
    ASSERT_EQ(codecLog.frames.size(), 1u);
    EXPECT_EQ(codecLog.frames[0], (std::vector<int16_t>{0x0102, -32768, -2, 0}));
    EXPECT_EQ(codecLog.initBits, std::vector<int32_t>{16});
}

TEST_F(EncodeClipTest, MuLawIsEightBitWhateverTheFormatSays) {
    UseFakeCodec(2, 1);
    ASSERT_EQ(Run({0x00, 0x80}, SampleKind::MuLaw, Format(8000, 16)), EncodeResult::Ok);
    ASSERT_EQ(codecLog.frames.size(), 1u);
    EXPECT_EQ(codecLog.frames[0], (std::vector<int16_t>{-32124, 32124}));
}

TEST_F(EncodeClipTest, CancelAfterTheFirstFrameLeavesTheHeaderUnwritten) {
    UseFakeCodec(160, 20);
    struct Calls {
        std::vector<int64_t> positions;
        int64_t length = 0;
    } calls;
    const ProgressFn stopAtOnce = [](int64_t position, int64_t length, void* context) {
        auto* seen = static_cast<Calls*>(context);
        seen->positions.push_back(position);
        seen->length = length;
        return int32_t{0};
    };
    ASSERT_EQ(Run(test::Pcm16(std::vector<int16_t>(480, 5)), SampleKind::Linear, Format(8000, 16),
                  stopAtOnce, &calls),
              EncodeResult::Cancelled);
    EXPECT_EQ(calls.positions, std::vector<int64_t>{320});
    EXPECT_EQ(calls.length, 960);
    EXPECT_EQ(codecLog.frames.size(), 1u);
    EXPECT_EQ(codecLog.freeCalls, 1);
    ASSERT_EQ(output.bytes().size(), BareHeaderSize + 20);
    EXPECT_EQ(std::vector<uint8_t>(output.bytes().begin(), output.bytes().begin() + BareHeaderSize),
              std::vector<uint8_t>(BareHeaderSize, 0));
}

TEST_F(EncodeClipTest, ProgressReportsPositionsFromTheStartOfTheFile) {
    UseFakeCodec(160, 20);
    std::vector<uint8_t> file(44, 0xAA);  // a header before the samples
    const auto samples = test::Pcm16(std::vector<int16_t>(200, 1));
    file.insert(file.end(), samples.begin(), samples.end());
    std::vector<int64_t> positions;
    const ProgressFn record = [](int64_t position, int64_t length, void* context) {
        static_cast<std::vector<int64_t>*>(context)->push_back(position);
        EXPECT_EQ(length, 444);
        return int32_t{1};
    };
    test::FaultyStream in(file);
    ASSERT_EQ(in.Seek(44, SeekOrigin::Begin), 44);
    ASSERT_EQ(EncodeClip(state, description, in, SampleKind::Linear, Format(8000, 16), output,
                         record, &positions),
              EncodeResult::Ok);
    EXPECT_EQ(positions, (std::vector<int64_t>{364, 444}));
}

TEST_F(EncodeClipTest, ShortWritesGiveWriteFailed) {
    const std::size_t budgets[] = {0, BareHeaderSize - 1, BareHeaderSize + 19, BareHeaderSize + 20};
    for (std::size_t budget : budgets) {
        output = test::FaultyStream();
        output.LimitWrites(static_cast<int64_t>(budget));
        codecLog = {};
        UseFakeCodec(160, 20);
        // One frame of input: the budgets fail the placeholder, the frame, then the final header.
        EXPECT_EQ(
            Run(test::Pcm16(std::vector<int16_t>(100, 3)), SampleKind::Linear, Format(8000, 16)),
            EncodeResult::WriteFailed)
            << "budget " << budget;
    }
}

TEST_F(EncodeClipTest, FailedFinalFlushIsAWriteFailure) {
    UseFakeCodec(160, 20);
    output.FailFlush();
    EXPECT_EQ(Run(test::Pcm16({1, 2, 3}), SampleKind::Linear, Format(8000, 16)),
              EncodeResult::WriteFailed);
}

TEST_F(EncodeClipTest, ReadErrorInTheMiddleIsAFailureNotTheEnd) {
    UseFakeCodec(160, 20);
    test::FaultyStream in(test::Pcm16(std::vector<int16_t>(480, 9)));
    in.FailReadsFrom(320);
    EXPECT_EQ(EncodeClip(state, description, in, SampleKind::Linear, Format(8000, 16), output,
                         nullptr, nullptr),
              EncodeResult::ReadFailed);
    EXPECT_EQ(codecLog.frames.size(), 1u);
    EXPECT_EQ(codecLog.freeCalls, 1);
}

TEST_F(EncodeClipTest, InitEncoderRefusals) {
    struct Case {
        int32_t samplesPerFrame, bytesPerFrame, initResult;
        EncodeResult expected;
    };
    const Case cases[] = {
        {160, 20, -1, EncodeResult::NoMemory},
        {0, 20, 0, EncodeResult::NoCodec},
        {160, 0, 0, EncodeResult::NoCodec},
    };
    for (const Case& c : cases) {
        codecLog = {};
        UseFakeCodec(c.samplesPerFrame, c.bytesPerFrame, c.initResult);
        EXPECT_EQ(Run(test::Pcm16({1, 2}), SampleKind::Linear, Format(8000, 16)), c.expected);
        EXPECT_TRUE(codecLog.frames.empty());
        EXPECT_EQ(codecLog.freeCalls, 0);  // no FreeEncoder after a refused InitEncoder
    }
}

TEST_F(EncodeClipTest, BytesPerMinuteTruncatesFramesPerMinute) {
    struct Case {
        uint32_t rate;
        int32_t samplesPerFrame;
        int32_t bytesPerFrame;
        uint32_t bytesPerMinute;
    };
    const Case cases[] = {
        {8000, 160, 20, 60000},
        {11025, 220, 20, 60120},
        {22050, 440, 20, 60120},
        {44100, 880, 20, 60120},
        {8000, 160, 1'000'000, 3'000'000'000u},  // a plug-in's large frame: past int32, no overflow
    };
    for (const Case& c : cases) {
        output = test::FaultyStream();
        UseFakeCodec(c.samplesPerFrame, c.bytesPerFrame);
        ASSERT_EQ(Run({}, SampleKind::Linear, Format(c.rate, 16)), EncodeResult::Ok);
        EXPECT_EQ(WrittenHeader().BytesPerMinute, c.bytesPerMinute) << c.rate;
    }
}

TEST_F(EncodeClipTest, UnknownCompressionTypeWritesNothing) {
    UseFakeCodec(160, 20);
    description.CompressionType = 7;
    EXPECT_EQ(Run(test::Pcm16({1, 2}), SampleKind::Linear, Format(8000, 16)),
              EncodeResult::NoCodec);
    EXPECT_TRUE(output.bytes().empty());
    EXPECT_TRUE(codecLog.initRates.empty());
}

TEST_F(EncodeClipTest, HeaderCarriesTheGivenDescription) {
    UseFakeCodec(160, 20);
    description.Title = std::string(256, 't');  // one over what a header holds
    description.Author = "Author";
    description.Copyright = "(c) 2026";
    description.CopyByte = 1;
    // The slots of the state are not the clip's description.
    state.Slots[0].title = "Slot title";
    state.Slots[0].compressionType = 7;
    state.ClipWork.SpareText = "left over";
    ASSERT_EQ(Run(test::Pcm16({1}), SampleKind::Linear, Format(8000, 16)), EncodeResult::Ok);
    const ClipHeader header = WrittenHeader();
    EXPECT_EQ(header.Title, std::string(255, 't'));
    EXPECT_EQ(header.Author, "Author");
    EXPECT_EQ(header.Copyright, "(c) 2026");
    EXPECT_EQ(header.CopyByte, 1);
    EXPECT_EQ(header.SpareText, "");
    EXPECT_EQ(header.CompressionType, 1);
    EXPECT_EQ(output.bytes().size(), header.HeaderLength + 20);
}

}  // namespace
}  // namespace qv
