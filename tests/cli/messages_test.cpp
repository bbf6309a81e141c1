// What qv says when a file cannot be used: one "qv: ..." line that names the
// file, the system's own text and the reason, and exit status 1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "cli/console_messages.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs_mount.h"

namespace qv {
namespace {

// Two seconds of quiet noise at 8000 Hz: a clip of some 5 KB.
std::vector<uint8_t> NoisePcm() {
    std::vector<int16_t> samples(16000);
    uint32_t seed = 12345;
    for (int16_t& sample : samples) {
        seed = seed * 1103515245 + 12345;
        sample = static_cast<int16_t>(static_cast<int>(seed >> 16) % 2000 - 1000);
    }
    return test::Pcm16(samples);
}

class Messages : public ::testing::Test {
protected:
    void SetUp() override {
        ::chmod(dir.path().c_str(), 0755);  // nobody may look in
        settings = dir.Path("encoder.ini");
    }

    std::vector<std::string> Encode(const std::string& input) const {
        return {"--settings", settings, "encode", "--quiet", input};
    }
    std::string MakeFolder(const std::string& name) const {
        const std::string path = dir.Path(name);
        ::mkdir(path.c_str(), 0755);
        return path;
    }

    test::TempDir dir;
    std::string settings;
};

TEST_F(Messages, EachFileThatCannotBeEncodedIsNamedWithItsReason) {
    const std::string takes = MakeFolder("takes");
    dir.WriteFile("empty.wav", {});
    const std::string text = "Not a recording, only words.\n";
    dir.WriteFile("notes.wav", std::vector<uint8_t>(text.begin(), text.end()));
    dir.WriteFile("locked.pcm", NoisePcm());
    ::chmod(dir.Path("locked.pcm").c_str(), 0);
    const std::string closed = MakeFolder("closed");
    dir.WriteFile("closed/x.pcm", NoisePcm());
    ::chmod(closed.c_str(), 0555);

    const std::string frozen = MakeFolder("frozen");
    test::TmpfsMount readOnly(frozen, 1 << 20);
    dir.WriteFile("frozen/x.pcm", NoisePcm());
    readOnly.MakeReadOnly();
    const std::string full = MakeFolder("full");
    test::TmpfsMount small(full, 64 << 10);
    dir.WriteFile("full/x.pcm", NoisePcm());
    small.Fill("filler");

    const struct {
        const char* what;
        std::string input;
        std::string message;
        bool asNobody = false;
    } cases[] = {
        {"missing file", dir.Path("missing.wav"),
         "qv: " + dir.Path("missing.wav") + ": cannot be opened: No such file or directory"},
        {"directory", takes, "qv: " + takes + ": cannot be opened: Is a directory"},
        {"unreadable file", dir.Path("locked.pcm"),
         "qv: " + dir.Path("locked.pcm") + ": cannot be opened: Permission denied", true},
        {"empty file", dir.Path("empty.wav"),
         "qv: " + dir.Path("empty.wav") + ": cannot be read as a WAVE file: the file is empty"},
        {"text named .wav", dir.Path("notes.wav"),
         "qv: " + dir.Path("notes.wav") +
             ": cannot be read as a WAVE file: it has no RIFF WAVE header"},
        {"folder nobody may write", closed + "/x.pcm",
         "qv: " + closed + "/x.QV: cannot create a file in " + closed + ": Permission denied",
         true},
        {"read-only file system", frozen + "/x.pcm",
         "qv: " + frozen + "/x.QV: cannot create a file in " + frozen + ": Read-only file system"},
        {"full disk", full + "/x.pcm",
         "qv: " + full + "/x.QV: cannot be written: No space left on device"},
    };
    for (const auto& c : cases) {
        const auto run = c.asNobody ? test::RunQvAsNobody(Encode(c.input))
                                    : test::RunTool(test::BuiltTool("qv"), Encode(c.input));
        EXPECT_EQ(run.exitStatus, 1) << c.what;
        EXPECT_EQ(run.err.substr(0, c.message.size() + 1), c.message + "\n") << c.what << ":\n"
                                                                             << run.err;
    }
    // Nothing half-written is left behind on the full disk.
    EXPECT_FALSE(dir.Exists("full/x.QV"));
}

TEST_F(Messages, DescribeNamesTheClipAndTheFolderItCannotWriteIn) {
    const std::string frozen = MakeFolder("frozen");
    test::TmpfsMount readOnly(frozen, 1 << 20);
    dir.WriteFile("frozen/x.pcm", NoisePcm());
    ASSERT_EQ(test::RunTool(test::BuiltTool("qv"), Encode(frozen + "/x.pcm")).exitStatus, 0);
    readOnly.MakeReadOnly();
    const auto run = test::RunTool(test::BuiltTool("qv"), {"--settings", settings, "describe",
                                                           "--title", "New", frozen + "/x.QV"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
              "qv: " + frozen + "/x.QV: cannot be opened: cannot create a file in " + frozen +
                  ": Read-only file system\n");
    EXPECT_NE(run.err.find("\nqv: 0 clips written, 1 failed, 0 skipped in "), std::string::npos)
        << run.err;
}

TEST_F(Messages, RunSaysWhenTheAutomaticMasterFileCannotBeCreated) {
    const std::string closed = MakeFolder("closed");
    dir.WriteFile("x.pcm", NoisePcm());
    ::chmod(closed.c_str(), 0555);
    const auto run =
        test::RunQvAsNobody({"--settings", settings, "run", "--quiet", dir.Path("x.pcm")}, closed);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err,
              "qv: ~auto.mas: cannot create a file in " + closed + ": Permission denied\n");
}

// The work's texts, which the window program shows word for word, read on
// the command line as "qv: FILE: what happened: why".
TEST(ConsoleWording, TextsOfTheWorkNameTheFileFirstAndTheReasonLast) {
    const struct {
        std::string text;
        FailureDetail detail;
        std::string line;
    } cases[] = {
        {"Could not open file ro/a b.wav.",
         {"ro/a b.wav", ENOENT, {}},
         "qv: ro/a b.wav: cannot be opened: No such file or directory"},
        {"Could not open file ro/x.QV.",
         {"ro/x.QV", EACCES, "cannot create a file in ro"},
         "qv: ro/x.QV: cannot create a file in ro: Permission denied"},
        {"File error (mmioDescend returned 265).",
         {"n.wav", 0, "it has no RIFF WAVE header"},
         "qv: n.wav: cannot be read as a WAVE file: it has no RIFF WAVE header"},
        {"File /a is b.wav uses an unsupported sampling rate of 16000 Hz.",
         {},
         "qv: /a is b.wav: uses an unsupported sampling rate of 16000 Hz"},
        {"File x.pcm would overwrite the clip of x.wav.",
         {},
         "qv: x.pcm: would overwrite the clip of x.wav"},
        {"File m.mp3 could not be converted: File does not exist or is not a regular file "
         "(possibly a pipe?).",
         {"m.mp3", 0, {}},
         "qv: m.mp3: could not be converted: it is too short or damaged to be read as a sound "
         "file"},
        {"Insufficient free disk space for encoding process.",
         {"f/x.QV", ENOSPC, {}},
         "qv: f/x.QV: cannot be written: No space left on device"},
        {"Wrong parameter gone.wav notes.txt",
         {"gone.wav", ENOENT, {}},
         "qv: gone.wav: cannot be encoded: No such file or directory"},
        {"Not a valid x.mp2 format file.",
         {"x.mp2", 0, {}},
         "qv: x.mp2: is not in an input format qv reads"},
        // A text without a file to name stays as it is.
        {"Insufficient memory for encoding process.",
         {},
         "qv: Insufficient memory for encoding process."},
        {"Incorrect Master File format.",
         {"j.mas", 0, {}},
         "qv: j.mas: Incorrect Master File format."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::ConsoleMessage(c.text, c.detail), c.line) << c.text;
    EXPECT_EQ(
        cli::ConsoleMessage("File t.wav can't be encoded ( last encoding failed )", {}, "Warning"),
        "qv: t.wav: warning: can't be encoded ( last encoding failed )");
}

TEST_F(Messages, AFolderGivenAsTheClipIsAUsageError) {
    MakeFolder("od");
    dir.WriteFile("a.pcm", NoisePcm());
    for (const std::string& named : {dir.Path("od/"), dir.Path("od")}) {
        const auto run = test::RunTool(test::BuiltTool("qv"), {"--settings", settings, "encode",
                                                               "-o", named, dir.Path("a.pcm")});
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
                  "qv: -o: " + named +
                      " is a folder; -o names the clip, --output-dir DIR writes "
                      "clips into a folder\n");
    }
    EXPECT_FALSE(dir.Exists("a.QV"));
}

}  // namespace
}  // namespace qv
