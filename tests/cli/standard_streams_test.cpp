// qv reads raw samples from standard input and writes decoded WAVE to
// standard output, as a program in a pipe does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/audio_fixtures.h"
#include "tests/support/clip_fixtures.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

class StandardStreams : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(test::SpeechFile(), dir.Path("speech.wav"));
        // The samples of the speech as raw 16-bit PCM at its rate (8000 Hz).
        const std::vector<uint8_t> wave = dir.ReadFile("speech.wav");
        raw.assign(wave.begin() + 44, wave.end());
        dir.WriteFile("speech.pcm", raw);
        const auto run = test::RunTool(qv, {"encode", "--quiet", dir.Path("speech.pcm")});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
    }

    test::TempDir dir;
    std::vector<uint8_t> raw;
    const std::string qv = test::BuiltTool("qv");
};

TEST_F(StandardStreams, RawSamplesFromAPipeGiveTheClipOfTheSameFile) {
    const std::string fifo = dir.Path("samples");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened for writing first (read-write does not wait for a reader), so
    // that the encoder's open of its end does not wait either; not inherited,
    // so that closing it ends the encoder's input.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    test::ToolProcess encoder(
        qv, {"encode", "--quiet", "-", "-o", dir.Path("piped.QV"), "--rate", "8000"}, "", fifo);
    // Pieces of odd sizes, as a pipe hands them on: frames straddle them.
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t piece = std::min<std::size_t>(raw.size() - at, 777);
        ASSERT_EQ(::write(writer, raw.data() + at, piece), static_cast<ssize_t>(piece));
        at += piece;
    }
    ::close(writer);
    const auto run = encoder.Wait();
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(dir.ReadFile("piped.QV"), dir.ReadFile("speech.QV"));
}

TEST_F(StandardStreams, StandardInputNeedsAClipFileAndARate) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"encode", "-", "--rate", "8000"},
          std::vector<std::string>{"encode", "-", "-o", dir.Path("x.QV")}}) {
        const auto run = test::RunTool(qv, arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.err.rfind("qv: -: standard input needs -o OUT.QV", 0), 0u) << run.err;
    }
    const auto rate = test::RunTool(qv, {"encode", "-", "-o", dir.Path("x.QV"), "--rate", "16000"});
    EXPECT_EQ(rate.exitStatus, 2);
    EXPECT_FALSE(dir.Exists("x.QV"));
}

TEST_F(StandardStreams, DecodeToStandardOutputWritesTheSameWaveAsToAFile) {
    ASSERT_EQ(test::RunTool(qv, {"decode", dir.Path("speech.QV"), dir.Path("out.wav")}).exitStatus,
              0);
    const auto run = test::RunTool(qv, {"decode", dir.Path("speech.QV"), "-"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<uint8_t> file = dir.ReadFile("out.wav");
    EXPECT_EQ(std::vector<uint8_t>(run.out.begin(), run.out.end()), file);
    EXPECT_FALSE(dir.Exists("-"));
}

TEST_F(StandardStreams, EncodeWritesTheClipToStandardOutputWithDashO) {
    const auto fromFile =
        test::RunTool(qv, {"encode", "--quiet", "-o", "-", dir.Path("speech.pcm")});
    ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.err;
    const std::vector<uint8_t> clip = dir.ReadFile("speech.QV");
    EXPECT_EQ(std::vector<uint8_t>(fromFile.out.begin(), fromFile.out.end()), clip);
    test::ToolProcess piped(qv, {"encode", "--quiet", "-", "-o", "-", "--rate", "8000"}, "",
                            dir.Path("speech.pcm"));
    const auto fromInput = piped.Wait();
    ASSERT_EQ(fromInput.exitStatus, 0) << fromInput.err;
    EXPECT_EQ(std::vector<uint8_t>(fromInput.out.begin(), fromInput.out.end()), clip);
    EXPECT_FALSE(dir.Exists("-"));
}

TEST_F(StandardStreams, ADescriptorClosedAtStartIsNeverTakenForAFile) {
    const std::string pcm = dir.Path("speech.pcm");
    struct Case {
        std::string commandLine;
        int exitStatus;
        const char* message;
    };
    const Case cases[] = {
        {qv + " encode - -o " + dir.Path("x.QV") + " --rate 8000 <&-", 1,
         "qv: standard input: is closed\n"},
        {qv + " decode " + dir.Path("speech.QV") + " - >&-", 1, "qv: standard output: is closed\n"},
        {qv + " encode --quiet -o - " + pcm + " >&-", 1, "qv: standard output: is closed\n"},
        // A file encode with all three closed writes its clip as ever.
        {qv + " encode --quiet -o " + dir.Path("y.QV") + " " + pcm + " <&- >&- 2>&-", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        const auto run = test::RunShell(c.commandLine);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.err.substr(0, std::string(c.message).size()), c.message);
    }
    EXPECT_FALSE(dir.Exists("x.QV"));
    EXPECT_EQ(dir.ReadFile("y.QV"), dir.ReadFile("speech.QV"));
}

TEST_F(StandardStreams, StandardOutputThatIsTheInputIsRefused) {
    const std::vector<uint8_t> clip = dir.ReadFile("speech.QV");
    const std::string clipPath = dir.Path("speech.QV");
    const std::string pcm = dir.Path("speech.pcm");
    struct Case {
        std::string commandLine;
        std::string message;
    };
    const Case cases[] = {
        {qv + " decode " + clipPath + " - >> " + clipPath,
         "qv: standard output: is the clip being decoded\n"},
        {qv + " decode " + clipPath + " - 1<> " + clipPath,
         "qv: standard output: is the clip being decoded\n"},
        {qv + " encode --quiet -o - " + pcm + " >> " + pcm, "qv: -: is the input being encoded\n"},
        {qv + " encode --quiet - -o - --rate 8000 < " + pcm + " >> " + pcm,
         "qv: -: is the input being encoded\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        const auto run = test::RunShell(c.commandLine);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(dir.ReadFile("speech.QV"), clip);
        EXPECT_EQ(dir.ReadFile("speech.pcm"), raw);
    }
}

TEST_F(StandardStreams, ALogIsNeverTheFileOfStandardInputOrOutput) {
    const std::string pcm = dir.Path("speech.pcm");
    const std::string out = dir.Path("out.QV");
    struct Case {
        std::string commandLine;
        std::string message;
    };
    const Case cases[] = {
        {qv + " --log " + pcm + " encode --quiet - -o " + out + " --rate 8000 < " + pcm,
         "qv: " + pcm + ": the log cannot be written: it is the input being encoded\n"},
        {qv + " --log " + out + " encode --quiet -o - " + pcm + " > " + out,
         "qv: " + out + ": the log cannot be written: it is a clip this run writes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        std::filesystem::remove(out);
        const auto run = test::RunShell(c.commandLine);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(dir.ReadFile("speech.pcm"), raw);
        EXPECT_EQ(dir.ReadFile("out.QV"), dir.ReadFile("speech.QV"));
    }
}

TEST_F(StandardStreams, DevicesAndFifosAreWrittenToAndNeverReplaced) {
    const std::string clip = dir.Path("speech.QV");
    ASSERT_EQ(test::RunTool(qv, {"decode", clip, dir.Path("file.wav")}).exitStatus, 0);
    const std::vector<uint8_t> wave = dir.ReadFile("file.wav");
    std::filesystem::create_symlink("/dev/null", dir.Path("null.wav"));
    // As /dev/stdout is, which the test leaves alone: a fault would replace the system's.
    std::filesystem::create_symlink("/proc/self/fd/1", dir.Path("stdout.wav"));
    std::filesystem::create_symlink("/proc/self/fd/1", dir.Path("stdout.QV"));
    std::filesystem::create_symlink("/dev/null", dir.Path("null.QV"));
    const std::vector<uint8_t> clipBytes = dir.ReadFile("speech.QV");
    const std::string pcm = dir.Path("speech.pcm");
    struct Case {
        std::vector<std::string> arguments;
        const char* link;                            // the link written through, which must stay
        const std::vector<uint8_t>* standardOutput;  // what must come out there, if anything
    };
    const Case cases[] = {
        {{"decode", "-f", clip, dir.Path("null.wav")}, "null.wav", nullptr},
        {{"decode", clip, dir.Path("null.wav")}, "null.wav", nullptr},  // nothing is replaced
        {{"decode", "-f", clip, dir.Path("stdout.wav")}, "stdout.wav", &wave},
        {{"encode", "--quiet", "-o", dir.Path("null.QV"), pcm}, "null.QV", nullptr},
        {{"encode", "--quiet", "-o", dir.Path("stdout.QV"), pcm}, "stdout.QV", &clipBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const auto run = test::RunTool(qv, c.arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_TRUE(std::filesystem::is_symlink(dir.Path(c.link)));
        if (c.standardOutput) {
            EXPECT_EQ(std::vector<uint8_t>(run.out.begin(), run.out.end()), *c.standardOutput);
        }
    }

    // A fifo gets the wave once its reader comes.
    const std::string fifo = dir.Path("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::ToolProcess decoder(qv, {"decode", clip, fifo});
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::vector<uint8_t> got;
    uint8_t piece[4096];
    for (ssize_t count; (count = ::read(reader, piece, sizeof piece)) > 0;)
        got.insert(got.end(), piece, piece + count);
    ::close(reader);
    EXPECT_EQ(decoder.Wait().exitStatus, 0);
    EXPECT_EQ(got, wave);
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Names in the folder beside those the fixture made.
std::vector<std::string> NewNames(const test::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("speech.", 0) != 0 && name.rfind("samples", 0) != 0 && name != "long.QV")
            names.push_back(name);
    }
    return names;
}

TEST_F(StandardStreams, StopSignalsRemoveWhatWasNotFinishedAndEndWith130) {
    // A clip of 20 minutes: its decoded wave takes seconds to write.
    dir.WriteFile("long.QV", test::ClipFile(test::BuiltinClipHeader("", 20 * 60 * 1000)));
    const std::string fifo = dir.Path("samples");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open and idle: the encoder of standard input waits for data.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // A fifo nobody reads: a decoder's open of it waits for a reader.
    const std::string unread = dir.Path("samples.unread");
    ASSERT_EQ(::mkfifo(unread.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        int signal;
        bool pendingFile;  // one is there while the work goes on
    };
    const Case cases[] = {
        {{"decode", dir.Path("long.QV"), dir.Path("d.wav")}, "/dev/null", SIGTERM, true},
        {{"decode", dir.Path("long.QV"), dir.Path("d.wav")}, "/dev/null", SIGINT, true},
        {{"encode", "--quiet", "-", "-o", dir.Path("x.QV"), "--rate", "8000"}, fifo, SIGTERM, true},
        {{"decode", dir.Path("long.QV"), unread}, "/dev/null", SIGTERM, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back() + " " + std::to_string(c.signal));
        test::ToolProcess process(qv, c.arguments, "", c.input);
        // Signalled once its pending file is there (or its wait has begun).
        for (int wait = 0; wait < 2000 && c.pendingFile && NewNames(dir).empty(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(NewNames(dir).empty(), !c.pendingFile);
        std::this_thread::sleep_for(std::chrono::milliseconds(c.pendingFile ? 100 : 300));
        process.Signal(c.signal);
        const auto run = process.Wait();
        EXPECT_EQ(run.exitStatus, 130) << run.err;
        EXPECT_EQ(NewNames(dir), std::vector<std::string>{});
    }
    ::close(writer);
}

TEST_F(StandardStreams, AFifoWhereAFileBelongsIsRefusedAtOnce) {
    for (const char* name : {"ff.QV", "ff.wav", "fifo.ini", "fifo.mas"})
        ASSERT_EQ(::mkfifo(dir.Path(name).c_str(), 0600), 0);
    const std::string fifoText = "it is a named pipe (fifo), not a regular file";
    struct Case {
        std::vector<std::string> arguments;
        int exitStatus;
        std::string message;
    };
    const Case cases[] = {
        {{"describe", "--title", "X", dir.Path("ff.QV")},
         1,
         dir.Path("ff.QV") + ": Can not open file: " + fifoText},
        {{"encode", "--quiet", dir.Path("ff.wav")}, 1, dir.Path("ff.wav") + ".: " + fifoText},
        {{"info", dir.Path("ff.QV")}, 1, fifoText},
        {{"master", "add", dir.Path("fifo.mas"), dir.Path("speech.pcm")},
         1,
         dir.Path("fifo.mas") + ": " + fifoText},
        // A settings file that cannot be read leaves the defaults.
        {{"--settings", dir.Path("fifo.ini"), "encode", "--quiet", "-o", dir.Path("s.QV"),
          dir.Path("speech.pcm")},
         0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const auto run = test::RunTool(qv, c.arguments);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    struct stat info {};
    for (const char* name : {"ff.QV", "ff.wav", "fifo.ini", "fifo.mas"}) {
        ASSERT_EQ(::lstat(dir.Path(name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << name;
    }
}

}  // namespace
}  // namespace qv
