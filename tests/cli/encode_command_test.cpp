/*
 * Exercises the encode command from the outside: what it prints on standard error, its exit
 * status, and which clips exist afterwards and how large they are. Most tests write small inputs
 * into a fresh temporary directory, start the built qv tool as a separate process and then look at
 * the directory again. Clip sizes are worked out from frames: with the built-in codec 160 samples
 * become 20 bytes, behind a header of 28 bytes when it carries no texts. The last test calls
 * RunEncodeCommand in this process instead, since it needs a fake codec and a signal raised at a
 * known moment.
 */
#include "batch/encode_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>

#include "cli/console_host.h"
#include "encode/encode_job.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/fake_codec.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs_mount.h"

namespace qv {
namespace {

// Three inputs are refused for three different reasons: the format, the channel count and a name
// that leads nowhere. One process gets them all, so finding all three messages shows that a
// refusal does not end the run.
TEST(EncodeCommand, RefusedInputsAreNamedAndFailTheRun) {
    test::TempDir dir;
    dir.WriteFile("MUSIC.MP2", {1, 2, 3});
    test::WaveSpec stereo;
    stereo.channels = 2;
    // The stereo file gets real sample data, so that it cannot be refused for being empty before
    // its channels are looked at.
    stereo.data.assign(64, 0);
    dir.WriteFile("s.wav", test::MakeWave(stereo));
    const auto run = test::RunTool(
        test::BuiltTool("qv"),
        {"encode", "--verbose", dir.Path("MUSIC.MP2"), dir.Path("s.wav"), dir.Path("missing.wav")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(
        run.err.find("qv: " + dir.Path("MUSIC.MP2") + ": is not in an input format qv reads\n"),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("qv: " + dir.Path("s.wav") + ": is not monaural\n"), std::string::npos);
    EXPECT_NE(run.err.find("File s.wav was not split"), std::string::npos);  // with --verbose
    EXPECT_NE(run.err.find("qv: " + dir.Path("missing.wav") +
                           ": cannot be opened: No such file or directory\n"),
              std::string::npos);
    // A clip takes the stem of its input and the ending .QV, so these are the names a clip opened
    // too early would leave behind.
    EXPECT_FALSE(dir.Exists("s.QV"));
    EXPECT_FALSE(dir.Exists("MUSIC.QV"));
}

// Both x.wav and x.pcm lead to x.QV. Within one run the second input is refused, while a clip left
// by an earlier run is replaced unless -n is given.
TEST(EncodeCommand, TwoInputsOfOneClipFailTheSecondAndNoClobberKeepsClips) {
    test::TempDir dir;
    test::WaveSpec wave;
    wave.data = test::Pcm16(std::vector<int16_t>(1600, 300));
    dir.WriteFile("x.wav", test::MakeWave(wave));
    // Twice the samples of x.wav, so the size of x.QV tells which input it came from: 28 + 10 * 20
    // = 228 bytes for x.wav, 28 + 20 * 20 = 428 for x.pcm.
    dir.WriteFile("x.pcm", test::Pcm16(std::vector<int16_t>(3200, 300)));
    const auto both =
        test::RunTool(test::BuiltTool("qv"), {"encode", dir.Path("x.wav"), dir.Path("x.pcm")});
    EXPECT_EQ(both.exitStatus, 1);
    EXPECT_NE(both.err.find(dir.Path("x.pcm") + ": would overwrite the clip of " +
                            dir.Path("x.wav") + "\n"),
              std::string::npos)
        << both.err;
    // These bytes are also the reference for the two -n runs further down.
    const auto clip = dir.ReadFile("x.QV");
    EXPECT_EQ(clip.size(), 28u + 10 * 20);  // the ten frames of x.wav

    // A kept clip is no failure: the summary tells why its input was skipped,
    // and -v names it.
    const auto kept = test::RunTool(test::BuiltTool("qv"), {"encode", "-n", dir.Path("x.pcm")});
    EXPECT_EQ(kept.exitStatus, 0) << kept.err;
    // rfind with position 0 can match only at the very start, so this is a starts-with test. The
    // end of the summary line is left open.
    EXPECT_EQ(kept.err.rfind("qv: 0 clips written, 0 failed, 1 skipped (already exists and was "
                             "not replaced; -v names each) in ",
                             0),
              0u)
        << kept.err;
    const auto named =
        test::RunTool(test::BuiltTool("qv"), {"encode", "-n", "-v", dir.Path("x.pcm")});
    EXPECT_EQ(named.exitStatus, 0) << named.err;
    // With -v the kept clip is named on a line before the summary, and the summary drops its hint
    // about -v.
    EXPECT_EQ(named.err.rfind("qv: " + dir.Path("x.QV") +
                                  ": already exists and was not replaced, skipped\n"
                                  "qv: 0 clips written, 0 failed, 1 skipped (already exists and "
                                  "was not replaced) in ",
                              0),
              0u)
        << named.err;
    // Contents are compared, not just existence: had either -n run encoded x.pcm, the clip would
    // now be 428 bytes long.
    EXPECT_EQ(dir.ReadFile("x.QV"), clip);

    // The same input now succeeds, which shows that the refusal at the top concerns two inputs of
    // one run and not a clip that was there before.
    const auto replaced = test::RunTool(test::BuiltTool("qv"), {"encode", dir.Path("x.pcm")});
    EXPECT_EQ(replaced.exitStatus, 0) << replaced.err;
    EXPECT_EQ(dir.ReadFile("x.QV").size(), 28u + 20 * 20);
}

// The description given on the command line is written into the clip header and read back through
// the info command, so writing and reading are checked against each other.
TEST(EncodeCommand, PluginTypeWritesAPluginClipWithTheDescription) {
    test::TempDir dir;
    test::WaveSpec wave;
    wave.data = test::Pcm16(std::vector<int16_t>(1000, 300));  // 7 frames of 160
    dir.WriteFile("tone.wav", test::MakeWave(wave));
    // The settings path names a file that does not exist. The run must succeed without it, and the
    // last check of this test finds it still absent.
    const auto run = test::RunTool(test::BuiltTool("qv"),
                                   {"--settings", dir.Path("encoder.ini"), "encode", "--type", "2",
                                    "--title", "Tone", "--allow-saving", dir.Path("tone.wav")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto info = test::RunTool(test::BuiltTool("qv"), {"info", dir.Path("tone.QV")});
    EXPECT_NE(info.out.find("compression-type: 2\n"), std::string::npos) << info.out;
    // 1000 samples fill six frames of 160 and leave 40 for a seventh, and each frame takes 33
    // bytes with this codec: 7 * 33 = 231. Dropping the unfinished frame would give 198.
    EXPECT_NE(info.out.find("data-length: 231\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("title: Tone\n"), std::string::npos);
    EXPECT_NE(info.out.find("copy-byte: 1\n"), std::string::npos);
    EXPECT_NE(info.out.find("codec-id: gsm6\n"), std::string::npos);
    EXPECT_FALSE(dir.Exists("encoder.ini"));  // qv reads the settings, never writes them
}

// The same two inputs are encoded twice. The warning lines counted in the verbose run become the
// number expected in the plain run's message, so the test does not depend on exactly which frames
// the filter finds unstable.
TEST(EncodeCommand, CodecWarningsAreCountedPerFileOrEachShownWhenVerbose) {
    // A pure tone makes the lattice of nearly every frame unstable.
    test::TempDir dir;
    // 8000 samples make 50 frames, which leaves ample room for the more than ten warnings required
    // below.
    std::vector<int16_t> tone(8000);
    for (std::size_t n = 0; n < tone.size(); ++n)
        tone[n] = static_cast<int16_t>(3000 * std::sin(0.3 * static_cast<double>(n)));
    dir.WriteFile("tone.pcm", test::Pcm16(tone));
    // Silence is the control input: it must cause no warning and so must not be mentioned in the
    // plain run.
    dir.WriteFile("quiet.pcm", test::Pcm16(std::vector<int16_t>(1600, 0)));
    const std::string tonePath = dir.Path("tone.pcm");

    const auto verbose = test::RunTool(test::BuiltTool("qv"),
                                       {"encode", "--verbose", tonePath, dir.Path("quiet.pcm")});
    EXPECT_EQ(verbose.exitStatus, 0) << verbose.err;
    const std::string line = "qv: " + tonePath + ": WARNING FROM FLATV: k's unstable in frame ";
    int lines = 0;
    // Each search starts one character past the last hit, so every warning is counted once. The
    // text searched for holds the path of the tone, which keeps warnings about another file out of
    // the count.
    for (std::size_t at = verbose.err.find(line); at != std::string::npos;
         at = verbose.err.find(line, at + 1)) {
        ++lines;
    }
    EXPECT_GT(lines, 10) << verbose.err;

    const auto counted =
        test::RunTool(test::BuiltTool("qv"), {"encode", tonePath, dir.Path("quiet.pcm")});
    // Unstable frames are warnings and not failures, so the status stays 0 in both modes.
    EXPECT_EQ(counted.exitStatus, 0);
    // One line for the tone, none for the silence, and no raw warning line.
    EXPECT_EQ(
        counted.err.substr(0, counted.err.find('\n') + 1),
        "qv: " + std::to_string(lines) + " frames of " + tonePath + " had an unstable filter\n");
    EXPECT_EQ(counted.err.find("WARNING"), std::string::npos) << counted.err;
    EXPECT_EQ(counted.err.find("quiet.pcm"), std::string::npos) << counted.err;
}

// Covers the three places a clip can go: beside its input by default, under the exact name given
// with -o, or into the folder given with --output-dir. Each check for a clip elsewhere is paired
// with one that nothing appeared beside the input.
TEST(EncodeCommand, ClipsGoWhereTheOutputOptionsSay) {
    test::TempDir dir;
    for (const char* folder : {"in", "out"})
        std::filesystem::create_directory(dir.Path(folder));
    dir.WriteFile("in/a.pcm", test::Pcm16(std::vector<int16_t>(1600, 5)));
    dir.WriteFile("in/b.p11", test::Pcm16(std::vector<int16_t>(2205, 5)));
    const std::string qv = test::BuiltTool("qv");

    auto run = test::RunTool(qv, {"encode", "-o", dir.Path("out/named.QV"), dir.Path("in/a.pcm")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(dir.Exists("out/named.QV"));
    EXPECT_FALSE(dir.Exists("in/a.QV"));

    // Only the folder changes here; the stem still comes from the input, so in/b.p11 becomes
    // out/b.QV.
    run = test::RunTool(qv, {"encode", "--output-dir", dir.Path("out"), dir.Path("in/a.pcm"),
                             dir.Path("in/b.p11")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(dir.Exists("out/a.QV"));
    EXPECT_TRUE(dir.Exists("out/b.QV"));
    EXPECT_FALSE(dir.Exists("in/b.QV"));

    // -o names one clip; a folder that is not there takes none.
    run = test::RunTool(
        qv, {"encode", "-o", dir.Path("x.QV"), dir.Path("in/a.pcm"), dir.Path("in/b.p11")});
    // Two inputs for one -o name is a mistake in the command line itself, hence status 2. A
    // missing folder shows up only when the disk is looked at, hence status 1 below.
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err.rfind("qv: -o: names the clip of one input", 0), 0u) << run.err;
    run = test::RunTool(qv, {"encode", "--output-dir", dir.Path("none"), dir.Path("in/a.pcm")});
    EXPECT_EQ(run.exitStatus, 1);
    // All of standard error is compared, so the folder is reported once and no line about the
    // input or summary may follow.
    EXPECT_EQ(run.err, "qv: " + dir.Path("none") +
                           ": cannot write clips there: No such file or directory\n");
    EXPECT_FALSE(dir.Exists("x.QV"));
}

// The log is created by the first thing written to it and not by the option alone, which is why a
// run without trouble leaves no file.
TEST(EncodeCommand, LogFileOnlyWhenAsked) {
    test::TempDir dir;
    const std::string logPath = dir.Path("run.log");
    const auto failed =
        test::RunTool(test::BuiltTool("qv"), {"--log", logPath, "encode", dir.Path("missing.wav")});
    EXPECT_EQ(failed.exitStatus, 1);
    const auto bytes = dir.ReadFile("run.log");
    // An assertion that stops the test is needed here, since the next line reads 24 bytes from the
    // start of the vector.
    ASSERT_EQ(bytes.size(), 160u);  // the not-split line and the separator
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 24), "File missing.wav was not");

    // A run that logs nothing leaves no log behind.
    dir.WriteFile("x.pcm", test::Pcm16(std::vector<int16_t>(1600, 7)));
    // The option stands after the command name here and before it in the run above; both places
    // are accepted.
    const auto quiet = test::RunTool(test::BuiltTool("qv"),
                                     {"encode", "--log", dir.Path("empty.log"), dir.Path("x.pcm")});
    EXPECT_EQ(quiet.exitStatus, 0);
    EXPECT_FALSE(dir.Exists("empty.log"));
}

// An input that can be opened but holds no samples counts as a failure, so that no clip consisting
// of a bare header is left behind. This is tried for files with a header, for a file of no bytes
// and for standard input.
TEST(EncodeCommand, AnInputWithNothingToEncodeFailsAndWritesNoClip) {
    test::TempDir dir;
    test::WaveSpec noData;
    dir.WriteFile("header-only.wav", test::MakeWave(noData));
    dir.WriteFile("empty.pcm", {});
    dir.WriteFile("empty.au", test::MakeAu({8000, 1, {}, 24, 0, true, 1}));
    dir.WriteFile("x.pcm", test::Pcm16(std::vector<int16_t>(1600, 5)));
    const std::string qv = test::BuiltTool("qv");
    for (const char* name : {"header-only.wav", "empty.pcm", "empty.au"}) {
        SCOPED_TRACE(name);
        const auto run = test::RunTool(qv, {"encode", "--quiet", dir.Path(name)});
        EXPECT_EQ(run.exitStatus, 1);
        // Even with --quiet the reason is printed. Only the first line is compared, because a
        // summary may come after it.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
                  "qv: " + dir.Path(name) + ": has no samples");
        const std::string stem = std::string(name).substr(0, std::string(name).find('.'));
        EXPECT_FALSE(dir.Exists(stem + ".QV"));
    }
    // Raw samples on standard input that never come.
    const auto stream =
        test::RunTool(qv, {"encode", "-", "-o", dir.Path("s.QV"), "--rate", "8000"});
    EXPECT_EQ(stream.exitStatus, 1);
    EXPECT_NE(stream.err.find("qv: standard input: has no samples\n"), std::string::npos)
        << stream.err;
    // With -o the clip name is known before any sample arrives, yet nothing may be created under
    // it.
    EXPECT_FALSE(dir.Exists("s.QV"));

    // An empty name is no file: it fails, and the names beside it are encoded.
    const auto empty = test::RunTool(qv, {"encode", ""});
    EXPECT_EQ(empty.exitStatus, 1);
    // The quotes keep an empty name visible in the message.
    EXPECT_EQ(empty.err, "qv: '': no such file (an empty name)\n");
    const auto beside = test::RunTool(qv, {"encode", "", dir.Path("x.pcm")});
    EXPECT_EQ(beside.exitStatus, 1);
    EXPECT_TRUE(dir.Exists("x.QV"));
    // One good clip does not make up for the failed name: the status above is 1 although x.QV was
    // written.
    EXPECT_NE(beside.err.find("qv: 1 clip written, 1 failed"), std::string::npos) << beside.err;
}

// A pseudo-terminal takes the place of a keyboard. Reading samples from it would wait for typing
// that never comes, so qv has to notice the terminal and stop by itself.
TEST(EncodeCommand, StandardInputAtATerminalIsRefused) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test program.
    // The grantpt and unlockpt calls must succeed before the other end can be opened under the
    // name that ptsname returns.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    test::TempDir dir;
    test::ToolProcess encoder(test::BuiltTool("qv"),
                              {"encode", "-", "-o", dir.Path("t.QV"), "--rate", "8000"}, "",
                              ::ptsname(terminal));
    // The descriptor is closed only after the process has ended. Closing it earlier would hang up
    // the terminal while qv is still examining it.
    const auto run = encoder.Wait();  // returns at once: nothing is typed
    ::close(terminal);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "qv: standard input: is a terminal; redirect it or name an input file\n");
    EXPECT_FALSE(dir.Exists("t.QV"));
}

TEST(EncodeCommand, ACutAuFileKeepsItsEncodingAndWarns) {
    test::TempDir dir;
    // Three seconds of 16-bit samples stated; one second there.
    test::AuSpec au{8000, 1, std::vector<uint8_t>(16000, 0x10), 24, 32000, true, 3};
    // The 16000 bytes present are 8000 samples of two bytes, one second at 8000 Hz. Together with
    // the 32000 that are missing they make 48000 bytes, the 3.0 s in the message.
    dir.WriteFile("cut.au", test::MakeAu(au));
    const auto run =
        test::RunTool(test::BuiltTool("qv"), {"encode", "--quiet", dir.Path("cut.au")});
    // An input that ends early still yields a clip of what is there, so it is a warning and the
    // status stays 0.
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("qv: " + dir.Path("cut.au") +
                           ": ends early: its data runs past the end of the file (1.0 of 3.0 s)\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("qv: 1 clip written (1 from inputs that end early), 0 failed"),
              std::string::npos)
        << run.err;
    // One second of 16-bit samples is 50 frames, not the 100 of the bytes read as mu-law.
    EXPECT_EQ(dir.ReadFile("cut.QV").size(), 28u + 50 * 20);
}

// Each case names a log that must be refused, either because the system cannot write it or because
// writing it would damage a file the run depends on. The refusal has to be reported once and make
// the run fail.
TEST(EncodeCommand, ALogThatCannotBeWrittenIsNamedOnceWithTheReason) {
    test::TempDir dir;
    // A single byte is no wave file, so these inputs fail to encode and give the run something to
    // log.
    dir.WriteFile("a.wav", {1});
    dir.WriteFile("b.wav", {2});
    const std::string full = dir.Path("full");
    std::filesystem::create_directory(full);
    // A small file system of its own produces a genuine disk-full error without filling the disk
    // of the machine. Being declared after dir, the mounts are destroyed before the directory that
    // contains them.
    test::TmpfsMount small(full, 64 << 10);
    small.Fill("filler");
    const std::string frozen = dir.Path("frozen");
    std::filesystem::create_directory(frozen);
    test::TmpfsMount readOnly(frozen, 64 << 10);
    readOnly.MakeReadOnly();
    // The target does not exist. Opening the log through the link would create it, which the check
    // after the loop would reveal.
    std::filesystem::create_symlink(dir.Path("elsewhere.log"), dir.Path("link.log"));
    // The files of a run, which a log must never empty: another name of an
    // input, a settings file, a description file and a master file.
    std::filesystem::create_hard_link(dir.Path("a.wav"), dir.Path("also-a.wav"));
    const std::string settingsText = "[Defaulf Settings]\r\nTitle=Kept\r\n";
    dir.WriteFile("s.ini", std::vector<uint8_t>(settingsText.begin(), settingsText.end()));
    dir.WriteFile("d.txt", {'T', '\n'});
    // The master file has to exist before the batch case can run; a.wav becomes its only record.
    ASSERT_EQ(test::RunTool(test::BuiltTool("qv"),
                            {"master", "add", dir.Path("job.mas"), dir.Path("a.wav")})
                  .exitStatus,
              0);
    const std::vector<std::string> encodeBoth = {"encode", "--quiet", dir.Path("a.wav"),
                                                 dir.Path("b.wav")};
    const struct {
        const char* what;
        std::string log;
        std::vector<std::string> command;
        std::string reason;
        const char* kept;  // a file the run works on, unchanged by the log
    } cases[] = {
        {"folder not there", dir.Path("none/log.txt"), encodeBoth, "No such file or directory",
         nullptr},
        {"full disk", full + "/log.txt", encodeBoth, "No space left on device", nullptr},
        {"read-only file system", frozen + "/log.txt", encodeBoth, "Read-only file system",
         nullptr},
        {"link", dir.Path("link.log"), encodeBoth,
         "it is a symbolic link, which the log never follows", nullptr},
        {"an input by another name", dir.Path("also-a.wav"), encodeBoth,
         "it is the input being encoded", "a.wav"},
        {"a clip to be written", dir.Path("b.QV"), encodeBoth, "it is a clip this run writes",
         nullptr},
        {"the settings file",
         dir.Path("s.ini"),
         {"--settings", dir.Path("s.ini"), "encode", "--quiet", dir.Path("b.wav")},
         "it is the settings file",
         "s.ini"},
        {"the description file",
         dir.Path("d.txt"),
         {"run", dir.Path("b.wav"), dir.Path("d.txt")},
         "it is the description file",
         "d.txt"},
        {"the master file",
         dir.Path("job.mas"),
         {"batch", "--quiet", dir.Path("job.mas")},
         "it is the master file of this run",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Read again for each case just before the run, so the comparison covers that run alone.
        const std::vector<uint8_t> before = c.kept ? dir.ReadFile(c.kept) : std::vector<uint8_t>();
        std::vector<std::string> arguments = {"--log", c.log};
        arguments.insert(arguments.end(), c.command.begin(), c.command.end());
        // The tool is started inside the temporary directory, so a file written under a relative
        // name would land there too.
        const auto run = test::RunTool(test::BuiltTool("qv"), arguments, dir.Path(""));
        EXPECT_EQ(run.exitStatus, 1);
        const std::string line = "qv: " + c.log + ": the log cannot be written: " + c.reason + "\n";
        const auto at = run.err.find(line);
        EXPECT_NE(at, std::string::npos) << run.err;
        // The search resumes behind the first hit and must find nothing, although a run with two
        // failing inputs has more than one thing to log.
        EXPECT_EQ(run.err.find(line, at + 1), std::string::npos) << run.err;  // once
        // Cases without such a file skip this. The master file is among them, because a batch
        // works on its records; the list command after the loop checks that it can still be read.
        if (c.kept) {
            EXPECT_EQ(dir.ReadFile(c.kept), before);
        }
    }
    EXPECT_FALSE(dir.Exists("elsewhere.log"));
    EXPECT_FALSE(dir.Exists("b.QV"));
    // The batch went on without its log: its one record failed and is kept.
    EXPECT_EQ(
        test::RunTool(test::BuiltTool("qv"), {"master", "list", dir.Path("job.mas")}).exitStatus,
        0);
}

TEST(EncodeCommand, InterruptStopsTheFileInWorkAndTheRest) {
    // Ctrl+C is the console's stop key: the file in work loses its output and
    // the files after it are skipped.
    test::TempDir dir;
    for (const char* name : {"a.pcm", "b.pcm"}) {
        dir.WriteFile(name, test::Pcm16(std::vector<int16_t>(1600, 7)));
    }
    cli::ConsoleHost host(stderr, true);
    AppState state(host);
    test::FakeCodecLog codecLog;
    // The fake codec takes 160 samples and gives 20 bytes a frame, and records its frames in
    // codecLog, where the test can count them.
    state.BuiltinCodec = [&] { return std::make_unique<test::FakeCodec>(codecLog, 160, 20); };
    // The handler must be in place before the signal is raised, as SIGINT would otherwise end the
    // test program. raise returns only after the handler has run, so the request can be checked
    // without waiting.
    cli::ConsoleHost::CatchInterrupts();
    std::raise(SIGINT);
    ASSERT_TRUE(cli::ConsoleHost::InterruptRequested());
    state.Lists.EncodeList = {dir.Path("a.pcm"), dir.Path("b.pcm")};
    state.Lists.FileListReady = true;
    RunEncodeCommand(state);
    EXPECT_FALSE(dir.Exists("a.QV"));
    EXPECT_FALSE(dir.Exists("b.QV"));
    // Two inputs but one failure: the file in work counts as failed, the skipped one does not.
    EXPECT_EQ(state.Counts.FailedCount, 1);
    EXPECT_TRUE(state.Stop.EncodeAborted);
    // a.pcm alone holds ten frames of 160 samples, so a count of one shows that the stop is
    // noticed between frames and that b.pcm never reached the codec.
    EXPECT_EQ(codecLog.frames.size(), 1u);  // stopped after the first frame
}

}  // namespace
}  // namespace qv
