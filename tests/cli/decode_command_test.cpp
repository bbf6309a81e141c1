#include <gsm.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/quality_measures.h"
#include "codec/decoder.h"
#include "platform/byte_order.h"
#include "tests/codec/codec_test_support.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/clip_fixtures.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

constexpr size_t HeaderBytes = 28;  // a built-in clip with empty texts
constexpr size_t FrameBytes = 20, FrameSamples = 160;

test::ToolRun Qv(const std::vector<std::string>& arguments) {
    return test::RunTool(test::BuiltTool("qv"), arguments);
}

// A folder with speech.wav (natural speech) encoded by qv into speech.QV.
class DecodeCommand : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(test::SpeechFile(), dir_.Path("speech.wav"));
        const auto run = Qv({"--settings", dir_.Path("encoder.ini"), "--quiet", "encode", "--type",
                             "1", dir_.Path("speech.wav")});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        clip_ = dir_.ReadFile("speech.QV");
        ASSERT_GT(clip_.size(), HeaderBytes + 100 * FrameBytes);
    }

    // Samples of a WAVE file the test wrote; fails the test unless it is 8000 Hz
    // mono 16-bit PCM.
    std::vector<int16_t> ReadOutput(const std::string& name) {
        int32_t rate = 0;
        std::vector<int16_t> samples = codec::testing::ReadWave16(dir_.Path(name), rate);
        EXPECT_EQ(rate, 8000) << name;
        return samples;
    }

    size_t Frames() const { return (clip_.size() - HeaderBytes) / FrameBytes; }

    test::TempDir dir_;
    std::vector<uint8_t> clip_;
};

TEST_F(DecodeCommand, WritesAWaveFileOfEveryFrameWithAndWithoutPostfilter) {
    const auto on = Qv({"decode", dir_.Path("speech.QV"), dir_.Path("on.wav")});
    ASSERT_EQ(on.exitStatus, 0) << on.err;
    EXPECT_EQ(on.err, "");
    const auto off =
        Qv({"decode", "--no-postfilter", dir_.Path("speech.QV"), dir_.Path("off.wav")});
    ASSERT_EQ(off.exitStatus, 0) << off.err;
    const std::vector<int16_t> filtered = ReadOutput("on.wav"), plain = ReadOutput("off.wav");
    EXPECT_EQ(filtered.size(), Frames() * FrameSamples);
    EXPECT_EQ(plain.size(), Frames() * FrameSamples);
    EXPECT_EQ(dir_.ReadFile("on.wav").size(), 44 + 2 * Frames() * FrameSamples);
    EXPECT_NE(filtered, plain);
    // Nothing but the output is left in the folder.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        ++files;
    EXPECT_EQ(files, 4u);  // speech.wav, speech.QV, on.wav, off.wav
}

// Names that are all clips decode each to NAME.wav beside it, as the one-clip
// form would; two names of which the second is no clip keep that form.
TEST_F(DecodeCommand, ManyClipsAreEachDecodedBesideThemselvesWithASummary) {
    ASSERT_EQ(Qv({"decode", dir_.Path("speech.QV"), dir_.Path("ref.wav")}).exitStatus, 0);
    const std::vector<uint8_t> reference = dir_.ReadFile("ref.wav");
    std::filesystem::create_directory(dir_.Path("many"));
    dir_.WriteFile("many/a.QV", clip_);
    dir_.WriteFile("many/b.qv", clip_);
    dir_.WriteFile("many/bad.QV", {'n', 'o', 't', ' ', 'a', ' ', 'c', 'l', 'i', 'p'});

    const auto run =
        Qv({"decode", dir_.Path("many/a.QV"), dir_.Path("many/b.qv"), dir_.Path("many/bad.QV")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(dir_.ReadFile("many/a.wav"), reference);
    EXPECT_EQ(dir_.ReadFile("many/b.wav"), reference);
    EXPECT_FALSE(dir_.Exists("many/bad.wav"));
    EXPECT_NE(run.err.find("qv: " + dir_.Path("many/bad.QV") + ": is not a clip"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("qv: 2 WAVE files written, 1 failed, 0 skipped in "), std::string::npos)
        << run.err;

    const struct {
        std::vector<std::string> arguments;
        int exitStatus;
        std::string summary;  // "" for none
    } cases[] = {
        // WAVE files that exist are kept without -f.
        {{"decode", dir_.Path("many/a.QV"), dir_.Path("many/b.qv")},
         1,
         "qv: 0 WAVE files written, 2 failed, 0 skipped in "},
        {{"decode", "-f", dir_.Path("many/a.QV"), dir_.Path("many/b.qv")},
         0,
         "qv: 2 WAVE files written, 0 failed, 0 skipped in "},
        {{"decode", "-s", "-f", dir_.Path("many/a.QV")}, 0, ""},
        // The clip beside its own recording: speech.wav is never written over.
        {{"decode", dir_.Path("speech.QV")},
         1,
         "qv: 0 WAVE files written, 1 failed, 0 skipped in "},
        // The one-clip form, with a name that does not end in .wav.
        {{"decode", dir_.Path("many/a.QV"), dir_.Path("many/out")}, 0, ""},
        // Standard output takes one clip only.
        {{"decode", dir_.Path("many/a.QV"), dir_.Path("many/b.qv"), "-"}, 2, ""},
    };
    const std::vector<uint8_t> recording = dir_.ReadFile("speech.wav");
    for (const auto& c : cases) {
        const auto again = Qv(c.arguments);
        EXPECT_EQ(again.exitStatus, c.exitStatus) << c.arguments.back() << again.err;
        EXPECT_EQ(again.err.find("WAVE files written") != std::string::npos, !c.summary.empty())
            << again.err;
        if (!c.summary.empty()) {
            EXPECT_NE(again.err.find(c.summary), std::string::npos) << again.err;
        }
    }
    EXPECT_EQ(dir_.ReadFile("speech.wav"), recording);
    EXPECT_EQ(dir_.ReadFile("many/out"), reference);
    EXPECT_EQ(dir_.ReadFile("many/a.wav"), reference);
}

TEST_F(DecodeCommand, ThePostfilterOptionChoosesAndTheOldFlagStillWorks) {
    struct Case {
        std::vector<std::string> options;
        const char* sameAs;  // the output it must equal
    };
    ASSERT_EQ(Qv({"decode", dir_.Path("speech.QV"), dir_.Path("default.wav")}).exitStatus, 0);
    ASSERT_EQ(
        Qv({"decode", "--no-postfilter", dir_.Path("speech.QV"), dir_.Path("flag.wav")}).exitStatus,
        0);
    for (const Case& c : {Case{{"--postfilter=learned"}, "default.wav"},
                          Case{{"--postfilter", "off"}, "flag.wav"}}) {
        std::vector<std::string> arguments = {"decode", "-f"};  // chosen.wav is written twice
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {dir_.Path("speech.QV"), dir_.Path("chosen.wav")});
        const auto run = Qv(arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(dir_.ReadFile("chosen.wav"), dir_.ReadFile(c.sameAs)) << c.options.back();
    }
    const auto unknown =
        Qv({"decode", "--postfilter=loud", dir_.Path("speech.QV"), dir_.Path("loud.wav")});
    EXPECT_EQ(unknown.exitStatus, 2);
    EXPECT_NE(unknown.err.find("loud"), std::string::npos) << unknown.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.Path("loud.wav")));
}

TEST_F(DecodeCommand, TheLearnedPostfilterKeepsTheFramesTiming) {
    for (const char* mode : {"off", "learned"}) {
        const auto run = Qv({"decode", std::string("--postfilter=") + mode, dir_.Path("speech.QV"),
                             dir_.Path(std::string(mode) + ".wav")});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
    }
    const std::vector<int16_t> plain = ReadOutput("off.wav"), learned = ReadOutput("learned.wav");
    EXPECT_EQ(learned.size(), Frames() * FrameSamples);
    EXPECT_NE(learned, plain);
    // Its own frame of delay is left out: it lines up with the plain speech.
    EXPECT_EQ(quality::BestDelay(plain, learned, -200, 200), 0);
}

TEST_F(DecodeCommand, ADataPartCutInsideAFrameDecodesItsWholeFrames) {
    const auto full = Qv({"decode", dir_.Path("speech.QV"), dir_.Path("full.wav")});
    ASSERT_EQ(full.exitStatus, 0) << full.err;
    clip_.resize(clip_.size() - 7);  // the header still gives the full length
    dir_.WriteFile("cut.QV", clip_);
    const auto cut = Qv({"decode", dir_.Path("cut.QV"), dir_.Path("cut.wav")});
    ASSERT_EQ(cut.exitStatus, 0) << cut.err;
    const size_t whole = Frames();  // the last frame is the cut one
    EXPECT_NE(cut.err.find(dir_.Path("cut.QV") + ": warning: the data part ends inside frame " +
                           std::to_string(whole + 1)),
              std::string::npos)
        << cut.err;
    // The same samples up to the decoder's ring-down after the last whole frame.
    std::vector<int16_t> expected = ReadOutput("full.wav"), decoded = ReadOutput("cut.wav");
    ASSERT_EQ(decoded.size(), whole * FrameSamples);
    // (the default learned postfilter's: its frame of delay ends on the ring-down too).
    expected.resize(whole * FrameSamples -
                    codec::Decoder(codec::PostfilterMode::Learned).delaySamples());
    decoded.resize(expected.size());
    EXPECT_EQ(decoded, expected);
}

TEST_F(DecodeCommand, AnOlderHeaderDecodesLikeTheCurrentOne) {
    const auto current = Qv({"decode", dir_.Path("speech.QV"), dir_.Path("current.wav")});
    ASSERT_EQ(current.exitStatus, 0) << current.err;
    // The fixed 20-byte header of version 2, then the same frames.
    const uint32_t dataLength = static_cast<uint32_t>(Frames() * FrameBytes);
    const std::array<uint8_t, 16> oldHeader = {0x2E, 0x71, 0x76, 0xFD, 0, 2, 0,    1,
                                               0,    0,    0,    20,   0, 0, 0xEA, 0x60};
    std::vector<uint8_t> old(oldHeader.size() + 4 + dataLength);
    std::copy(oldHeader.begin(), oldHeader.end(), old.begin());
    StoreBe32(&old[oldHeader.size()], dataLength);
    std::copy(clip_.begin() + HeaderBytes, clip_.end(), old.begin() + oldHeader.size() + 4);
    dir_.WriteFile("old.QV", old);
    const auto run = Qv({"decode", dir_.Path("old.QV"), dir_.Path("old.wav")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir_.ReadFile("old.wav"), dir_.ReadFile("current.wav"));
}

TEST_F(DecodeCommand, AClipOfTheGsmPlugInDecodesAsLibgsmDecodesItsFrames) {
    const auto encode = Qv({"--settings", dir_.Path("encoder.ini"), "--quiet", "encode", "--type",
                            "2", dir_.Path("speech.wav")});
    ASSERT_EQ(encode.exitStatus, 0) << encode.err;
    const std::vector<uint8_t> clip = dir_.ReadFile("speech.QV");
    const auto run = Qv({"decode", dir_.Path("speech.QV"), dir_.Path("gsm.wav")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");

    constexpr size_t GsmHeaderBytes = HeaderBytes + 4;  // the codec id "gsm6"
    constexpr size_t GsmFrameBytes = 33;
    const size_t frames = (clip.size() - GsmHeaderBytes) / GsmFrameBytes;
    ASSERT_GT(frames, 100u);
    std::vector<int16_t> expected(frames * FrameSamples);
    gsm reference = gsm_create();
    ASSERT_NE(reference, nullptr);
    for (size_t f = 0; f < frames; ++f) {
        std::array<uint8_t, GsmFrameBytes> frame;
        std::copy_n(clip.begin() + GsmHeaderBytes + f * GsmFrameBytes, GsmFrameBytes,
                    frame.begin());
        ASSERT_EQ(gsm_decode(reference, frame.data(), &expected[f * FrameSamples]), 0);
    }
    gsm_destroy(reference);
    EXPECT_EQ(ReadOutput("gsm.wav"), expected);
}

TEST_F(DecodeCommand, NeverWritesOverItsInputAndReplacesOtherFilesOnlyWithForce) {
    std::filesystem::create_directory(dir_.Path("sub"));
    std::filesystem::create_symlink(dir_.Path("speech.QV"), dir_.Path("link.wav"));
    std::filesystem::create_hard_link(dir_.Path("speech.QV"), dir_.Path("hard.wav"));
    std::filesystem::create_symlink(dir_.Path("nowhere"), dir_.Path("dangling.wav"));
    const std::vector<uint8_t> recording = dir_.ReadFile("speech.wav");
    struct Case {
        const char* output;
        bool force;
        int exitStatus;
        const char* message;  // after "OUTPUT: "
    };
    const Case cases[] = {
        {"speech.QV", false, 1, "is the clip being decoded"},
        {"speech.QV", true, 1, "is the clip being decoded"},
        {"sub/../speech.QV", true, 1, "is the clip being decoded"},
        {"link.wav", true, 1, "is the clip being decoded"},
        {"hard.wav", true, 1, "is the clip being decoded"},
        {"speech.wav", false, 1, "already exists"},  // the original recording
        {"dangling.wav", false, 1, "already exists"},
        {"speech.wav", true, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output) + (c.force ? " with -f" : ""));
        std::vector<std::string> arguments = {"decode", dir_.Path("speech.QV"),
                                              dir_.Path(c.output)};
        if (c.force)
            arguments.insert(arguments.begin() + 1, "-f");
        const auto run = Qv(arguments);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
        if (c.message) {
            EXPECT_NE(run.err.find(dir_.Path(c.output) + ": " + c.message), std::string::npos)
                << run.err;
            EXPECT_EQ(dir_.ReadFile("speech.wav"), recording);
        }
        EXPECT_EQ(dir_.ReadFile("speech.QV"), clip_);
    }
    EXPECT_FALSE(ReadOutput("speech.wav").empty());  // replaced by the decoded clip
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.Path("dangling.wav")));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dangling.wav", "hard.wav", "link.wav", "speech.QV",
                                               "speech.wav", "sub"}));

    // Replacing a link replaces the link, never writes into the file it names.
    const test::PlantedLink planted(dir_, "planted.wav");
    const auto forced = Qv({"decode", "-f", dir_.Path("speech.QV"), dir_.Path("planted.wav")});
    EXPECT_EQ(forced.exitStatus, 0) << forced.err;
    EXPECT_TRUE(planted.VictimUntouched());
    EXPECT_FALSE(std::filesystem::is_symlink(dir_.Path("planted.wav")));
    EXPECT_FALSE(ReadOutput("planted.wav").empty());
}

TEST_F(DecodeCommand, RefusesWhatItCannotDecodeAndLeavesNoOutput) {
    ClipHeader uninstalled = test::BuiltinClipHeader("", 40);
    uninstalled.CompressionType = 5;
    uninstalled.CodecId = "good";  // a test plug-in, never installed beside qv
    dir_.WriteFile("good.QV", test::ClipFile(uninstalled));
    dir_.WriteFile("notes.txt", {'h', 'e', 'l', 'l', 'o', ' ', 'c', 'l', 'i', 'p', '\n'});
    dir_.WriteFile("empty.QV", {});
    struct Refusal {
        std::string input, message;
    };
    const Refusal refusals[] = {
        {"good.QV",
         "compressed by the plug-in codec good (type 5), which is not installed beside the "
         "program"},
        {"notes.txt", "is not a clip: its header is of an unknown format\n"},
        {"empty.QV", "is not a clip: its header is of an unknown format\n"},
        {"missing.QV", "cannot be opened: No such file or directory\n"},
    };
    for (const Refusal& refusal : refusals) {
        const auto run = Qv({"decode", dir_.Path(refusal.input), dir_.Path("out.wav")});
        EXPECT_EQ(run.exitStatus, 1) << refusal.input;
        EXPECT_NE(run.err.find(dir_.Path(refusal.input) + ": " + refusal.message),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(dir_.Exists("out.wav")) << refusal.input;
    }
    // An output that cannot be created.
    dir_.WriteFile("builtin.QV", clip_);
    const auto unwritable =
        Qv({"decode", dir_.Path("builtin.QV"), dir_.Path("no/such/folder/out.wav")});
    EXPECT_EQ(unwritable.exitStatus, 1);
    EXPECT_NE(unwritable.err.find("out.wav: Could not write file"), std::string::npos)
        << unwritable.err;
    // One name is a clip decoded beside itself: refused as above, nothing written.
    EXPECT_EQ(Qv({"decode", dir_.Path("good.QV")}).exitStatus, 1);
    EXPECT_FALSE(dir_.Exists("good.wav"));
    EXPECT_EQ(Qv({"decode"}).exitStatus, 2);
}

}  // namespace
}  // namespace qv
