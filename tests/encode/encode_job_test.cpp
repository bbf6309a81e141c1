#include "encode/encode_job.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "batch/encode_command.h"
#include "encode/clip_header.h"
#include "encode/partial_clips.h"
#include "platform/memory_stream.h"
#include "platform/paths.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/fake_codec.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

class EncodeJobTest : public ::testing::Test {
protected:
    EncodeJobTest() {
        state.LogView = &log;
        UseFakeCodec();
    }

    void UseFakeCodec(int32_t initResult = 0) {
        state.BuiltinCodec = [this, initResult] {
            return std::make_unique<test::FakeCodec>(codecLog, 160, 20, initResult);
        };
    }

    // Raw 8000 Hz files of the given number of samples, named 1.pcm, 2.pcm, ...
    std::vector<std::string> RawFiles(int count, std::size_t samples = 400) {
        std::vector<std::string> paths;
        for (int i = 1; i <= count; ++i) {
            const std::string name = std::to_string(i) + ".pcm";
            dir.WriteFile(name, test::Pcm16(std::vector<int16_t>(samples, int16_t(i))));
            paths.push_back(dir.Path(name));
        }
        return paths;
    }

    ClipHeader HeaderOf(const std::string& name) {
        MemoryStream clip(dir.ReadFile(name));
        ClipHeader header;
        EXPECT_EQ(ReadClipHeader(clip, header), ClipReadResult::Ok) << name;
        return header;
    }

    void RunWith(const std::vector<std::string>& files) {
        state.Lists.EncodeList = files;
        state.Lists.FileListReady = true;
        RunEncodeCommand(state);
    }

    // The names of the folder's files, without the inputs.
    std::vector<std::string> Outputs() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name.find(".pcm") == std::string::npos && name.find(".wav") == std::string::npos) {
                names.push_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::size_t CountCalls(const std::string& prefix) const {
        return static_cast<std::size_t>(
            std::count_if(host.calls.begin(), host.calls.end(),
                          [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
    }

    test::TempDir dir;
    test::ScriptedHost host;
    test::RecordingLog log;
    AppState state{host};
    test::FakeCodecLog codecLog;
};

ClipDescription Titled(const std::string& title) {
    ClipDescription description;
    description.Title = title;
    return description;
}

TEST_F(EncodeJobTest, TwelveFilesAskTenDescriptionsThenTwo) {
    for (int i = 1; i <= 12; ++i)
        host.descriptions.push_back(Titled("T" + std::to_string(i)));
    RunWith(RawFiles(12));

    // The first progress dialog comes after ten descriptions, the eleventh
    // description after ten clips.
    const auto firstProgress = std::find(host.calls.begin(), host.calls.end(), "progress 1.pcm");
    EXPECT_EQ(std::count_if(host.calls.begin(), firstProgress,
                            [](const std::string& c) { return c.rfind("describe", 0) == 0; }),
              10);
    const auto eleventh = std::find(host.calls.begin(), host.calls.end(), "describe 11.pcm");
    EXPECT_EQ(std::count(host.calls.begin(), eleventh, "progress close"), 10);
    for (int i = 1; i <= 12; ++i) {
        EXPECT_EQ(HeaderOf(std::to_string(i) + ".QV").Title, "T" + std::to_string(i));
    }
    EXPECT_EQ(state.Counts.EncodedCount, 12);
    EXPECT_EQ(state.Counts.FailedCount, 0);
    EXPECT_FALSE(state.Busy);
    EXPECT_TRUE(log.lines.empty());  // successful files log nothing
}

TEST_F(EncodeJobTest, CancelledSecondDescriptionEncodesNothing) {
    host.descriptions = {Titled("first"), std::nullopt};
    RunWith(RawFiles(3));
    EXPECT_EQ(CountCalls("describe"), 2u);
    EXPECT_EQ(CountCalls("progress"), 0u);
    EXPECT_TRUE(Outputs().empty());
    EXPECT_EQ(state.Counts.EncodedCount + state.Counts.FailedCount, 0);
    EXPECT_FALSE(state.Busy);
}

TEST_F(EncodeJobTest, StopDuringTheSecondOfFiveSkipsTheRest) {
    host.onEvents = [this] {
        if (state.CurrentFileName == "2.pcm")
            state.Stop.StopKeyPressed = true;  // Escape in the view
    };
    RunWith(RawFiles(5));
    EXPECT_EQ(Outputs(), std::vector<std::string>{"1.QV"});
    EXPECT_EQ(state.Counts.EncodedCount, 1);
    EXPECT_EQ(state.Counts.FailedCount, 1);
    EXPECT_EQ(CountCalls("progress 3.pcm"), 0u);
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"File 2.QV was not created", std::string(52, '-')}));
}

TEST_F(EncodeJobTest, CancelButtonStopsLikeEscape) {
    host.onEvents = [this] { state.Stop.ProgressDialogStop = true; };
    RunWith(RawFiles(2));
    EXPECT_TRUE(Outputs().empty());
    EXPECT_EQ(state.Counts.FailedCount, 1);
    EXPECT_TRUE(state.Stop.EncodeAborted);
}

TEST_F(EncodeJobTest, FailuresAreReportedAndKeepAnExistingClip) {
    struct Case {
        const char* what;
        int32_t initResult;
        int32_t compressionType;
        std::string message;
    };
    const Case cases[] = {
        {"codec refuses the input", -1, 1, "Insufficient memory for encoding process."},
        {"no codec for the type", 0, 9, "Error retrieving encoder for this compression type."},
    };
    for (const Case& c : cases) {
        host.calls.clear();
        log.lines.clear();
        UseFakeCodec(c.initResult);
        ClipDescription description;
        description.CompressionType = c.compressionType;
        host.descriptions = {description};
        host.descriptionsAsked = 0;
        dir.WriteFile("tone.QV", {'o', 'l', 'd'});
        dir.WriteFile("tone.pcm", test::Pcm16(std::vector<int16_t>(400, 1)));
        RunWith({dir.Path("tone.pcm")});
        EXPECT_EQ(dir.ReadFile("tone.QV"), (std::vector<uint8_t>{'o', 'l', 'd'})) << c.what;
        EXPECT_EQ(Outputs(), std::vector<std::string>{"tone.QV"}) << c.what;
        EXPECT_EQ(CountCalls("message Error: " + c.message), 1u) << c.what;
        EXPECT_EQ(log.lines.size(), 2u) << c.what;
    }
}

TEST_F(EncodeJobTest, SuccessReplacesAnExistingClip) {
    dir.WriteFile("1.QV", {'o', 'l', 'd'});
    RunWith(RawFiles(1, 161));
    const ClipHeader header = HeaderOf("1.QV");
    EXPECT_EQ(header.DataLength, 40u);
    EXPECT_EQ(Outputs(), std::vector<std::string>{"1.QV"});  // no partial file left
}

TEST_F(EncodeJobTest, LinkPlantedAtThePartialClipNameIsNeverWrittenThrough) {
    const auto inputs = RawFiles(1, 161);
    dir.WriteFile("1.QV", {'o', 'l', 'd'});
    const std::string partial = FileNameOfPath(PartialClipPath(dir.Path("1.QV")));
    const test::PlantedLink link(dir, partial);
    EXPECT_EQ(EncodeOneFile(state, inputs[0]), FileEncodeOutcome::Failed);
    EXPECT_TRUE(link.Untouched());
    EXPECT_FALSE(std::filesystem::is_symlink(dir.Path("1.QV")));
    EXPECT_EQ(dir.ReadFile("1.QV"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(CountCalls("message Error: Could not open file " + dir.Path("1.QV") + "."), 1u);

    // A hard link there is a name nobody holds: it is replaced, the file it
    // shares is not touched.
    std::filesystem::remove(dir.Path(partial));
    std::filesystem::create_hard_link(dir.Path(partial + ".victim"), dir.Path(partial));
    EXPECT_EQ(EncodeOneFile(state, inputs[0]), FileEncodeOutcome::Written);
    EXPECT_EQ(HeaderOf("1.QV").DataLength, 40u);
    EXPECT_TRUE(link.VictimUntouched());
}

TEST_F(EncodeJobTest, TwoInputsOfOneRunNeverWriteOneClipTwice) {
    std::filesystem::create_directory(dir.Path("sub"));
    dir.WriteFile("tone.pcm", test::Pcm16(std::vector<int16_t>(161, 1)));  // two frames
    dir.WriteFile("tone.mu", std::vector<uint8_t>(400, 128));              // three frames
    struct Case {
        const char* what;
        std::string second;  // the other input of the run, as the run names it
    };
    const Case cases[] = {
        {"another extension", dir.Path("tone.mu")},
        {"the same input again", dir.Path("tone.pcm")},
        {"another spelling of the same folder", dir.Path("sub/../tone.mu")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.calls.clear();
        log.lines.clear();
        state.Counts.EncodedCount = state.Counts.FailedCount = 0;
        host.descriptions = {Titled("first"), Titled("second")};
        host.descriptionsAsked = 0;
        RunWith({dir.Path("tone.pcm"), c.second});
        EXPECT_EQ(HeaderOf("tone.QV").Title, "first");
        EXPECT_EQ(HeaderOf("tone.QV").DataLength, 40u);
        EXPECT_EQ(state.Counts.EncodedCount, 1);
        EXPECT_EQ(state.Counts.FailedCount, 1);
        EXPECT_EQ(CountCalls("message Error: File " + c.second + " would overwrite the clip of " +
                             dir.Path("tone.pcm") + "."),
                  1u);
        EXPECT_EQ(log.lines,
                  (std::vector<std::string>{"File tone.QV was not created", std::string(52, '-')}));
        EXPECT_EQ(Outputs(), (std::vector<std::string>{"sub", "tone.QV", "tone.mu"}));
    }

    // A clip of an earlier run is replaced as always.
    host.descriptions = {Titled("later")};
    host.descriptionsAsked = 0;
    RunWith({dir.Path("tone.mu")});
    EXPECT_EQ(HeaderOf("tone.QV").Title, "later");
    EXPECT_EQ(HeaderOf("tone.QV").DataLength, 60u);
}

TEST_F(EncodeJobTest, NoClobberKeepsAnExistingClipAndSkipsItsInput) {
    const auto inputs = RawFiles(2, 161);
    dir.WriteFile("1.QV", {'o', 'l', 'd'});
    state.Output.NoClobber = true;
    RunWith(inputs);
    EXPECT_EQ(dir.ReadFile("1.QV"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(HeaderOf("2.QV").DataLength, 40u);
    EXPECT_EQ(state.Counts.SkippedCount, 1);
    EXPECT_EQ(state.Counts.EncodedCount, 1);
    EXPECT_EQ(state.Counts.FailedCount, 0);
    // A skip is no failure: no beep, no error box.
    EXPECT_EQ(CountCalls("skipped " + dir.Path("1.QV") + ": already exists and was not replaced"),
              1u);
    EXPECT_EQ(CountCalls("beep"), 1u);  // after the file written only
}

TEST_F(EncodeJobTest, EachInputsOutcomeSaysWhatBecameOfIt) {
    const auto inputs = RawFiles(1);
    dir.WriteFile("1.mu", std::vector<uint8_t>(400, 128));
    ASSERT_TRUE(BeginEncodeCommand(state));
    EXPECT_EQ(EncodeOneFile(state, inputs[0]), FileEncodeOutcome::Written);
    EXPECT_EQ(EncodeOneFile(state, dir.Path("1.mu")), FileEncodeOutcome::ClipOfRun);

    state.Busy = false;
    ASSERT_TRUE(BeginEncodeCommand(state));  // a new run: the clip is an old one
    state.Output.NoClobber = true;
    EXPECT_EQ(EncodeOneFile(state, inputs[0]), FileEncodeOutcome::Kept);
    state.Output.NoClobber = false;
    host.onEvents = [this] { state.Stop.ProgressDialogStop = true; };
    EXPECT_EQ(EncodeOneFile(state, inputs[0]), FileEncodeOutcome::Stopped);
    EXPECT_TRUE(dir.Exists("1.QV"));  // the stopped encode kept the old clip

    EXPECT_EQ(state.Counts.EncodedCount, 1);
    EXPECT_EQ(state.Counts.SkippedCount, 1);
    EXPECT_EQ(state.Counts.FailedCount, 2);
}

TEST_F(EncodeJobTest, ClipTimeFromTheInputSize) {
    test::WaveSpec wave;
    wave.data.assign(80000, 0);  // 80 044 bytes in all, samples at 44
    dir.WriteFile("five.wav", test::MakeWave(wave));
    EXPECT_EQ(EncodeOneFile(state, dir.Path("five.wav")), FileEncodeOutcome::Written);
    EXPECT_EQ(state.CurrentClipSeconds, 5);
    EXPECT_EQ(codecLog.frames.size(), 250u);
}

TEST_F(EncodeJobTest, AFullDiskGivesTheDiskSpaceMessageAndNoPartialClip) {
    const auto inputs = RawFiles(1, 8000);  // 50 frames: 1028 bytes of clip
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 500;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const FileEncodeOutcome outcome = EncodeOneFile(state, inputs[0]);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(outcome, FileEncodeOutcome::Failed);
    EXPECT_EQ(CountCalls("message Error: Insufficient free disk space for encoding process."), 1u);
    EXPECT_TRUE(Outputs().empty());
}

TEST_F(EncodeJobTest, ProgressIsThrottledAndStopsOnRequest) {
    state.Progress.LastProgressTick = 0;
    EXPECT_EQ(ProgressCallback(50, 200, &state), 1);
    EXPECT_EQ(state.Progress.LastProgressPercent, 25);
    EXPECT_EQ(ProgressCallback(100, 200, &state), 1);  // within 750 ms: nothing happens
    EXPECT_EQ(state.Progress.LastProgressPercent, 25);
    EXPECT_EQ(CountCalls("percent"), 1u);
    EXPECT_EQ(host.eventCalls, 1);

    state.Progress.LastProgressTick = 0;
    state.Stop.ProgressDialogStop = true;
    EXPECT_EQ(ProgressCallback(200, 200, &state), 0);
    EXPECT_TRUE(state.Stop.EncodeAborted);
    EXPECT_EQ(host.calls.back(), "percent 100");
}

TEST_F(EncodeJobTest, BusyCommandDoesNothing) {
    state.Busy = true;
    RunWith(RawFiles(1));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(Outputs().empty());
}

TEST_F(EncodeJobTest, OpenDialogChoosesTheFiles) {
    host.openFiles = std::nullopt;
    state.Lists.FileListReady = false;
    RunEncodeCommand(state);
    EXPECT_EQ(host.calls, std::vector<std::string>{"open dialog Encode"});
    EXPECT_FALSE(state.Busy);

    host.calls.clear();
    host.openFiles = RawFiles(2);
    RunEncodeCommand(state);
    EXPECT_EQ(Outputs(), (std::vector<std::string>{"1.QV", "2.QV"}));
}

TEST(ClipPath, ReplacesTheExtension) {
    EXPECT_EQ(ClipPathFor("/sounds/tone.wav"), "/sounds/tone.QV");
    EXPECT_EQ(ClipPathFor("/sounds/a.b/tone"), "/sounds/a.b/tone.QV");
    EXPECT_EQ(ClipPathFor("tone.p22"), "tone.QV");
}

}  // namespace
}  // namespace qv
