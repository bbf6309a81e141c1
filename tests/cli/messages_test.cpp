// What qv says when a file cannot be used: one "qv: ..." line that names the
// file, the system's own text and the reason, and exit status 1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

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
         "qv: Could not open file " + dir.Path("missing.wav") + ".: No such file or directory"},
        {"directory", takes, "qv: Could not open file " + takes + ".: Is a directory"},
        {"unreadable file", dir.Path("locked.pcm"),
         "qv: Could not open file " + dir.Path("locked.pcm") + ".: Permission denied", true},
        {"empty file", dir.Path("empty.wav"),
         "qv: " + dir.Path("empty.wav") +
             ": File error (mmioDescend returned 265).: the file is empty"},
        {"text named .wav", dir.Path("notes.wav"),
         "qv: " + dir.Path("notes.wav") +
             ": File error (mmioDescend returned 265).: it has no RIFF WAVE header"},
        {"folder nobody may write", closed + "/x.pcm",
         "qv: Could not open file " + closed + "/x.QV.: cannot create a file in " + closed +
             ": Permission denied",
         true},
        {"read-only file system", frozen + "/x.pcm",
         "qv: Could not open file " + frozen + "/x.QV.: cannot create a file in " + frozen +
             ": Read-only file system"},
        {"full disk", full + "/x.pcm",
         "qv: " + full +
             "/x.QV: Insufficient free disk space for encoding process.: No space left on device"},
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
              "qv: " + frozen + "/x.QV: Can not open file: cannot create a file in " + frozen +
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
    EXPECT_EQ(run.err, "qv: Could not create file ~auto.mas.: cannot create a file in " + closed +
                           ": Permission denied\n");
}

}  // namespace
}  // namespace qv
