// qv play on a real sound server: a private PulseAudio with a null sink, whose
// monitor is recorded and compared with the decoded clip.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "encode/app_state.h"
#include "encode/clip_decoding.h"
#include "encode/codec_registry.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/pulse_server.h"
#include "tests/support/run_tool.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_plugins.h"

namespace qv {
namespace {

test::ToolRun Qv(const std::vector<std::string>& arguments) {
    return test::RunTool(test::BuiltTool("qv"), arguments);
}

// What qv's decoder makes of the clip with the classic postfilter, every sample.
std::vector<int16_t> Decoded(const std::string& clip) {
    test::ScriptedHost host;
    AppState state{host};
    DiscoverCodecs(state, QV_BIN_DIR, "/nonexistent/encoder.ini");
    ClipDecodeFailure failure;
    ClipDecodeOptions decoding;  // as --postfilter=classic
    decoding.postfilter = codec::PostfilterMode::Classic;
    auto decoder = ClipDecoder::Open(clip, state.Codecs, decoding, failure);
    EXPECT_TRUE(decoder) << failure.message;
    if (!decoder)
        return {};
    std::vector<int16_t> samples(decoder->totalSamples());
    EXPECT_EQ(decoder->Read(samples, failure), static_cast<int64_t>(samples.size()));
    return samples;
}

class PlayCommand : public ::testing::Test {
protected:
    // Encodes a speech file of the given name with the compression type into NAME.QV.
    std::string Clip(const std::string& speech, int type) {
        const std::string wave = dir_.Path(std::to_string(type) + "-" + speech);
        std::filesystem::copy_file(test::SpeechFile(speech), wave);
        const auto run = Qv({"--settings", dir_.Path("encoder.ini"), "--quiet", "encode", "--title",
                             "Known clip", "--type", std::to_string(type), wave});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return wave.substr(0, wave.size() - 4) + ".QV";
    }

    test::TempDir dir_;
};

TEST_F(PlayCommand, TheSinkReceivesTheDecodedSamplesOfEachCodec) {
    test::PulseServer server;
    if (!server.unavailable().empty())
        GTEST_SKIP() << "no sound server: " << server.unavailable();
    struct Case {
        int type;  // the built-in codec and the GSM plug-in
        std::string speech;
    };
    for (const Case& c : {Case{1, "conf-extended.wav"}, Case{2, "vm-goodbye.wav"}}) {
        const int type = c.type;
        const std::string clip = Clip(c.speech, type);
        const std::vector<int16_t> expected = Decoded(clip);
        ASSERT_GT(expected.size(), 6000u) << type;

        test::MonitorRecording recording(server);
        ASSERT_EQ(recording.failure(), "");
        // The classic postfilter: the learned one decodes too slowly for real time
        // under the sanitizers on a busy machine; what is checked is the samples' path.
        const auto run = Qv({"play", "--postfilter=classic", clip});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::vector<int16_t> recorded = recording.Stop();
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_NE(run.err.find("Playing " + clip + ": \"Known clip\""), std::string::npos)
            << run.err;

        const test::Alignment alignment = test::AlignRecording(recorded, expected);
        EXPECT_GT(alignment.correlation, 0.99) << "type " << type;
        // The whole clip reached the sink, not a prefix of it.
        EXPECT_GE(static_cast<std::ptrdiff_t>(recorded.size()),
                  alignment.offset + static_cast<std::ptrdiff_t>(expected.size()))
            << "type " << type;
    }
}

TEST_F(PlayCommand, CtrlCStopsPlayingAtOnceWithStatus130) {
    test::PulseServer server;
    if (!server.unavailable().empty())
        GTEST_SKIP() << "no sound server: " << server.unavailable();
    const std::string clip = Clip("tt-monkeys.wav", 1);  // 16 seconds
    test::ToolProcess play(test::BuiltTool("qv"), {"play", clip});
    ASSERT_TRUE(play.WaitForError("Playing "));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto stopped = std::chrono::steady_clock::now();
    play.Signal(SIGINT);
    const auto run = play.Wait();
    EXPECT_EQ(run.exitStatus, 130) << run.err;
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(2));
}

TEST_F(PlayCommand, WithoutASoundServerOrAClipItSaysWhy) {
    const std::string clip = Clip("vm-goodbye.wav", 1);
    {
        test::ScopedEnv server("PULSE_SERVER", "unix:" + dir_.Path("no-server"));
        test::ScopedEnv config("PULSE_CLIENTCONFIG", dir_.Path("client.conf"));
        dir_.WriteFile("client.conf",
                       {'a', 'u', 't', 'o', 's', 'p', 'a', 'w', 'n', '=', 'n', 'o', '\n'});
        const auto run = Qv({"play", clip});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.err.find(clip + ": No sound output: "), std::string::npos) << run.err;
    }
    const auto missing = Qv({"play", dir_.Path("missing.QV")});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.err.find(dir_.Path("missing.QV") +
                               ": cannot be opened: No such file or directory\n"),
              std::string::npos)
        << missing.err;
    EXPECT_EQ(Qv({"play"}).exitStatus, 2);
}

}  // namespace
}  // namespace qv
