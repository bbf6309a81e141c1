// The frames of one fixed recording at each input rate the encoder takes, pinned
// by digest. Any change to the encoder's arithmetic that moves a single bit of
// a frame shows here, on whichever code path the suite runs (it runs once as the
// processor chooses and once with the baseline forced).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "codec/vector_path.h"
#include "tests/codec/codec_test_support.h"

namespace qv::codec {
namespace {

using testing::EncodeAll;
using testing::Frame;

// Seventy-three seconds of speech at 8000 Hz, from asterisk-core-sounds-en-wav.
const char* const RecordingFile = "/usr/share/asterisk/sounds/en/demo-instruct.wav";

// 64-bit FNV-1a: enough to tell any two inputs or frame streams apart here.
class Digest {
public:
    void Add(uint8_t byte) { value_ = (value_ ^ byte) * 0x100000001b3u; }
    std::string Hex() const {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value_));
        return text;
    }

private:
    uint64_t value_ = 0xcbf29ce484222325u;
};

std::string DigestOfSamples(const std::vector<int16_t>& samples) {
    Digest digest;
    for (int16_t sample : samples) {
        const auto bits = static_cast<uint16_t>(sample);
        digest.Add(static_cast<uint8_t>(bits & 0xff));
        digest.Add(static_cast<uint8_t>(bits >> 8));
    }
    return digest.Hex();
}

std::string DigestOfFrames(const std::vector<Frame>& frames) {
    Digest digest;
    for (const Frame& frame : frames) {
        for (uint8_t byte : frame)
            digest.Add(byte);
    }
    return digest.Hex();
}

// Quotient rounded to the nearest integer, halves upwards, for any sign.
int64_t RoundedQuotient(int64_t numerator, int64_t denominator) {
    const int64_t twice = 2 * numerator + denominator, by = 2 * denominator;
    return twice >= 0 ? twice / by : -((-twice + by - 1) / by);
}

// The recording at another rate by linear interpolation in integers, so that
// the samples are the same on every machine and with every library version.
std::vector<int16_t> Resample(const std::vector<int16_t>& samples, int32_t fromHz, int32_t toHz) {
    const auto count = static_cast<size_t>(static_cast<int64_t>(samples.size()) * toHz / fromHz);
    std::vector<int16_t> resampled(count);
    for (size_t m = 0; m < count; ++m) {
        const int64_t position = static_cast<int64_t>(m) * fromHz;
        const auto i = static_cast<size_t>(position / toHz);
        const int64_t fraction = position % toHz;
        const int64_t next = i + 1 < samples.size() ? samples[i + 1] : samples[i];
        resampled[m] = static_cast<int16_t>(
            RoundedQuotient(samples[i] * (toHz - fraction) + next * fraction, toHz));
    }
    return resampled;
}

struct PinnedFrames {
    int32_t rateHz;
    const char* digest;
};

std::ostream& operator<<(std::ostream& out, const PinnedFrames& pinned) {
    return out << pinned.rateHz << " Hz: " << pinned.digest;
}

class CodecFrameDigestAtRate : public ::testing::TestWithParam<PinnedFrames> {};

TEST_P(CodecFrameDigestAtRate, TheFramesOfTheRecordingAreUnchanged) {
    const auto [rate, expected] = GetParam();
    int32_t fileRate = 0;
    const std::vector<int16_t> recording = testing::ReadWave16(RecordingFile, fileRate);
    ASSERT_EQ(fileRate, 8000) << RecordingFile;
    // A different recording would change every digest below for no fault of the codec.
    ASSERT_EQ(DigestOfSamples(recording), "efd47cca6ee5bfef") << RecordingFile << " has changed";
    const std::vector<int16_t> input = Resample(recording, 8000, rate);
    const std::vector<Frame> frames = EncodeAll(input, rate);
    ASSERT_GT(frames.size(), 3600u);
    EXPECT_EQ(DigestOfFrames(frames), expected)
        << rate << " Hz, " << (WideVectorsInUse() ? "wide" : "baseline") << " path, "
        << frames.size() << " frames";
}

INSTANTIATE_TEST_SUITE_P(Rates, CodecFrameDigestAtRate,
                         ::testing::Values(PinnedFrames{8000, "373426a2cf83608e"},
                                           PinnedFrames{11025, "02370c9c0bf65d80"},
                                           PinnedFrames{22050, "dd739a2b3681cd91"},
                                           PinnedFrames{44100, "07408a382aa35ab6"}),
                         [](const auto& info) { return std::to_string(info.param.rateHz) + "Hz"; });

}  // namespace
}  // namespace qv::codec
